#!/usr/bin/env bash
# Configures and builds the project into build/ (build-asan/ with QUORVIX_SANITIZE=1).
# QUORVIX_WERROR=1 turns warnings into errors.
# QUORVIX_PROGRAM_ONLY=1 configures without tests and benchmarks and builds only
# the program, the simulated VoIP client and the pitch meter (what the demo runs).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root/build"
options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${QUORVIX_SANITIZE:-0}" = 1 ]; then
  build_dir="$root/build-asan"
  # Benchmarks measure the plain build only.
  options+=(-DQUORVIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DQUORVIX_BUILD_BENCH=OFF)
fi
targets=()
if [ "${QUORVIX_PROGRAM_ONLY:-0}" = 1 ]; then
  options+=(-DQUORVIX_BUILD_TESTS=OFF -DQUORVIX_BUILD_BENCH=OFF)
  targets=(--target quorvix quorvix-skype-sim quorvix-pitch-meter)
else
  # Said each time: a demo build in the same folder left them off.
  options+=(-DQUORVIX_BUILD_TESTS=ON)
  [ "${QUORVIX_SANITIZE:-0}" = 1 ] || options+=(-DQUORVIX_BUILD_BENCH=ON)
fi
[ "${QUORVIX_WERROR:-0}" = 1 ] && options+=(-DQUORVIX_WERROR=ON)
# ccache, when the machine has it, makes rebuilds and the second build cheap.
command -v ccache > /dev/null && options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build_dir" "${options[@]}" >&2
cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}" >&2
echo "$build_dir"
