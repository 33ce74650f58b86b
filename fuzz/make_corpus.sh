#!/usr/bin/env bash
# Regenerates the seed corpora of the series and model fuzz targets:
#   fuzz/make_corpus.sh PATH/TO/tamboril-cli
# series: small cuts of the example files and hand-written variants (version
# 0, version 1 with kinds, expressions, data rows across line ends).
# model_text / model_cache: models that `identify` writes from a small
# generated file (order 1, order 2 with B method 1, one filter per season),
# the Niño 3.4 model cut to two steps, hand-written older variants (no
# version line, no NCOLSA line, a reducer and "<+Raux>"), and the caches that
# loading each of them writes. Every seed stays below 20 KB. Files it does
# not generate (inputs that fuzzing found, kept as regressions) are left as
# they are. model_roundtrip: the model_text seeds.
set -euo pipefail
cli=$(realpath "$1")
cd "$(dirname "$0")"
root=$(pwd)/..
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p corpus/series corpus/model_text corpus/model_cache

python3 - "$root" "$work" <<'PY'
import math, random, sys
root, work = sys.argv[1], sys.argv[2]
S = root + "/fuzz/corpus/series/"

def cut(src, rows, name, fix_points=True):
    lines = open(src, newline="").read().split("\r\n")
    head, data = lines[:8], lines[8:8 + rows]
    if fix_points:
        head[4] = str(rows)
    open(S + name, "w", newline="").write("\r\n".join(head + data) + "\r\n")

cut(root + "/examples/co2_semanal.txt", 120, "co2_120")
cut(root + "/examples/co2_semanal.txt", 30, "co2_short", fix_points=False)
cut(root + "/examples/nino_mensual.txt", 60, "nino_60")
open(S + "v0", "w", newline="").write(
    "3\n2000 1 1 0 0 0\n24*7\n4\n2\nA B C\n1 1 2 3\n2 4 5 6\n3 7 8\n9\n4 1e1 -2.5E-1 +3.\n")
open(S + "v1_kinds", "w", newline="").write(
    "VERSION_FORMATO_SERIES: 1\r3\r1999,12,31,23,59,59\r168\r3\r52\rxyx\rq;r;s\r"
    "1 25 2.5E1 2.5e+01\r2 -1111 0 0\r3 1 2 3 trailing text\r")
open(S + "empty_series", "w", newline="").write(
    "VERSION_FORMATO_SERIES:\t2\r\n0\r\n2000\t1\t1\t0\t0\t0\r\n1\r\n0\r\n1\r\n\r\n\r\n")

# A small two-series monthly file for the models.
random.seed(3)
x = [0.0, 0.0]
with open(work + "/two.txt", "w", newline="") as f:
    f.write("VERSION_FORMATO_SERIES:\t2\r\n2\r\n1990\t1\t1\t0\t0\t0\r\n"
            " 7.30000000000000E+002\r\n120\r\n12\r\nxx\r\nTemp\tCaudal\r\n")
    for j in range(1, 121):
        x[0] = 0.6 * x[0] + random.gauss(0, 1)
        x[1] = 0.3 * x[1] + 0.4 * x[0] + random.gauss(0, 1)
        f.write("%d\t%.14E\t%.14E\r\n" % (j, 25 + 3 * math.sin(j / 12 * 2 * math.pi) + x[0], 100 + x[1]))
PY

M=corpus/model_text
mkdir -p "$work/o1" "$work/o2" "$work/var"
"$cli" -C "$work/o1" identify --deformer-points 6 "$work/two.txt" >/dev/null 2>&1 || true
"$cli" -C "$work/o2" identify --order 2 --b-method 1 --deformer-points 5 "$work/two.txt" >/dev/null 2>&1 || true
"$cli" -C "$work/var" identify --variable --deformer-points 4 "$work/two.txt" >/dev/null 2>&1 || true
for f in o1/SintetizadorCEGH.txt o2/SintetizadorCEGH.txt var/SintetizadorCEGH_mc.txt; do
  [ -f "$work/$f" ] && cp "$work/$f" "$M/identify_$(dirname "$f")"
done

