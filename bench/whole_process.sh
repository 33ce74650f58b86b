#!/usr/bin/env bash
# Whole-process timings of the command line on the generated hourly files:
# `load`, `identify` and `select-order --max-order 6` with one thread and
# with every core, beside `cat FILE | wc -l`; medians of R runs, and the
# ratios identify / load and select-order / identify. Then identify's
# threads curve (1, 2, 4, 8, 15), identify against the disk's floor (load
# plus cp and sync of what it writes), import-csv beside pandas.read_csv
# and forecast on one thread and on every core.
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

# identify on every thread count of the curve, as multiples of one thread.
f=$files/horario_50.txt
printf '\n%-16s' 'identify 50:'
t1=$(median "$cli" identify --threads 1 "$f")
for n in 1 2 4 8 15; do
  tn=$(median "$cli" identify --threads "$n" "$f")
  printf ' %d thr %.3f s (%.2fx)' "$n" "$tn" "$(echo "$t1 / $tn" | bc -l)"
done
printf '\n'

# The disk's floor of identify: loading the series plus a durable copy of a
# file the size of what it writes (cp and sync).
for f in "$files/horario_5.txt" "$files/horario_50.txt"; do
  (cd "$out" && "$cli" identify "$f" >/dev/null 2>&1)
  written=$out/series_gaussianas.xlt
  ld=$(median "$cli" load "$f")
  cs=$(median sh -c "cp '$written' '$out/copy.xlt' && sync '$out/copy.xlt'")
  id=$(median "$cli" identify "$f")
  printf '%-16s load %.3f  cp+sync %.3f  floor %.3f  identify %.3f  (%.2fx the floor)\n' "$(basename "$f")" "$ld" \
    "$cs" "$(echo "$ld + $cs" | bc -l)" "$id" "$(echo "$id / ($ld + $cs)" | bc -l)"
done

# import-csv of a 900,000 x 11 table (about 108 MB) beside pandas.read_csv
# (Debian's python3-pandas), when the system's python has it.
table=$files/tabla_900k.csv
py=/usr/bin/python3
if [ ! -f "$table" ] && "$py" -c 'import numpy' 2>/dev/null; then
  "$py" "$(dirname "$0")/make_csv_table.py" 900000 11 "$table"
fi
if [ -f "$table" ]; then
  ic=$(median "$cli" import-csv -o tabla.txt "$table")
  if "$py" -c 'import pandas' 2>/dev/null; then
    pd=$(median "$py" -c "import pandas; pandas.read_csv('$table')")
    printf 'import-csv %.3f s  pandas.read_csv %.3f s  (%.2fx faster)\n' "$ic" "$pd" "$(echo "$pd / $ic" | bc -l)"
  else
    printf 'import-csv %.3f s  (no pandas for the comparison)\n' "$ic"
  fi
fi

# forecast of 10,000 scenarios 168 steps ahead from the 5-series model.
(cd "$out" && "$cli" identify "$files/horario_5.txt" >/dev/null 2>&1)
cp "$out/SintetizadorCEGH.txt" "$out/modelo_5.txt"
f1=$(median "$cli" forecast --threads 1 --horizon 168 --scenarios 10000 modelo_5.txt "$files/horario_5.txt")
fa=$(median "$cli" forecast --horizon 168 --scenarios 10000 modelo_5.txt "$files/horario_5.txt")
printf 'forecast 10000 x 168: 1 thread %.3f s, every core %.3f s (%.2fx)\n' "$f1" "$fa" "$(echo "$f1 / $fa" | bc -l)"
