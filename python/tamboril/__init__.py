"""tamboril: CEGH stochastic models of historical series, from Python.

The functions run the program's own commands (the ones tamboril-cli runs)
on the compiled core, so their results are the command line's: a model
written by ``Model.write`` is byte for byte the one ``tamboril-cli
identify`` writes, scenario k of ``Model.scenarios`` holds the values of
``escenario_000k.txt``. The core computes without holding the interpreter's
lock; its errors are ``OSError`` (a file that cannot be read or written)
and ``ValueError``, with the program's messages.

    >>> import tamboril
    >>> s = tamboril.read_series("examples/nino_mensual.txt")
    >>> m = tamboril.identify(s, order=2)
    >>> sets = m.scenarios(100, cycles=30, seed=7)     # xarray.DataArray
"""

import os
import shutil
import tempfile

import numpy as np

from . import _tamboril

__all__ = [
    "Series", "Model", "read_series", "from_pandas", "identify", "load_model", "select_order", "validate",
    "scenario_array", "write_netcdf", "import_netcdf",
]


def _check(command, name, option, value):
    """The text of `value` as the command line checks option `option`, or a
    ValueError that names the argument `name`."""
    text = value if isinstance(value, str) else str(value) if isinstance(value, (int, float, np.number)) else repr(value)
    try:
        return _tamboril.check_option(command, option, text)
    except ValueError as e:
        raise ValueError(f"{name}: {e}") from None


def _whole(name, value, low=None):
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise ValueError(f"{name}: a whole number is needed (got {value!r})")
    if low is not None and value < low:
        raise ValueError(f"{name}: must be at least {low} (got {value})")
    return int(value)


class Series:
    """A series data file in memory: equally long, equally spaced named
    series. ``values`` is points x series with NaN for a gap; ``dates`` are
    the points' dates as export-csv dates them."""

    def __init__(self, core, source=None):
        self._core = core
        # The file the object was read from, with its size and time: while
        # they hold, commands read that file instead of a copy.
        self._source = source

    @property
    def values(self):
        """The values, a float64 array of points x series, NaN for a gap."""
        return self._core.values

    @property
    def names(self):
        """The series' names."""
        return list(self._core.names)

    @property
    def dates(self):
        """The points' dates (datetime64[s]), as export-csv dates them."""
        return self._core.seconds.astype("datetime64[s]")

    @property
    def points_per_cycle(self):
        """Seasons of the cycle (12 monthly, 52 weekly ...)."""
        return self._core.points_per_cycle

    @property
    def hours(self):
        """Hours between samples."""
        return self._core.hours

    def __len__(self):
        return len(self._core.seconds)

    def __repr__(self):
        return f"<tamboril.Series {len(self.names)} series x {len(self)} points, {self.points_per_cycle} per cycle>"

    def to_pandas(self):
        """A pandas DataFrame: one column per series, a DatetimeIndex of the
        dates, NaN for a gap."""
        import pandas as pd
        return pd.DataFrame(self.values, index=pd.DatetimeIndex(self.dates, name="fecha"), columns=self.names)

    def write(self, path, threads=0):
        """Writes the series data file (format version 2) as the command
        line writes it."""
        self._core.write(os.fspath(path), _whole("threads", threads, 0))

    def _file(self, folder):
        """A series file holding this object: its own file when unchanged,
        else a copy written into `folder`."""
        if self._source is not None:
            path, stamp = self._source
            try:
                st = os.stat(path)
                if (st.st_size, st.st_mtime_ns) == stamp:
                    return path
            except OSError:
                pass
        path = os.path.join(folder, "series.txt")
        self.write(path)
        return path


def read_series(path, threads=0):
    """Reads a series data file; returns a Series."""
    path = os.path.abspath(os.fspath(path))
    core = _tamboril.read_series(path, _whole("threads", threads, 0))
    st = os.stat(path)
    return Series(core, (path, (st.st_size, st.st_mtime_ns)))


