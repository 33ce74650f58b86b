#!/usr/bin/env bash
# Runs one libFuzzer target for a given time: scripts/fuzz.sh TARGET SECONDS
# (TARGET is the name of fuzz/TARGET_fuzz.cpp, e.g. eval). Configures and
# builds the clang build directory build-fuzz, starts from the seed corpus
# fuzz/corpus/TARGET/ (read only) plus the inputs found by earlier runs in
# build-fuzz/corpus/TARGET/, and leaves any crashing input in
# build-fuzz/artifacts/TARGET/. Extra arguments go to libFuzzer.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [LIBFUZZER OPTIONS...]" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
target=${1%_fuzz}
seconds=$2
shift 2
if [ ! -f "fuzz/${target}_fuzz.cpp" ]; then
  echo "fuzz.sh: no fuzz target fuzz/${target}_fuzz.cpp" >&2
  exit 2
fi
build=build-fuzz
jobs=${FUZZ_BUILD_JOBS:-4}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTAMBORIL_FUZZ=ON -DTAMBORIL_BUILD_APP=OFF \
  -DTAMBORIL_BUILD_TESTS=OFF -DTAMBORIL_BUILD_BENCH=OFF -DTAMBORIL_BUILD_EARLIER=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${target}_fuzz"

# Absolute paths: a target may change its working directory.
work="$PWD/$build/corpus/$target"
artifacts="$PWD/$build/artifacts/$target"
mkdir -p "$work" "$artifacts"
seeds=()
[ -d "fuzz/corpus/$target" ] && seeds=("$PWD/fuzz/corpus/$target")
dict=()
[ -f "fuzz/$target.dict" ] && dict=("-dict=fuzz/$target.dict")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "${dict[@]}" "$@" "$work" "${seeds[@]}"
