#!/usr/bin/env bash
# The parser fuzzers (clang, libFuzzer, ASan, UBSan).
#   run-parser-fuzz.sh build SOURCE_ROOT WORK CLANGXX   configures and builds them all
#   run-parser-fuzz.sh run SOURCE_ROOT WORK NAME SECONDS runs one from its seeds
set -euo pipefail
mode=$1
source_root=$2
work=$3

if [ "$mode" = build ]; then
  clangxx=$4
  mkdir -p "$work"
  launcher=()
  command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$source_root/tests/fuzz/parsers" -B "$work/build" -G Ninja \
    -DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
    -DQUORVIX_SOURCE="$source_root" > "$work/configure.log" || { cat "$work/configure.log"; exit 1; }
  cmake --build "$work/build" --parallel 2 > "$work/build.log" || { cat "$work/build.log"; exit 1; }
  exit 0
fi

name=$4
seconds=${5:-5}
fuzzer="$work/build/${name}_fuzzer"
[ -x "$fuzzer" ] || { echo "$fuzzer was not built (see the fuzz_parsers_build test)"; exit 1; }
# A fresh corpus each run, started from the committed seeds.
corpus="$work/corpus-$name"
rm -rf "$corpus"
mkdir -p "$corpus"
seeds="$source_root/tests/fuzz/parsers/seeds/$name"
[ -d "$seeds" ] && cp "$seeds"/* "$corpus/"
cd "$work"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/crash-$name-" -print_final_stats=1 "$corpus" 2>&1 | tail -n 30
exit "${PIPESTATUS[0]}"
