# Writes an hourly CSV table for the import benchmark: a header "fecha" and
# COLS - 1 series names, then ROWS rows of an ISO date and time and values
# with six decimals (normal, mean 50, sd 20, seed 29).
#
#   python3 bench/make_csv_table.py ROWS COLS OUT.csv
import sys, numpy as np
rows, cols, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rng = np.random.default_rng(29)
t = np.arange(np.datetime64('2000-01-01T00'), np.datetime64('2000-01-01T00') + rows, dtype='datetime64[h]')
v = rng.normal(50, 20, size=(rows, cols - 1))
with open(out, 'w') as f:
    f.write('fecha,' + ','.join(f'serie{j}' for j in range(1, cols)) + '\n')
    dates = np.datetime_as_string(t, unit='s')
    for k in range(0, rows, 100000):
        block = v[k:k + 100000]
        lines = [d.replace('T', ' ') + ',' + ','.join(f'{x:.6f}' for x in r) for d, r in zip(dates[k:k + 100000], block)]
        f.write('\n'.join(lines) + '\n')
