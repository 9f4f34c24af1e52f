#!/usr/bin/env bash
# A long call through the whole program, recorded: the simulated client sends
# MINUTES of speech-like audio in fast mode (as fast as the program takes it),
# and the program changes the voice and records both sides. Samples the
# program's resident memory every half second and reports its peak, its value
# at each quarter of the call and at the end, and the length of the recording.
#
#   bench/soak/run-soak.sh [BUILD_DIR] [MINUTES]     (defaults: build, 60)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=$(cd "${1:-$root/build}" && pwd)
minutes=${2:-60}
seconds=$((minutes * 60))
program="$build_dir/src/quorvix"
simulator="$build_dir/tools/skype-sim/quorvix-skype-sim"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen QUORVIX_NO_MODAL=1
mkdir -p "$XDG_CONFIG_HOME/velmora" "$HOME/Documents"
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf '[General]\npitchlevel=6\nrecordnotmixed=0\nrecordcompressed=0\n' > "$XDG_CONFIG_HOME/velmora/quorvix.ini"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi \
  -i "aevalsrc='0.5*sin(2*PI*(190+20*sin(2*PI*0.3*t))*t)*(0.55+0.45*sin(2*PI*3*t))':s=16000:d=$seconds" \
  -ac 1 -c:a pcm_s16le "$work/voice.wav"

export program simulator work seconds
mkfifo "$work/control"
dbus-run-session -- bash -c '
  # The client takes control lines from a pipe kept open here.
  "$simulator" --user soak.user --fast-audio --mic-file "$work/voice.wav" --speaker-file "$work/voice.wav" \
    --call "incoming partner.long after=1000 ring=300" < "$work/control" > "$work/client.out" 2>&1 &
  exec 3> "$work/control"
  client=$!
  for _ in $(seq 100); do grep -q READY "$work/client.out" 2>/dev/null && break; sleep 0.1; done
  "$program" > "$work/quorvix.log" 2>&1 &
  quorvix=$!
  start=$(date +%s.%N)
  : > "$work/memory.txt"
  # The call ends once every sample of both sides reached the program: its
  # capture files then hold the whole call.
  expected=$((seconds * 32000))
  ended=0
  while kill -0 "$quorvix" 2>/dev/null; do
    rss=$(awk "/^VmRSS/ {print \$2}" /proc/$quorvix/status 2>/dev/null || echo 0)
    mic=$(find "$HOME/Documents/qrxrecord/record_tempfile" -name "*.in" -printf "%s\n" 2>/dev/null | head -n 1)
    echo "$(date +%s.%N) ${rss:-0} ${mic:-0}" >> "$work/memory.txt"
    if [ "$ended" = 0 ] && [ "${mic:-0}" -ge "$((expected + 46))" ]; then
      echo "status 100 FINISHED" >&3
      ended=1
    fi
    grep -q "recording saved: " "$work/quorvix.log" && break
    sleep 0.5
  done
  kill -TERM "$quorvix" 2>/dev/null || true
  wait "$quorvix" 2>/dev/null || true
  kill "$client" 2>/dev/null || true
'
saved=$(sed -n "s/^recording saved: //p" "$work/quorvix.log" | head -n 1)
[ -n "$saved" ] || { echo "soak: no recording was saved"; tail -n 20 "$work/quorvix.log"; exit 1; }
recorded=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$saved")
awk -v seconds="$seconds" -v recorded="$recorded" '
  NR == 1 { start = $1 }
  { t[NR] = $1; rss[NR] = $2; mic[NR] = $3; if ($2 > peak) peak = $2; n = NR }
  END {
    total = seconds * 32000
    printf "soak: %d minutes of call audio in fast mode, recording on\n", seconds / 60
    for (q = 1; q <= 4; q++) {
      for (i = 1; i <= n; i++) if (mic[i] >= total * q / 4) break
      if (i > n) i = n
      printf "soak: memory at %3d%% of the call: %7.1f MB (%.0f s in)\n", q * 25, rss[i] / 1024, t[i] - start
    }
    printf "soak: peak memory %.1f MB, final %.1f MB\n", peak / 1024, rss[n] / 1024
    printf "soak: the recording holds %.1f s of %d s\n", recorded, seconds
  }' "$work/memory.txt"
