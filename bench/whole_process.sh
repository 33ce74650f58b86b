#!/usr/bin/env bash
# Whole-process timings of the command line on the generated hourly files:
# `load`, `identify` and `select-order --max-order 6` with one thread and
# with every core, beside `cat FILE | wc -l`; medians of R runs, and the
# ratios identify / load and select-order / identify.
#
#   bench/whole_process.sh [BUILD_DIR] [FILES_DIR] [RUNS]
#
# BUILD_DIR defaults to build, FILES_DIR to /tmp/tamboril-bench-files (the
# files horario_5.txt and horario_50.txt are made there by
# identify_threads_bench --keep when missing), RUNS to 9. The outputs go to
# a temporary directory that is removed at the end.
set -euo pipefail

build=${1:-build}
files=${2:-/tmp/tamboril-bench-files}
mkdir -p "$files" && files=$(cd "$files" && pwd)
runs=${3:-9}
build=$(cd "$build" && pwd)
cli=$build/cli/tamboril-cli
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 1; }
if [ ! -f "$files/horario_5.txt" ] || [ ! -f "$files/horario_50.txt" ]; then
  "$build/bench/identify_threads_bench" --runs 1 --keep "$files" >/dev/null 2>&1
fi
out=$(mktemp -d /tmp/tamboril-whole-XXXXXX)
trap 'rm -rf "$out"' EXIT

# Median wall time, in seconds, of running "$@" in $out, output discarded.
median() {
  local t=()
  for ((r = 0; r < runs; r++)); do
    local a=$EPOCHREALTIME
    (cd "$out" && "$@" >/dev/null 2>&1)
    local b=$EPOCHREALTIME
    t+=("$(echo "$b - $a" | bc -l)")
  done
  printf '%s\n' "${t[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

printf '%-16s %7s %8s %8s %8s %8s %8s %8s %8s %7s %7s %7s\n' file MB 'cat|wc' 'load 1' 'load all' 'id 1' 'id all' \
  'so6 1' 'so6 all' 'id/ld 1' 'id/ld a' 'so/id a'
for f in "$files/horario_5.txt" "$files/horario_50.txt"; do
  mb=$(echo "$(stat -c %s "$f") / 1000000" | bc -l)
  cat_wc=$(median sh -c "cat '$f' | wc -l")
  l1=$(median "$cli" load --threads 1 "$f")
  la=$(median "$cli" load "$f")
  i1=$(median "$cli" identify --threads 1 "$f")
  ia=$(median "$cli" identify "$f")
  s1=$(median "$cli" select-order --threads 1 --max-order 6 "$f")
  sa=$(median "$cli" select-order --max-order 6 "$f")
  printf '%-16s %7.1f %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %7.2f %7.2f %7.2f\n' "$(basename "$f")" "$mb" \
    "$cat_wc" "$l1" "$la" "$i1" "$ia" "$s1" "$sa" "$(echo "$i1 / $l1" | bc -l)" "$(echo "$ia / $la" | bc -l)" \
    "$(echo "$sa / $ia" | bc -l)"
done