def from_pandas(df, points_per_cycle=None):
    """A Series from a DataFrame with a DatetimeIndex (or a first column of
    dates) and one numeric column per series, read with import-csv's rules:
    regularly spaced dates, missing rows and NaN as gaps, the step and the
    points per cycle from the dates unless points_per_cycle is given."""
    import pandas as pd
    if not isinstance(df, pd.DataFrame):
        raise ValueError("df: a pandas DataFrame is needed")
    ppc = 0 if points_per_cycle is None else _whole("points_per_cycle", points_per_cycle, 1)
    frame = df if isinstance(df.index, pd.DatetimeIndex) else df.set_index(df.columns[0])
    index = pd.DatetimeIndex(frame.index)
    with_time = bool(((index - index.normalize()) != pd.Timedelta(0)).any())
    dates = index.strftime("%Y-%m-%d %H:%M:%S" if with_time else "%Y-%m-%d")
    table = pd.DataFrame(frame.to_numpy(dtype=float), index=dates, columns=[str(c) for c in frame.columns])
    with tempfile.TemporaryDirectory(prefix="tamboril-") as tmp:
        csv = os.path.join(tmp, "series.csv")
        table.to_csv(csv, index_label="fecha", float_format=None, na_rep="")
        out = _tamboril.import_csv(csv, os.path.join(tmp, "series.txt"), ppc)
        return Series(_tamboril.read_series(out, 0))


_IDENTIFY_OPTIONS = {
    # argument: (option, kind)
    "order": ("--order", "text"),
    "overlapping": ("--overlapping", "text"),
    "traslapping": ("--traslapping", "text"),
    "minicycle_points": ("--minicycle-points", "text"),
    "deformer_points": ("--deformer-points", "text"),
    "hours": ("--hours", "text"),
    "threshold": ("--threshold", "text"),
    "gauss_threshold": ("--gauss-threshold", "text"),
    "width": ("--width", "text"),
    "decimals": ("--decimals", "text"),
    "b_method": ("--b-method", "int"),
}


def _identify_options(command, kwargs):
    """The identification keywords as the command's texts, each checked as
    the command line checks it."""
    out = {}
    for name, value in kwargs.items():
        if value is None:
            continue
        if name in ("variable", "repair_covariance", "filter_below", "filter_at_gauss"):
            if not isinstance(value, (bool, np.bool_)):
                raise ValueError(f"{name}: True or False is needed (got {value!r})")
            out[name] = bool(value)
        elif name in _IDENTIFY_OPTIONS:
            option, kind = _IDENTIFY_OPTIONS[name]
            text = _check(command, name, option, value)
            out[name] = int(text) if kind == "int" else text
        else:
            raise TypeError(f"unexpected argument {name!r}")
    return out


def identify(series, order=1, overlapping=None, variable=False, b_method=0, deformer_points=None, threads=0,
             **options):
    """Identifies a CEGH model from a Series (or a series file's path), as
    ``tamboril-cli identify`` does, and returns the Model. The arguments
    are identify's options: order, overlapping (None: the half-width that
    follows the points per cycle, as on the command line), variable (one
    filter per season), b_method, deformer_points, and also traslapping,
    minicycle_points, hours, threshold, filter_below, gauss_threshold,
    filter_at_gauss, width, decimals, repair_covariance. threads: 0 for
    every core. ``Model.write`` writes the files the command wrote."""
    if isinstance(series, (str, os.PathLike)):
        series = read_series(series)
    if not isinstance(series, Series):
        raise ValueError("series: a tamboril.Series or a series file's path is needed")
    kw = _identify_options("identify", dict(order=order, overlapping=overlapping, variable=variable,
                                            b_method=b_method, deformer_points=deformer_points, **options))
    threads = _whole("threads", threads, 0)
    folder = tempfile.TemporaryDirectory(prefix="tamboril-")
    inputs = tempfile.TemporaryDirectory(prefix="tamboril-")
    with inputs:
        r = _tamboril.identify(series._file(inputs.name), kw, threads, folder.name)
    return Model._from_run(folder, r)


def load_model(path):
    """Reads a model file (SintetizadorCEGH.txt or SintetizadorCEGH_mc.txt)."""
    path = os.path.abspath(os.fspath(path))
    return Model(_tamboril.load_model(path), path)


