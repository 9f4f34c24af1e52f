#!/usr/bin/env bash
# Pictures of the main window on each of its four pages in all six languages,
# attached to the simulated VoIP client, into screenshots/ (or the folder given).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
build_dir=$(bash "$root/scripts/build.sh" | tail -n 1)
out=$(realpath -m "${1:-$root/screenshots}")
mkdir -p "$out"
export build_dir out
dbus-run-session -- bash -c '
  "$build_dir/tools/skype-sim/quorvix-skype-sim" --user demo.user --full-name "Demo User" \
    --mood "Talking with a new voice" > /dev/null 2>&1 &
  sleep 1
  QT_QPA_PLATFORM=offscreen "$build_dir/tools/screenshots/quorvix-screenshots" "$out"
  kill %1 2>/dev/null || true'
echo "screenshots: $(ls "$out"/main-*.png | wc -l) pictures in $out"
