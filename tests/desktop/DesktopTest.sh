#!/usr/bin/env bash
# The whole program on a virtual X server with a real tray host (trayer), the
# simulated VoIP client on a private session bus, and a user who clicks the
# real window with xdotool:
#   - started with /auto there is no window, but an icon in the tray; a click on
#     the icon brings the window back;
#   - a call starts: the tray tip says the voice is being changed;
#   - the user clicks the "Female" preset: the partner hears the new pitch;
#   - the user switches the change off in the status bar (and confirms): the
#     partner hears the voice unchanged;
#   - when the call ends the recording's balloon is shown.
# Usage: DesktopTest.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
program="$build/src/quorvix"
simulator="$build/tools/skype-sim/quorvix-skype-sim"
meter="$build/tools/pitch-meter/quorvix-pitch-meter"
for tool in Xvfb trayer xdotool xwininfo dbus-run-session ffmpeg; do
  command -v "$tool" > /dev/null || { echo "desktop test: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; [ -n "${DESKTOP_TEST_KEEP:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME/velmora" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$HOME/Documents"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Level 0 to start: the partner hears 200 Hz until the user picks a preset.
printf '[General]\npitchlevel=0\nlanguage=0\nrecordcompressed=0\n' > "$XDG_CONFIG_HOME/velmora/quorvix.ini"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "sine=frequency=200:sample_rate=16000:duration=60" \
  -af volume=0.5 -ac 1 -c:a pcm_s16le "$work/microphone.wav"

export program simulator work
cat > "$work/session.sh" <<'EOF'
set -euo pipefail
fail() {
  echo "desktop test: FAILED: $*"
  echo "--- program log"; cat "$work/quorvix.log" 2>/dev/null || true
  echo "--- the client's last commands"; tail -n 25 "$work/client.log" 2>/dev/null || true; cat "$work/client.out" 2>/dev/null || true
  exit 1
}
wait_for() { # seconds, command...
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do "$@" > /dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
logged() { grep -q -- "$1" "$work/quorvix.log"; }
visible_window() { xdotool search --onlyvisible --name '^Quorvix$'; }

trayer --edge top --align right --widthtype pixel --width 120 --height 32 --transparent false > "$work/trayer.log" 2>&1 &
wait_for 10 xwininfo -name panel || fail "the tray host did not start"

"$simulator" --user me.user --log "$work/client.log" --mic-file "$work/microphone.wav" \
  --heard-file "$work/heard.wav" --call "incoming partner.bob after=8000 ring=500 talk=24000" \
  > "$work/client.out" 2>&1 &
wait_for 10 grep -q READY "$work/client.out" || fail "the simulated client did not start"

"$program" /auto > "$work/quorvix.log" 2>&1 &
wait_for 20 logged "running" || fail "the program did not start"
sleep 1.5
visible_window && fail "started with /auto, the window is shown"
# The tray icon is a window embedded in the tray host. On a busy machine the
# host may not have placed and sized it yet: wait until it has.
icon_placed() {
  icon=$(xwininfo -name panel -children | awk '/^ +0x[0-9a-f]+ / {print $1; exit}')
  [ -n "$icon" ] || return 1
  read -r ix iy iw ih < <(xwininfo -id "$icon" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
  [ "$iw" -gt 1 ] && [ "$ih" -gt 1 ] && [ "$iy" -ge 0 ]
}
# wait_for runs it in this shell: icon, ix, iy, iw and ih stay set.
wait_for 20 icon_placed || fail "no icon in the tray"
echo "desktop test: tray icon $icon at $ix,$iy (${iw}x$ih)"
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 1
wait_for 10 visible_window || fail "a click on the tray icon did not bring the window back"
window=$(visible_window | head -n 1)
echo "desktop test: the tray icon's click brought the window back"

wait_for 30 logged "call: Call .* with partner.bob: voice change on" || fail "the call was not taken over"
wait_for 5 logged "tray tip: .*Sync voice changing" || fail "the tray tip does not say the voice is changed"
echo "desktop test: the tray tip says the voice is being changed"
call_start=$(date +%s.%N)

# The window's client area: the menu bar above the 680 x 470 panels.
eval "$(xdotool getwindowgeometry --shell "$window")"
menu=$((HEIGHT - 470))
sleep 4
# "Female": the fourth preset's picture centre in the changer panel (323, 104),
# the panel at the page's corner (182, 52).
xdotool mousemove --window "$window" $((182 + 323)) $((menu + 52 + 104)) click 1
female_at=$(date +%s.%N)
sleep 6
# The status bar's switch (659, 449), then OK in the question that follows.
xdotool mousemove --window "$window" 659 $((menu + 449)) click 1
dialog=""
for _ in $(seq 50); do
  dialog=$(xdotool search --onlyvisible --name '^Quorvix V' | head -n 1) && [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "switching the change off during a call asked nothing"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove --window "$dialog" $((WIDTH / 2 - 43)) 156 click 1
off_at=$(date +%s.%N)
wait_for 10 logged "voice change off" || fail "the change was not switched off"
echo "desktop test: the user picked Female, then switched the change off"

wait_for 40 logged "tray balloon: .*Successfully saved" || fail "no balloon for the saved recording"
echo "desktop test: the recording's balloon was shown"
# The partner goes on hearing the unchanged voice until the call ends.
call_ended() { [ "$(grep -c "call: No call" "$work/quorvix.log")" -ge 2 ]; }
wait_for 40 call_ended || fail "the call did not end"
printf '%s %s %s\n' "$call_start" "$female_at" "$off_at" > "$work/times"
kill -TERM $(jobs -p) 2>/dev/null || true
EOF
# A display of its own: xvfb-run's guess of a free number lost races when other
# tests ran beside this one.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/virtual-display.sh"
start_virtual_display "$work" || { echo "desktop test: FAILED: Xvfb did not start"; exit 1; }
dbus-run-session -- bash "$work/session.sh"
kill "$VIRTUAL_DISPLAY_PID" 2>/dev/null || true

# What the partner heard, in the heard file's own time: it starts with the call.
read -r call_start female_at off_at < "$work/times"
echo "desktop test: times $call_start $female_at $off_at; heard $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/heard.wav") s in $work"
at() { awk -v a="$1" -v b="$2" -v c="$3" 'BEGIN { printf "%.2f", a - b + c }'; }
before=$("$meter" "$work/heard.wav" 1 "$(at "$female_at" "$call_start" -0.5)")
during=$("$meter" "$work/heard.wav" "$(at "$female_at" "$call_start" 1.5)" "$(at "$off_at" "$call_start" -0.5)")
after=$("$meter" "$work/heard.wav" "$(at "$off_at" "$call_start" 2)" "$(at "$off_at" "$call_start" 8)")
echo "desktop test: the partner heard $before Hz, $during Hz after Female, $after Hz with the change off"
close() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d < 4) }'; }
close "$before" 200 || { echo "desktop test: FAILED: expected 200 Hz before the preset"; exit 1; }
# Female is level +5: 5/15 higher.
close "$during" 266.67 || { echo "desktop test: FAILED: expected 266.67 Hz after Female"; exit 1; }
close "$after" 200 || { echo "desktop test: FAILED: expected the unchanged 200 Hz"; exit 1; }
echo "desktop test: passed"
