#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
# Idempotent: apt-get runs only when something is missing.
#   setup.sh        everything: the program, its tests, benchmarks and package
#   setup.sh run    only what building the program and running its demo need
# Then fetches Ruffle, the Flash Player emulator that plays SWF animations (see
# the end); without it everything else still builds and runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
profile=${1:-all}

# The program, the simulated VoIP client and the pitch meter, and what the demo
# runs them with (a virtual display, a private session bus, ffmpeg for its voice).
packages=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-qpa-plugins libgl-dev
  qt6-svg-dev qt6-webengine-dev qt6-image-formats-plugins
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev ffmpeg
  libcurl4-openssl-dev zlib1g-dev libpulse-dev
  dbus dbus-bin xvfb xauth fonts-dejavu-core fonts-wqy-microhei nodejs
)
# The tests, benchmarks, fuzzers and the package: test frameworks, the peers
# the pitch benchmark runs beside, real sound servers, a tray host and the
# Debian packaging tools.
if [ "$profile" != run ]; then
  packages+=(
    clang libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libsoundtouch-dev librubberband-dev
    trayer xdotool x11-utils imagemagick
    pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
    dpkg-dev desktop-file-utils appstream lintian man-db
  )
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$package")
  fi
done

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# Ruffle's self-hosted web build, pinned, and checked against the integrity the
# npm registry publishes for that version before anything of it is unpacked.
# The build copies it beside the program. A machine that cannot fetch it (no
# registry, a different tarball) gets no Ruffle: SWF animations then say they
# cannot be played, and nothing else changes.
ruffle_version=0.6.0
ruffle_integrity=sha512-P2X1zDENBoiLt2ZjPcsUzaDxoR7fVF2e1U/bi7hbIAQEjkykxljSoG8AgbywHvlVVzL9Y5tIZMRqDwIm31jgPA==
ruffle_dir="$root/.deps/ruffle"

install_ruffle() {
  if [ -f "$ruffle_dir/ruffle.js" ] && [ "$(cat "$ruffle_dir/.integrity" 2>/dev/null)" = "$ruffle_integrity" ]; then
    return 0
  fi
  if ! command -v npm > /dev/null; then
    # Debian's nodejs leaves npm to a package of its own.
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq npm > /dev/null 2>&1 || true
  fi
  if ! command -v npm > /dev/null; then
    echo "setup: npm is missing; Ruffle was not fetched (SWF animations will not play)" >&2
    return 1
  fi
  local work tarball actual
  work=$(mktemp -d)
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" RETURN
  if ! (cd "$work" && timeout 300 npm pack --silent --ignore-scripts "@ruffle-rs/ruffle@$ruffle_version" > pack.out 2> pack.err); then
    echo "setup: Ruffle $ruffle_version could not be fetched; SWF animations will not play:" >&2
    tail -n 3 "$work/pack.err" >&2 || true
    return 1
  fi
  tarball=$(find "$work" -maxdepth 1 -name '*.tgz' | head -n 1)
  actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
  if [ -z "$tarball" ] || [ "$actual" != "$ruffle_integrity" ]; then
    echo "setup: the Ruffle tarball does not match the pinned integrity; not installed" >&2
    return 1
  fi
  mkdir -p "$work/unpacked"
  tar -xzf "$tarball" -C "$work/unpacked" --no-same-owner --no-same-permissions
  rm -rf "$ruffle_dir"
  mkdir -p "$ruffle_dir"
  # The player's scripts, its WebAssembly and its licences; no source maps.
  find "$work/unpacked/package" -maxdepth 1 -type f \( -name '*.js' -o -name '*.wasm' -o -name 'LICENSE*' \) \
    -exec cp {} "$ruffle_dir/" \;
  echo "$ruffle_integrity" > "$ruffle_dir/.integrity"
  echo "setup: Ruffle $ruffle_version installed in $ruffle_dir"
}

install_ruffle || true