class Model:
    """A CEGH model: its filter (A and B, or one pair per season in As and
    Bs), its deforming functions and what it draws."""

    def __init__(self, core, path, folder=None, written=(), report=(), unexplained=None):
        self._core = core
        self._path = path
        self._folder = folder      # the temporary folder of an identification, kept while the model lives
        self._written = list(written)
        self.report = list(report)
        self.unexplained = unexplained

    @classmethod
    def _from_run(cls, folder, r):
        core = _tamboril.load_model(r["model_file"])
        return cls(core, r["model_file"], folder, r["written"], r["report"], r["unexplained"])

    def __reduce__(self):
        # Sent to another process as the model file's bytes.
        with open(self._path, "rb") as f:
            return (_model_from_bytes, (os.path.basename(self._path), f.read()))

    def __repr__(self):
        return f"<tamboril.Model {len(self.names)} series, order {self.order}, {self._path}>"

    @property
    def path(self):
        """The model file."""
        return self._path

    @property
    def A(self):
        """The fixed filter's matrix A (NSS x NSS*order), None with one filter per season."""
        return self._core.A

    @property
    def B(self):
        """The fixed filter's matrix B, None with one filter per season."""
        return self._core.B

    @property
    def As(self):
        """A of every season's filter (an empty list for a fixed filter)."""
        return self._core.As

    @property
    def Bs(self):
        """B of every season's filter (an empty list for a fixed filter)."""
        return self._core.Bs

    @property
    def deformers(self):
        """The deforming functions' points: an array series x season x points."""
        return self._core.deformers

    @property
    def names(self):
        """The series' names."""
        return list(self._core.names)

    @property
    def order(self):
        """The filter's order."""
        return self._core.order

    def summary(self):
        """The text ``tamboril-cli show`` prints for the model."""
        return self._core.summary()[0]

    @property
    def spectral_radius(self):
        """The spectral radius that governs the synthesis: of the companion
        matrix of the fixed filter, or of the product of the seasons' filters
        over a cycle. 1 or more: the model explodes when synthesised."""
        _, radii, cycle, _ = self._core.summary()
        return cycle if cycle >= 0 else (radii[0] if radii else float("nan"))

    def write(self, directory):
        """Writes into `directory` the files ``tamboril-cli identify`` wrote
        for the model (the model file and its tables), byte for byte; a
        loaded model writes its model file. Returns the paths written."""
        directory = os.fspath(directory)
        os.makedirs(directory, exist_ok=True)
        out = []
        for src in self._written or [self._path]:
            dst = os.path.join(directory, os.path.basename(src))
            shutil.copyfile(src, dst)
            out.append(dst)
        return out

    def _synth_options(self, cycles, seed, start_season, warmup, history, folder):
        kw = {"model": self._path, "cycles": _whole("cycles", cycles, 1), "seed": _whole("seed", seed),
              "start_season": _whole("start_season", start_season, 1)}
        if warmup is not None:
            kw["warmup"] = _whole("warmup", warmup, 0)
        if history is not None:
            if isinstance(history, (str, os.PathLike)):
                history = read_series(history)
            if not isinstance(history, Series):
                raise ValueError("history: a tamboril.Series or a series file's path is needed")
            kw["history"] = history._file(folder)
        return kw

    def synthesize(self, cycles=100, seed=31, start_season=1, history=None, warmup=None):
        """Runs the model forward as ``tamboril-cli synthesize`` does and
        returns the series as a DataFrame (DatetimeIndex of the file's
        dates). history: start the state from the end of this Series (or
        file), as --from does."""
        import pandas as pd
        with tempfile.TemporaryDirectory(prefix="tamboril-") as tmp:
            kw = self._synth_options(cycles, seed, start_season, warmup, history, tmp)
            values, names, seconds, _, _ = _tamboril.synthesize(kw, 1)
        return pd.DataFrame(values[0], index=pd.DatetimeIndex(seconds.astype("datetime64[s]"), name="fecha"),
                            columns=names)

    def scenarios(self, n, cycles=100, seed=31, first=1, start_season=1, history=None, warmup=None, threads=0,
                  chunk=None):
        """Scenarios first .. first + n - 1 of the set ``tamboril-cli
        synthesize --scenarios`` draws, as an xarray.DataArray (scenario,
        time, series); scenario k holds the values of escenario_000k.txt.
        With chunk=C the array is Dask-backed, C scenarios per chunk, each
        chunk drawn when computed (on a cluster's workers under
        dask.distributed)."""
        n = _whole("n", n, 1)
        first = _whole("first", first, 1)
        threads = _whole("threads", threads, 0)
        if chunk is not None:
            if isinstance(history, Series):
                if history._source is None:
                    raise ValueError("history: a Dask-backed set needs a history read from a file")
                history = history._source[0]
            return scenario_array(self, n, chunk=chunk, first=first, cycles=cycles, seed=seed,
                                  start_season=start_season, warmup=warmup, history=history, threads=threads)
        with tempfile.TemporaryDirectory(prefix="tamboril-") as tmp:
            kw = self._synth_options(cycles, seed, start_season, warmup, history, tmp)
            kw.update(scenarios=n, first=first)
            values, names, seconds, hours, ppc = _tamboril.synthesize(kw, threads)
        return _scenario_data_array(values, names, seconds, first, hours, ppc, kw)

    def scenarios_to_netcdf(self, path, n, cycles=100, seed=31, first=1, start_season=1, history=None,
                            warmup=None, threads=0):
        """Writes scenarios first .. first + n - 1 into one netCDF-4 file as
        ``tamboril-cli synthesize --scenarios N --first K --netcdf FILE``
        does; returns its path."""
        with tempfile.TemporaryDirectory(prefix="tamboril-") as tmp:
            kw = self._synth_options(cycles, seed, start_season, warmup, history, tmp)
            kw.update(scenarios=_whole("n", n, 1), first=_whole("first", first, 1))
            return _tamboril.synthesize_netcdf(kw, os.path.abspath(os.fspath(path)), _whole("threads", threads, 0))

    def forecast(self, history, horizon, scenarios=1000, seed=31, threads=0, directory=None):
        """The ensemble forecast of ``tamboril-cli forecast`` from the end
        of `history` (a Series or a file): an xarray.Dataset over (step,
        series) with the ensemble's mean and its quantiles (dimension
        quantile: 0.05, 0.2, 0.5, 0.8, 0.95) and each step's date; steps 0
        and below hold the last observed values in mean. The table the
        command writes is in the attribute "table" (a DataFrame); with
        `directory`, the command's file "pronostico.xlt" is written there too."""
        import pandas as pd
        import xarray as xr
        if isinstance(history, (str, os.PathLike)):
            history = read_series(history)
        if not isinstance(history, Series):
            raise ValueError("history: a tamboril.Series or a series file's path is needed")
        horizon = _whole("horizon", horizon, 1)
        scenarios = _whole("scenarios", scenarios, 2)
        with tempfile.TemporaryDirectory(prefix="tamboril-") as tmp:
            out = _tamboril.forecast(self._path, history._file(tmp), horizon, scenarios, _whole("seed", seed),
                                     _whole("threads", threads, 0), tmp)
            table = pd.read_csv(out, sep="\t", dtype={"serie": str})
            if directory is not None:
                os.makedirs(directory, exist_ok=True)
                shutil.copyfile(out, os.path.join(directory, os.path.basename(out)))
        steps = sorted(table["paso"].unique())
        names = list(dict.fromkeys(table["serie"]))
        grid = table.set_index(["paso", "serie"])
        levels = [0.05, 0.20, 0.50, 0.80, 0.95]
        cols = ["q05", "q20", "q50", "q80", "q95"]
        index = pd.MultiIndex.from_product([steps, names])
        mean = grid["media"].reindex(index).to_numpy().reshape(len(steps), len(names))
        q = grid[cols].reindex(index).to_numpy().reshape(len(steps), len(names), len(cols))
        dates = pd.to_datetime(table.drop_duplicates("paso").set_index("paso")["fecha"].reindex(steps))
        ds = xr.Dataset({"mean": (("step", "series"), mean), "quantiles": (("step", "series", "quantile"), q)},
                        coords={"step": steps, "series": names, "quantile": levels,
                                "date": ("step", dates.to_numpy())})
        ds.attrs["table"] = table
        return ds


