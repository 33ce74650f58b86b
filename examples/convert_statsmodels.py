#!/usr/bin/env python3
"""Converts two public-domain NOAA data sets shipped by Debian's
python3-statsmodels into series data files of tamboril.

  co2_semanal.txt   weekly Mauna Loa CO2 (ppm), 1958-03-29 .. 2001-12-29, and
                    its change over 52 weeks; missing weeks become -1111.
  nino_mensual.txt  monthly El Nino region sea-surface temperature (deg C),
                    1950 .. 2010.
  nino34/serieNino34.txt  the same monthly series, input of the Nino 3.4
                    predictor.

Run once:  python3 examples/convert_statsmodels.py
(only the standard library is used; the CSV files are read directly).
"""
import csv
import os

DATASETS = "/usr/lib/python3/dist-packages/statsmodels/datasets"
HERE = os.path.dirname(os.path.abspath(__file__))
GAP = -1111.0


def real(x):
    # Default real format of the program: " 1.68000000000000E+002".
    s = "%.14E" % x
    mant, exp = s.split("E")
    sign = exp[0]
    digits = exp[1:].lstrip("0").rjust(3, "0")
    return ("-" if mant.startswith("-") else " ") + mant.lstrip("-") + "E" + sign + digits


def write_series(path, names, start, hours, ppc, columns):
    n = len(columns[0])
    with open(path, "w", newline="") as f:
        w = lambda line: f.write(line + "\r\n")
        w("VERSION_FORMATO_SERIES:\t2")
        w(str(len(names)))
        w("\t".join(str(x) for x in start))
        w(real(hours))
        w(str(n))
        w(str(ppc))
        w("x" * len(names))
        w("\t".join(names))
        for j in range(n):
            w(str(j + 1) + "".join("\t" + real(c[j]) for c in columns))


def co2():
    rows = list(csv.reader(open(os.path.join(DATASETS, "co2", "co2.csv"))))[1:]
    values = [float(v) if v else GAP for _, v in rows]
    diff = [GAP] * len(values)
    for j in range(52, len(values)):
        if values[j] > GAP and values[j - 52] > GAP:
            diff[j] = round(values[j] - values[j - 52], 1)
    d = rows[0][0]
    start = [int(d[:4]), int(d[4:6]), int(d[6:]), 0, 0, 0]
    write_series(os.path.join(HERE, "co2_semanal.txt"), ["CO2", "dCO2"], start, 168.0, 52,
                 [values, diff])


def nino():
    rows = list(csv.reader(open(os.path.join(DATASETS, "elnino", "elnino.csv"))))[1:]
    values = [float(v) for row in rows for v in row[1:]]
    start = [int(rows[0][0]), 1, 1, 0, 0, 0]
    write_series(os.path.join(HERE, "nino_mensual.txt"), ["Nino34"], start, 730.0, 12, [values])
    os.makedirs(os.path.join(HERE, "nino34"), exist_ok=True)
    write_series(os.path.join(HERE, "nino34", "serieNino34.txt"), ["Nino34"], start, 730.0, 12,
                 [values])


if __name__ == "__main__":
    co2()
    nino()
