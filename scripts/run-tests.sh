#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test through ctest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
build_dir=$(bash "$root/scripts/build.sh" | tail -n 1)
cd "$build_dir"
# QUORVIX_CTEST_ARGS adds ctest options (e.g. -E fuzz).
# shellcheck disable=SC2086
ctest --output-on-failure --parallel "$(nproc)" --timeout 900 ${QUORVIX_CTEST_ARGS:-}
