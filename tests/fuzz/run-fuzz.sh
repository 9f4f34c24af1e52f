#!/usr/bin/env bash
# Builds a fuzzer with clang (libFuzzer, ASan, UBSan) and runs it for a fixed
# time. Arguments: source root, work folder, generated image resource file,
# clang++ path, seconds, fuzzer (markup_fuzzer or entry_fuzzer), its seeds
# folder (empty: the fuzzer writes its own), longest input.
set -euo pipefail
source_root=$1
work=$2
images_rcc=$3
clangxx=$4
seconds=${5:-60}
fuzzer=${6:-markup_fuzzer}
seeds=${7-$source_root/tests/fuzz/seeds}
max_len=${8:-4096}

mkdir -p "$work"
cmake -S "$source_root/tests/fuzz/target" -B "$work/build" -G Ninja \
  -DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_BUILD_TYPE=Debug \
  -DQUORVIX_SOURCE="$source_root" -DQUORVIX_IMAGES_RCC="$images_rcc" > "$work/configure.log"
cmake --build "$work/build" --target "$fuzzer" > "$work/build.log" || { cat "$work/build.log"; exit 1; }

# A fresh corpus each run, started from the committed seeds.
rm -rf "$work/corpus"
mkdir -p "$work/corpus"
if [ -n "$seeds" ]; then cp "$seeds"/* "$work/corpus/"; fi
cd "$work"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
QUORVIX_FUZZ_SEED_DIR="$work/corpus" "$work/build/$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=4096 \
  -print_final_stats=1 "$work/corpus" 2>&1 | tail -n 25
