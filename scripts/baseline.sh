#!/usr/bin/env bash
# Runs every command of both configurations on the examples and keeps, per
# run, its standard output, standard error, exit status and every file it
# wrote. Two trees made by two builds compare with `diff -r` or cmp:
#   scripts/baseline.sh BUILD_DIR OUT_DIR
# The output holds no absolute path of the build or of OUT_DIR (they are
# replaced by @BUILD@ and @OUT@), so trees made anywhere compare.
set -uo pipefail
build=$(cd "$1" && pwd)
out=$2
src=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
ex=$src/examples
count=0

# run NAME PROGRAM ARGS...: runs the program in a folder of its own.
run() {
  local name=$1 prog=$2
  shift 2
  local dir=$out/$name
  mkdir -p "$dir/files"
  (cd "$dir/files" && "$prog" "$@" >../stdout 2>../stderr; echo $? >../status)
  # Absolute paths in messages and files depend on where the tree was made,
  # and the monthly means carry the time of their run.
  find "$dir" -type f ! -name '*.bin' ! -name '*.png' -print0 |
    xargs -0 sed -i -e "s#$build#@BUILD@#g" -e "s#$out#@OUT@#g" -e "s#$src#@SRC@#g"
  [[ -f $dir/files/promedios_mensuales.xlt ]] && sed -i '1s/.*/@TIME@/' "$dir/files/promedios_mensuales.xlt"
  count=$((count + 1))
}

for cfg in "" "-earlier"; do
  cli=$build/cli/tamboril-cli$cfg
  [[ -x $cli ]] || continue
  p=cli$cfg
  run "$p-help" "$cli" --help
  run "$p-version" "$cli" --version
  for cmd in autoco eshy eval export-csv forecast gaussian-test h2f hurst identify import-csv load \
    monthly-means plot predict-nino34 rectified-noise select-order show synthesize validate \
    variance-test weibull; do
    run "$p-help-$cmd" "$cli" "$cmd" --help
  done
  for f in co2_semanal nino_mensual; do
    s=$ex/$f.txt
    run "$p-$f-load" "$cli" load "$s"
    run "$p-$f-identify" "$cli" identify "$s"
    run "$p-$f-identify-o2" "$cli" identify --order 2 --b-method 1 "$s"
    run "$p-$f-identify-var" "$cli" identify --variable "$s"
    run "$p-$f-identify-analog" "$cli" identify --analog "$s"
    run "$p-$f-eshy" "$cli" eshy "$s"
    run "$p-$f-hurst" "$cli" hurst "$s"
    run "$p-$f-autoco" "$cli" autoco "$s"
    run "$p-$f-h2f" "$cli" h2f "$s"
    run "$p-$f-monthly" "$cli" monthly-means "$s"
    run "$p-$f-select-order" "$cli" select-order --max-order 4 "$s"
    run "$p-$f-export" "$cli" export-csv -o t.csv "$s"
    model=$out/$p-$f-identify/files/SintetizadorCEGH.txt
    run "$p-$f-show" "$cli" show "$model"
    run "$p-$f-synthesize" "$cli" synthesize --cycles 5 "$model"
    run "$p-$f-synthesize-from" "$cli" synthesize --cycles 3 --from "$s" "$model"
    run "$p-$f-scenarios" "$cli" synthesize --cycles 2 --scenarios 3 -o sc "$model"
    run "$p-$f-scenarios-one" "$cli" synthesize --cycles 2 --scenarios 3 --single-file -o sc "$model"
    run "$p-$f-validate" "$cli" validate --cycles 20 "$s" "$model"
    run "$p-$f-validate-sc" "$cli" validate --cycles 5 --scenarios 20 "$s" "$model"
    run "$p-$f-forecast" "$cli" forecast --horizon 6 --scenarios 200 "$model" "$s"
    run "$p-$f-weibull" "$cli" weibull "$model"
    run "$p-$f-variance" "$cli" variance-test "$model"
    run "$p-$f-plot-model" "$cli" plot -o m.svg "$model"
    run "$p-$f-plot-series" "$cli" plot -o s.svg "$s"
    run "$p-$f-plot-validacion" "$cli" plot -o v.svg "$out/$p-$f-validate/files/validacion.xlt"
    run "$p-$f-plot-forecast" "$cli" plot -o f.svg "$out/$p-$f-forecast/files/pronostico.xlt"
    run "$p-$f-plot-hurst" "$cli" plot -o h.svg "$out/$p-$f-hurst/files/hurst.xlt"
    varmodel=$out/$p-$f-identify-var/files/SintetizadorCEGH_mc.txt
    run "$p-$f-var-show" "$cli" show "$varmodel"
    run "$p-$f-var-synthesize" "$cli" synthesize --cycles 3 "$varmodel"
  done
  mkdir -p "$out/$p-C-dir"
  run "$p-C-identify" "$cli" -C "$out/$p-C-dir" identify --threads 1 "$ex/co2_semanal.txt"
  run "$p-import" "$cli" import-csv -o n.txt "$ex/nino_mensual.csv"
  run "$p-eval" "$cli" eval "1+2*3"
  run "$p-gauss" "$cli" gaussian-test
  run "$p-rectified" "$cli" rectified-noise
  run "$p-predict" "$cli" predict-nino34 --data-dir "$ex/nino34"
  run "$p-bad-file" "$cli" identify /nonexistent.txt
  run "$p-bad-option" "$cli" identify --order x "$ex/co2_semanal.txt"
  run "$p-bad-command" "$cli" nosuchcommand
done
# The model caches hold times and paths of their source files; they are
# compared by the tests, not here.
find "$out" -name '*.bin' -delete
echo "$count runs in $out" >&2
