#!/usr/bin/env bash
# Sets up the machine, builds, and shows a call whose voice is changed: on a
# private session bus the simulated VoIP client places a call whose microphone
# is a 200 Hz voice, the call audio engine takes the call over (level +6, as the
# settings of the demo's private home say) and the demo reports the pitch the
# partner heard. Then it runs the program; without a display under a virtual X
# server for QUORVIX_DEMO_SECONDS (default 10).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
build_dir=$(bash "$root/scripts/build.sh" | tail -n 1)
program="$build_dir/src/quorvix"
simulator="$build_dir/tools/skype-sim/quorvix-skype-sim"
meter="$build_dir/tools/pitch-meter/quorvix-pitch-meter"
engine="$build_dir/tools/call-demo/quorvix-call-demo"

demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
# A private home: the demo never touches the user's own settings or recordings.
export HOME="$demo/home" XDG_CONFIG_HOME="$demo/home/.config" XDG_DATA_HOME="$demo/home/.local/share"
export XDG_CACHE_HOME="$demo/home/.cache" XDG_RUNTIME_DIR="$demo/run"
mkdir -p "$XDG_CONFIG_HOME/velmora" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$HOME/Documents"
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf '[General]\npitchlevel=6\n' > "$XDG_CONFIG_HOME/velmora/quorvix.ini"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "sine=frequency=200:sample_rate=16000:duration=6" \
  -af volume=4 -ac 1 -c:a pcm_s16le "$demo/microphone.wav"

seconds=${QUORVIX_DEMO_SECONDS:-10}
export program simulator engine seconds demo
echo "demo: a call on the simulated client, its voice changed by the call audio engine"
dbus-run-session -- bash -c '
  "$simulator" --user demo.user --full-name "Demo User" --log "$demo/client.log" \
    --mic-file "$demo/microphone.wav" --heard-file "$demo/heard.wav" \
    --call "incoming partner.bob after=1000 ring=500 talk=4000" > "$demo/client.out" &
  client=$!
  for _ in $(seq 50); do grep -q READY "$demo/client.out" 2>/dev/null && break; sleep 0.1; done
  "$engine" 20 | sed "s/^/demo: /"
  kill "$client" 2>/dev/null || true
  wait "$client" 2>/dev/null || true
'
echo "demo: the call's microphone: $("$meter" "$demo/microphone.wav") Hz"
if [ -s "$demo/heard.wav" ] && heard=$("$meter" "$demo/heard.wav" 2>/dev/null); then
  echo "demo: what the partner heard: $heard Hz (level +6 raises the pitch by 21/15: 280 Hz)"
else
  echo "demo: the partner heard nothing"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$program" "$@"
else
  echo "demo: no display, running Quorvix under Xvfb for $seconds seconds"
  xvfb-run -a -s "-screen 0 1280x800x24" timeout --preserve-status -s INT "$seconds" "$program" "$@" || true
fi
echo "demo: done"
