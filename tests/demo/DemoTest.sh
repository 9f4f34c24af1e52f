#!/usr/bin/env bash
# Runs the README's first command on this build and checks what it leaves: the
# recordings, what the partner heard at the changed pitch, and the logs, all
# still there after the demo ended, in the folder it names. Another process
# named like the build's program runs beside it (as the desktop test's copy may)
# and must outlive the demo: the demo ends only the copy it started.
set -euo pipefail
root=$1
build_dir=$2
out=$(mktemp -d)
bash -c 'exec -a "$0 /auto" sleep 600' "$build_dir/src/quorvix" &
bystander=$!
trap 'kill $bystander 2>/dev/null || true; rm -rf "$out"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY QUORVIX_DEMO_BUILD_DIR="$build_dir" QUORVIX_DEMO_DIR="$out" \
  bash "$root/scripts/run-demo.sh" > "$out/demo.txt" 2>&1 || {
  cat "$out/demo.txt"
  echo "FAIL: the demo failed"
  exit 1
}
cat "$out/demo.txt"
fail() { echo "FAIL: $*"; exit 1; }
folder=$(sed -n 's/^demo: everything is kept in \(.*\):$/\1/p' "$out/demo.txt")
[ -n "$folder" ] || fail "the demo does not name its folder"
[ -d "$folder" ] || fail "the folder it names is gone: $folder"
case "$folder" in "$out"/*) ;; *) fail "the folder is not under QUORVIX_DEMO_DIR: $folder" ;; esac
for file in heard.wav microphone.wav client.log quorvix.log; do
  [ -s "$folder/$file" ] || fail "$file is missing or empty"
done
recordings="$folder/home/Documents/qrxrecord"
ls "$recordings"/*.mp3 > /dev/null 2>&1 || fail "no MP3 recording in $recordings"
ls "$recordings"/*.wav > /dev/null 2>&1 || fail "no WAV recording in $recordings"
grep -q "what the partner heard: 280.00 Hz" "$out/demo.txt" || fail "the partner did not hear 280 Hz"
heard=$("$build_dir/tools/pitch-meter/quorvix-pitch-meter" "$folder/heard.wav")
[ "$heard" = "280.00" ] || fail "heard.wav kept in the folder measures $heard Hz"
kill -0 $bystander 2>/dev/null || fail "the demo ended another process of the same build"
echo "PASS"