def _model_from_bytes(name, data):
    folder = tempfile.TemporaryDirectory(prefix="tamboril-")
    path = os.path.join(folder.name, name)
    with open(path, "wb") as f:
        f.write(data)
    return Model(_tamboril.load_model(path), path, folder)


def _scenario_data_array(values, names, seconds, first, hours, ppc, kw):
    import xarray as xr
    return xr.DataArray(
        values, dims=("scenario", "time", "series"),
        coords={"scenario": np.arange(first, first + values.shape[0]), "time": seconds.astype("datetime64[s]"),
                "series": names},
        name="escenarios",
        attrs={"hours_between_samples": hours, "points_per_cycle": ppc, "seed": kw["seed"], "cycles": kw["cycles"]})


def scenario_array(model, n, chunk, first=1, cycles=100, seed=31, start_season=1, warmup=None, history=None,
                   threads=1):
    """Scenarios first .. first + n - 1 of `model`'s set as a Dask-backed
    xarray.DataArray (scenario, time, series), `chunk` scenarios per chunk.
    Scenario k depends only on (seed, k), so every chunk is drawn on its
    own (on a dask.distributed cluster, by the worker that computes it) and
    equals the same scenarios drawn at once. `model` is a Model or a model
    file's path; history, if given, is a series file's path every worker
    can read."""
    import dask
    import dask.array as da
    import xarray as xr
    if not isinstance(model, Model):
        model = load_model(model)
    n, chunk, first = _whole("n", n, 1), _whole("chunk", chunk, 1), _whole("first", first, 1)
    threads = _whole("threads", threads, 0)
    kw = {"cycles": _whole("cycles", cycles, 1), "seed": _whole("seed", seed),
          "start_season": _whole("start_season", start_season, 1)}
    if warmup is not None:
        kw["warmup"] = _whole("warmup", warmup, 0)
    if history is not None:
        kw["history"] = os.path.abspath(os.fspath(history))
    # One scenario drawn here gives the shape, the names and the dates.
    probe = dict(kw, model=model.path, scenarios=1, first=first)
    values, names, seconds, hours, ppc = _tamboril.synthesize(probe, 1)
    shape = values.shape[1:]
    blocks = []
    for k in range(first, first + n, chunk):
        count = min(chunk, first + n - k)
        draw = dask.delayed(_draw_chunk, pure=True)(model, kw, k, count, threads)
        blocks.append(da.from_delayed(draw, shape=(count,) + shape, dtype=np.float64))
    return _scenario_data_array(da.concatenate(blocks, axis=0), names, seconds, first, hours, ppc, kw)


