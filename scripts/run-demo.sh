#!/usr/bin/env bash
# Sets up the machine, builds, and runs the program. Without a display it runs
# under a virtual X server for QUORVIX_DEMO_SECONDS (default 10) and then ends.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
build_dir=$(bash "$root/scripts/build.sh" | tail -n 1)
program="$build_dir/src/quorvix"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
seconds=${QUORVIX_DEMO_SECONDS:-10}
echo "demo: no display, running Quorvix under Xvfb for $seconds seconds"
xvfb-run -a -s "-screen 0 1280x800x24" timeout --preserve-status -s INT "$seconds" "$program" "$@" || true
echo "demo: done"
