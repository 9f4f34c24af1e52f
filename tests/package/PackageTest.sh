#!/usr/bin/env bash
# The Debian package as a user gets it: made by cpack from this build, unpacked
# into a temporary root with dpkg -x, and used from there, never from the build:
#   - its control data: name, a version that is the program's own, the libraries
#     the binaries link (from dpkg-shlibdeps) and the window system's Qt plugin;
#   - what it holds: both programs, the desktop entry, AppStream metadata, the icon
#     at every size and as SVG, the manuals, copyright and change log, all under /usr;
#   - lintian finds no error (its warnings are printed);
#   - desktop-file-validate and appstreamcli pass, both manuals render with man -l;
#   - quorvix --help and --version answer without a display; quorvix-voice changes
#     a real sound file;
#   - the installed program starts (offscreen), writes its log-in entry naming the
#     installed program, and ends in order on SIGTERM; /REGPROTOCOL writes a link
#     handler naming the installed program and /UNREGPROTOCOL removes it.
# Usage: PackageTest.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli man ffmpeg identify; do
  command -v "$tool" > /dev/null || { echo "package test: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; [ -n "${PACKAGE_TEST_KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "package test: FAILED: $*"; exit 1; }
step() { echo "package test: $*"; }

# --- make and unpack the package
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not make the package"; }
debs=("$work"/out/quorvix_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no quorvix_*.deb: $(ls "$work/out")"
deb=${debs[0]}
step "made $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
root="$work/root"
dpkg -x "$deb" "$root"

# --- control data
[ "$(dpkg-deb -f "$deb" Package)" = quorvix ] || fail "package name"
version=$(dpkg-deb -f "$deb" Version)
upstream=${version%-*}
depends=$(dpkg-deb -f "$deb" Depends)
step "version $version; depends: $depends"
for needed in libqt6widgets6 libqt6multimedia6 libqt6dbus6 libavcodec libavformat libc6 qt6-qpa-plugins; do
  grep -q "$needed" <<< "$depends" || fail "Depends lacks $needed"
done
[ "$(zcat "$root/usr/share/doc/quorvix/changelog.Debian.gz" | head -n 1 | sed -n 's/^quorvix (\([^)]*\)).*/\1/p')" = "$version" ] ||
  fail "the change log's latest entry is not $version"

# --- contents
outside=$(dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '^\./$' | grep -v '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
app_id=example.kelvo.Quorvix
desktop="$root/usr/share/applications/$app_id.desktop"
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
for file in usr/bin/quorvix usr/bin/quorvix-voice "${desktop#"$root"/}" "${metainfo#"$root"/}" \
  usr/share/icons/hicolor/scalable/apps/quorvix.svg usr/share/man/man1/quorvix.1.gz usr/share/man/man1/quorvix-voice.1.gz \
  usr/share/doc/quorvix/copyright; do
  [ -s "$root/$file" ] || fail "the package lacks /$file"
done
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 22 24 32 48 64 128 256 512; do
  png="$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png"
  [ "$(identify -format '%m %wx%h' "$png" 2>/dev/null)" = "PNG ${size}x$size" ] || fail "icon $png is not a ${size}x$size PNG"
done
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" || fail "the scalable icon is no SVG"
grep -qx 'MimeType=x-scheme-handler/quorvix;' "$desktop" || fail "the menu entry does not take quorvix: links"
grep -q "<release version=\"$upstream\"" "$metainfo" || fail "the AppStream releases do not name $upstream"

# --- checkers
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" > "$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; fail "appstreamcli validate"; }
appstreamcli validate-tree --no-net "$root" > "$work/appstream-tree.log" 2>&1 ||
  { cat "$work/appstream-tree.log"; fail "appstreamcli validate-tree"; }
step "desktop-file-validate and appstreamcli validate pass"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" > "$work/page.txt" 2> "$work/page.err" || fail "man -l $page"
  [ ! -s "$work/page.err" ] || { cat "$work/page.err"; fail "man -l warns about $(basename "$page")"; }
  grep -q '^NAME' "$work/page.txt" && grep -q '^SYNOPSIS' "$work/page.txt" || fail "$(basename "$page") renders empty"
done
grep -q -- '/REGPROTOCOL' <(zcat "$root/usr/share/man/man1/quorvix.1.gz") || fail "the manual lacks the switches"
step "both manuals render with man -l"
lintian --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1 || true
sed -n 's/^/package test: lintian: /p' "$work/lintian.log" | grep -v 'running with root privileges' || true
! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"
step "lintian: no error, $(grep -c '^W: ' "$work/lintian.log" || true) warnings"

# --- the installed programs
program="$root/usr/bin/quorvix"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help) || fail "quorvix --help failed"
grep -q '/REGPROTOCOL' <<< "$help" || fail "quorvix --help does not list the switches: $help"
[ "$(env -u DISPLAY -u QT_QPA_PLATFORM "$program" --version)" = "Quorvix $upstream.0" ] ||
  fail "quorvix --version is not the package's version $upstream"
"$root/usr/bin/quorvix-voice" --help | grep -q -- '--level' || fail "quorvix-voice --help"
ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -i "sine=frequency=220:sample_rate=16000:duration=1" \
  -ac 1 -c:a pcm_s16le "$work/in.wav"
"$root/usr/bin/quorvix-voice" --level 5 "$work/in.wav" "$work/out.wav" || fail "quorvix-voice could not change a file"
[ "$(stat -c %s "$work/out.wav")" -eq $((44 + 32000)) ] || fail "quorvix-voice wrote $(stat -c %s "$work/out.wav") bytes"
step "--help, --version and quorvix-voice work from the unpacked package"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen QUORVIX_NO_MODAL=1
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$HOME/Documents"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$program" > "$work/quorvix.log" 2>&1 &
pid=$!
for _ in $(seq 600); do grep -q running "$work/quorvix.log" && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done
grep -q running "$work/quorvix.log" || { cat "$work/quorvix.log"; fail "the installed program did not start"; }
kill -TERM $pid
status=0
wait $pid || status=$?
[ $status -eq 0 ] || { cat "$work/quorvix.log"; fail "the installed program ended with $status on SIGTERM"; }
autostart="$XDG_CONFIG_HOME/autostart/Quorvix.desktop"
grep -qx "Exec=$program /auto" "$autostart" || fail "the log-in entry does not start the installed program: $(cat "$autostart")"
step "the installed program started, wrote its log-in entry for $program and ended on SIGTERM"

"$program" /REGPROTOCOL > "$work/register.log" 2>&1 || { cat "$work/register.log"; fail "/REGPROTOCOL failed"; }
handler="$XDG_DATA_HOME/applications/quorvix-url.desktop"
grep -qx "Exec=$program %u" "$handler" || fail "the link handler does not name the installed program: $(cat "$handler")"
"$program" /UNREGPROTOCOL > "$work/register.log" 2>&1 || { cat "$work/register.log"; fail "/UNREGPROTOCOL failed"; }
[ ! -e "$handler" ] || fail "/UNREGPROTOCOL left the link handler"
step "/REGPROTOCOL names the installed program, /UNREGPROTOCOL removes it"
echo "package test: passed"