def _draw_chunk(model, kw, first, count, threads):
    opts = dict(kw, model=model.path, scenarios=count, first=first)
    return _tamboril.synthesize(opts, threads)[0]


def write_netcdf(array, path, compress=4):
    """Writes a scenario DataArray (as Model.scenarios or scenario_array
    give it) to one netCDF-4 file: dimensions scenario, time, series, CF
    time, chunked by scenario, compressed. A Dask-backed array is computed
    chunk by chunk (on a cluster when one is the current client)."""
    ds = array.to_dataset(name=array.name or "escenarios")
    chunks = array.chunks[0][0] if array.chunks else 1
    var = ds[array.name or "escenarios"]
    encoding = {var.name: {"zlib": True, "complevel": compress,
                           "chunksizes": (chunks, var.shape[1], var.shape[2])},
                "time": {"units": "hours since 1970-01-01 00:00:00", "calendar": "standard"}}
    ds.to_netcdf(path, format="NETCDF4", engine="netcdf4", encoding=encoding)
    return os.fspath(path)


def import_netcdf(path, var, point=None, box=None, points_per_cycle=None):
    """A Series from variables of a CF netCDF file, as ``tamboril-cli
    import-netcdf`` reads them. var: a name or a list of names; point:
    (lat, lon) or a list of them, the nearest grid points; box: (south,
    north, west, east), the mean weighted by the cosine of latitude."""
    names = [var] if isinstance(var, str) else list(var)
    if (point is None) == (box is None):
        raise ValueError("point, box: give one of them")
    points = ""
    if point is not None:
        pts = [point] if len(point) == 2 and not isinstance(point[0], (tuple, list)) else list(point)
        points = ";".join(f"{float(a)!r},{float(b)!r}" for a, b in pts)
    boxes = "" if box is None else ",".join(repr(float(x)) for x in box)
    ppc = 0 if points_per_cycle is None else _whole("points_per_cycle", points_per_cycle, 1)
    with tempfile.TemporaryDirectory(prefix="tamboril-") as tmp:
        out = _tamboril.import_netcdf(os.path.abspath(os.fspath(path)), ",".join(names), points, boxes,
                                      os.path.join(tmp, "series.txt"), ppc)
        return Series(_tamboril.read_series(out, 0))


