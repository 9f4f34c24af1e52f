#!/usr/bin/env bash
# Builds the Debian package quorvix_<version>_<arch>.deb into packages/ (or the
# folder given) and prints its path.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh" >&2
build_dir=$(bash "$root/scripts/build.sh" | tail -n 1)
out=$(realpath -m "${1:-$root/packages}")
mkdir -p "$out"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$out" >&2
rm -rf "$out/_CPack_Packages"
ls -t "$out"/quorvix_*.deb | head -n 1