python3 - "$root" <<'PY'
import sys
root = sys.argv[1]
M = root + "/fuzz/corpus/model_text/"
# The Niño 3.4 model with two steps of 20 points (NPP and NPFD lines cut to match).
try:
    lines = open(root + "/examples/nino34/SintCEGH-mensual-nino34-fo1.txt", "rb").read().split(b"\r\n")
    out = []
    for l in lines:
        t = l.split(b"\t")
        if t[0] == b"NPP": t[1] = b"2"
        if t[0] == b"NPFD": t[1] = b"20"
        if t[0].startswith(b"paso:"):
            if int(t[1]) > 2: continue
            t = t[:22]
        if t[0] == b" " and len(t) > 22: t = t[:23]
        out.append(b"\t".join(t))
    open(M + "nino34_cut", "wb").write(b"\r\n".join(out))
except FileNotFoundError:
    pass
old = (b"<+FUNCIONES DEFORMANTES>\r\nNSS\t1\r\nNPP\t1\r\nNPFD\t3\r\nDurPasoSorteo\t730\r\n"
       b"serie1\tsola\r\n \t\t0%\t50%\t100%\r\npaso: \t1\t1\t2\t4\r\n\r\n"
       b"<+FILTRO LINEAL>\r\nNFRBG\t1\r\nNSS\t1\r\nFiltro A\r\n\t\tS1-1\t|\tu1\t|\r\n"
       b" serie: \t1\t|\t0.5\t|\t0.8\t|\r\n\r\n")
open(M + "v0_no_ncolsa", "wb").write(old)
red = (b"VERSION_FORMATO_CEGH:\t2\r\n<+FUNCIONES DEFORMANTES>\r\nNSS\t2\r\nNPP\t1\r\nNPFD\t2\r\n"
       b"DurPasoSorteo\t168\r\nserie1\tuno\r\n \t\t0%\t100%\r\npaso: \t1\t-1\t1\r\n\r\n"
       b"serie2\tdos\r\n \t\t0%\t100%\r\npaso: \t1\t2*3\t7\r\n\r\nNFILTROS: \t 1\r\n"
       b"<+FILTRO LINEAL>\r\nNFRBG\t2\r\nNSS\t2\r\nNCOLSA\t4\r\n\r\nFiltro A\r\n\t\t|\r\n"
       b" serie: \t1\t|\t0.5\t0\t0.1\t0\t|\t1\t0\t|\r\n serie: \t2\t|\t0\t0.5\t0\t0.1\t|\t0.2\t0.9\t|\r\n\r\n"
       b"nVE\t2\r\nndV\t3\tv1\t1\t0\t0\t0\tEstadoInicial\t0\r\nprobs\t0.2\t0.6\t0.2\r\n"
       b"ndV\t2\tv2\t0\t1\t0\t0\tEstadoInicial\t0\r\nprobs\t0.5\t0.5\r\n"
       b"<+Raux>\r\nnVE\t2\r\n1\t0\t0\t0\r\n0\t1\t0\t0\r\n")
open(M + "reducer_raux", "wb").write(red)
PY

# The caches that loading each model writes (weibull reads the model, so it
# writes the cache beside it).
for f in "$M"/*; do
  name=$(basename "$f")
  mkdir -p "$work/c/$name"
  cp "$f" "$work/c/$name/m.txt"
  (cd "$work/c/$name" && "$cli" weibull m.txt >/dev/null 2>&1) || true
  [ -f "$work/c/$name/m.bin" ] && cp "$work/c/$name/m.bin" "corpus/model_cache/$name.bin"
done
# A cache of the format without the marker (NSS first, no filter count):
# the order-1 cache with the marker, the version and the filter count cut out.
python3 - corpus/model_cache/identify_o1.bin corpus/model_cache/v0_no_marker.bin <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read()
nss, npp, npfd = struct.unpack_from("<3i", b, 8)
p = 24
for _ in range(nss):
    (n,) = struct.unpack_from("<i", b, p)
    p += 4 + n + npp * (16 + 2 * npfd)
open(sys.argv[2], "wb").write(b[8:p] + b[p + 4:])
PY
# The writer's round trip starts from the same models as the text reader.
mkdir -p corpus/model_roundtrip
cp corpus/model_text/* corpus/model_roundtrip/
ls -l corpus/series corpus/model_text corpus/model_cache corpus/model_roundtrip
