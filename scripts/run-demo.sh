#!/usr/bin/env bash
# Sets up the machine, builds, and runs the program's main job end to end: on a
# private session bus the simulated VoIP client places a 20-second call whose
# microphone is a speech-like 200 Hz voice; Quorvix (under a virtual X server
# when there is no display) takes the call over, changes the voice at level +6
# and records both sides. The demo ends by printing the recordings the program
# produced and the pitch the partner heard; everything it made stays in a new
# folder under demo-output/ (or $QUORVIX_DEMO_DIR), named at the end.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# QUORVIX_DEMO_BUILD_DIR runs an existing build as it is (the tests do that).
if [ -n "${QUORVIX_DEMO_BUILD_DIR:-}" ]; then
  build_dir=$QUORVIX_DEMO_BUILD_DIR
else
  # Only what the demo runs: no tests or benchmarks are installed or built.
  bash "$root/scripts/setup.sh" run
  build_dir=$(QUORVIX_PROGRAM_ONLY=1 bash "$root/scripts/build.sh" | tail -n 1)
fi
program="$build_dir/src/quorvix"
simulator="$build_dir/tools/skype-sim/quorvix-skype-sim"
meter="$build_dir/tools/pitch-meter/quorvix-pitch-meter"

demo="${QUORVIX_DEMO_DIR:-$root/demo-output}/$(date +%Y-%m-%d_%H.%M.%S)"
mkdir -p "$demo"
runtime=$(mktemp -d)
trap '[ -z "${VIRTUAL_DISPLAY_PID:-}" ] || kill "$VIRTUAL_DISPLAY_PID" 2>/dev/null || true; rm -rf "$runtime"' EXIT
# A private home: the demo never touches the user's own settings or recordings.
export HOME="$demo/home" XDG_CONFIG_HOME="$demo/home/.config" XDG_DATA_HOME="$demo/home/.local/share"
export XDG_CACHE_HOME="$demo/home/.cache" XDG_RUNTIME_DIR="$runtime/run"
mkdir -p "$XDG_CONFIG_HOME/velmora" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$HOME/Documents"
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf '[General]\npitchlevel=6\nrecordnotmixed=0\nrecordcompressed=1\nrecorddeletewav=0\n' \
  > "$XDG_CONFIG_HOME/velmora/quorvix.ini"
# A voice at 200 Hz that comes and goes three times a second, like syllables.
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi \
  -i "aevalsrc='0.5*sin(2*PI*200*t)*(0.55+0.45*sin(2*PI*3*t))':s=16000:d=20" \
  -ac 1 -c:a pcm_s16le "$demo/microphone.wav"

# Without a display the program gets a virtual X server of its own.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  source "$root/scripts/virtual-display.sh"
  start_virtual_display "$runtime" || { echo "demo: the virtual X server did not start"; exit 1; }
fi

export program simulator demo
echo "demo: the simulated VoIP client places a 20-second call; Quorvix changes the voice and records it"
dbus-run-session -- bash -c '
  "$simulator" --user demo.user --full-name "Demo User" --log "$demo/client.log" \
    --mic-file "$demo/microphone.wav" --heard-file "$demo/heard.wav" \
    --call "incoming partner.bob after=1500 ring=500 talk=20000" > "$demo/client.out" 2>&1 &
  client=$!
  for _ in $(seq 50); do grep -q READY "$demo/client.out" 2>/dev/null && break; sleep 0.1; done
  QUORVIX_NO_MODAL=1 "$program" > "$demo/quorvix.log" 2>&1 &
  quorvix=$!
  # The recording is announced when it is finished; give up after 50 seconds.
  for _ in $(seq 500); do grep -q "recording saved: .*\.mp3" "$demo/quorvix.log" && break; sleep 0.1; done
  # Only the copy started here: other copies of the same build may be running.
  kill -TERM "$quorvix" 2>/dev/null || true
  wait "$quorvix" 2>/dev/null || true
  kill "$client" 2>/dev/null || true
  wait "$client" 2>/dev/null || true
'
grep -E "^(status|call|recording saved):" "$demo/quorvix.log" | sed 's/^/demo: quorvix: /' || true
echo "demo: recordings produced:"
find "$HOME/Documents/qrxrecord" -type f -printf '  %p (%s bytes)\n' | sort
echo "demo: the call's microphone: $("$meter" "$demo/microphone.wav") Hz"
if [ -s "$demo/heard.wav" ] && heard=$("$meter" "$demo/heard.wav" 2>/dev/null); then
  echo "demo: what the partner heard: $heard Hz (level +6 raises the pitch by 21/15: 280 Hz)"
else
  echo "demo: the partner heard nothing"
fi
echo "demo: everything is kept in $demo:"
echo "  recordings:          $HOME/Documents/qrxrecord/"
echo "  the call's microphone: $demo/microphone.wav; what the partner heard: $demo/heard.wav"
echo "  the client's log:    $demo/client.log; the program's log: $demo/quorvix.log"
echo "demo: listen with e.g. ffplay -nodisp -autoexit \"$demo/heard.wav\" (or paplay, or any player)"
echo "demo: done"