def select_order(series, max_order=6, threads=0, **options):
    """The orders ``tamboril-cli select-order`` compares (p = 1 ..
    max_order): a DataFrame indexed by order with the valid samples n, the
    unexplained variance, ln det C, AIC and BIC (NaN for a singular order),
    and the attributes best_aic and best_bic. Takes identify's options."""
    import pandas as pd
    if isinstance(series, (str, os.PathLike)):
        series = read_series(series)
    if not isinstance(series, Series):
        raise ValueError("series: a tamboril.Series or a series file's path is needed")
    kw = _identify_options("select-order", options)
    max_order = _check("select-order", "max_order", "--max-order", max_order)
    with tempfile.TemporaryDirectory(prefix="tamboril-") as tmp:
        r = _tamboril.select_order(series._file(tmp), kw, max_order, _whole("threads", threads, 0), tmp)
    rows = []
    for order, singular, n, unexplained, logdet, aic, bic in r["rows"]:
        nan = float("nan")
        rows.append((order, singular, n, nan if singular else unexplained, nan if singular else logdet,
                     nan if singular else aic, nan if singular else bic))
    df = pd.DataFrame(rows, columns=["order", "singular", "n", "unexplained", "ln_det_c", "aic", "bic"])
    df = df.set_index("order")
    df.attrs.update(best_aic=r["best_aic"], best_bic=r["best_bic"], table=r["table"])
    return df


def _read_tables(path):
    """The tables of a validation file: the part before the empty line and
    the part after it, as DataFrames."""
    import io
    import pandas as pd
    with open(path, encoding="cp1252", newline="") as f:
        parts = f.read().split("\r\n\r\n")
    return [pd.read_csv(io.StringIO(p), sep="\t") for p in parts if p.strip()]


def validate(series, model, cycles=100, seed=31, scenarios=0, threshold=None, start_season=1, warmup=None,
             history_start=None, threads=0):
    """Validates `model` against the history `series` as ``tamboril-cli
    validate`` does. Returns (statistics, correlations, summary): the two
    tables of "validacion.xlt" (with scenarios > 0, of
    "validacion_escenarios.xlt") as DataFrames and the printed summary.
    history_start: start the synthesis from the end of this Series, as
    --from does."""
    if isinstance(series, (str, os.PathLike)):
        series = read_series(series)
    if not isinstance(series, Series):
        raise ValueError("series: a tamboril.Series or a series file's path is needed")
    if isinstance(model, (str, os.PathLike)):
        model = load_model(model)
    if not isinstance(model, Model):
        raise ValueError("model: a tamboril.Model or a model file's path is needed")
    thr = _tamboril.option_default("validate", "--threshold") if threshold is None else \
        _check("validate", "threshold", "--threshold", threshold)
    scenarios = _whole("scenarios", scenarios, 0)
    with tempfile.TemporaryDirectory(prefix="tamboril-") as tmp:
        kw = model._synth_options(cycles, seed, start_season, warmup, history_start, tmp)
        kw["scenarios"] = scenarios
        summary, written = _tamboril.validate(kw, series._file(tmp), thr, _whole("threads", threads, 0), tmp)
        name = "validacion_escenarios.xlt" if scenarios > 0 else "validacion.xlt"
        tables = _read_tables(os.path.join(tmp, name))
    stats = tables[0]
    corr = tables[1] if len(tables) > 1 else None
    return stats, corr, summary
