"""The module gives what the command line gives, byte for byte where the
command line writes files."""

import pathlib

import numpy as np
import pandas as pd
import pytest

import tamboril
from conftest import same_files



@pytest.mark.parametrize("example,args", [
    ("nino", ["--order", "2"]),
    ("nino", ["--variable", "--overlapping", "1"]),
    ("co2", []),
    ("co2", ["--b-method", "1", "--deformer-points", "50"]),
])
def test_identify_writes_what_the_command_line_writes(request, tmp_path, cli, example, args):
    series = request.getfixturevalue(example)
    cli("-C", tmp_path / "cli", "identify", *args, series)
    kw = {"variable": "--variable" in args}
    for opt, name in (("--order", "order"), ("--overlapping", "overlapping"), ("--b-method", "b_method"),
                      ("--deformer-points", "deformer_points")):
        if opt in args:
            kw[name] = int(args[args.index(opt) + 1])
    model = tamboril.identify(tamboril.read_series(series), **kw)
    model.write(tmp_path / "py")
    same_files(tmp_path / "cli", tmp_path / "py")
    # A copy of the series (not its file) identifies the same model.
    copy = tamboril.from_pandas(tamboril.read_series(series).to_pandas())
    tamboril.identify(copy, **kw).write(tmp_path / "copy")
    name = "SintetizadorCEGH_mc.txt" if kw["variable"] else "SintetizadorCEGH.txt"
    assert (tmp_path / "copy" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes()


def test_model_parts_match_the_file_and_show(tmp_path, cli, nino):
    cli("-C", tmp_path, "identify", "--order", "2", nino)
    model = tamboril.load_model(tmp_path / "SintetizadorCEGH.txt")
    show = cli("show", tmp_path / "SintetizadorCEGH.txt").stdout.decode()
    assert model.summary() == show
    assert model.A.shape == (1, 2) and model.B.shape == (1, 1)
    assert model.deformers.shape == (1, 12, 200)
    assert np.all(np.diff(model.deformers, axis=2) >= 0)
    # The radius is the largest |root| of z^2 = a1 z + a2 (the companion
    # matrix of an order-2 filter of one series), and show prints it.
    a1, a2 = model.A[0]
    radius = max(abs(np.roots([1, -a1, -a2])))
    assert model.spectral_radius == pytest.approx(radius, rel=1e-12)
    assert f"radio espectral: {model.spectral_radius:.4g}"[:18] in show
    variable = tamboril.identify(nino, variable=True)
    assert variable.A is None and len(variable.As) == 12


def _read_values(path):
    s = tamboril.read_series(path)
    return s.values, s


def test_synthesize_equals_the_command_line_file(tmp_path, cli, nino):
    model = tamboril.identify(nino)
    cli("-C", tmp_path, "synthesize", "--cycles", "7", "--seed", "12", "--start-season", "3", model.path)
    df = model.synthesize(cycles=7, seed=12, start_season=3)
    values, s = _read_values(tmp_path / "series_sinteticas.txt")
    assert np.array_equal(df.to_numpy(), values)
    assert list(df.columns) == s.names
    assert np.array_equal(df.index.to_numpy().astype("datetime64[s]"), s.dates)
    # Written back as a series file, the DataFrame is the command line's file.
    tamboril.from_pandas(df).write(tmp_path / "back.txt")
    assert (tmp_path / "back.txt").read_bytes() == (tmp_path / "series_sinteticas.txt").read_bytes()
    # From a history: the state and the dates continue it.
    cli("-C", tmp_path, "synthesize", "--cycles", "2", "--from", nino, "-o", "from.txt", model.path)
    df = model.synthesize(cycles=2, history=tamboril.read_series(nino))
    values, s = _read_values(tmp_path / "from.txt")
    assert np.array_equal(df.to_numpy(), values)
    assert df.index[0] == pd.Timestamp("2011-01-01")


def test_scenarios_equal_the_command_line_files(tmp_path, cli, co2):
    model = tamboril.identify(co2)
    cli("-C", tmp_path, "synthesize", "--scenarios", "5", "--cycles", "2", "--seed", "9", "-o", "set", model.path)
    cli("-C", tmp_path, "synthesize", "--scenarios", "2", "--first", "4", "--cycles", "2", "--seed", "9",
        "-o", "part", model.path)
    sets = model.scenarios(5, cycles=2, seed=9, threads=2)
    assert sets.dims == ("scenario", "time", "series")
    assert list(sets.scenario.values) == [1, 2, 3, 4, 5]
    for k in range(1, 6):
        values, s = _read_values(tmp_path / "set" / f"escenario_{k:04d}.txt")
        assert np.array_equal(sets.sel(scenario=k).values, values), k
        assert list(sets.series.values) == s.names
        assert np.array_equal(sets.time.values.astype("datetime64[s]"), s.dates)
    for k in (4, 5):
        assert (tmp_path / "part" / f"escenario_{k:04d}.txt").read_bytes() == \
            (tmp_path / "set" / f"escenario_{k:04d}.txt").read_bytes()
    part = model.scenarios(2, cycles=2, seed=9, first=4)
    assert np.array_equal(part.values, sets.sel(scenario=[4, 5]).values)
    # Written back as series files, the scenarios are the command line's.
    for k in (1, 5):
        tamboril.from_pandas(sets.sel(scenario=k).to_pandas(), points_per_cycle=52).write(tmp_path / "back.txt")
        assert _read_values(tmp_path / "back.txt")[0].tolist() == sets.sel(scenario=k).values.tolist()


def test_forecast_is_the_command_lines_table(tmp_path, cli, nino):
    model = tamboril.identify(nino, order=2)
    cli("-C", tmp_path, "forecast", "--horizon", "6", "--scenarios", "200", "--seed", "4", model.path, nino)
    table = pd.read_csv(tmp_path / "pronostico.xlt", sep="\t", dtype={"serie": str})
    ds = model.forecast(nino, horizon=6, scenarios=200, seed=4, directory=tmp_path / "py")
    assert (tmp_path / "py" / "pronostico.xlt").read_bytes() == (tmp_path / "pronostico.xlt").read_bytes()
    pd.testing.assert_frame_equal(ds.attrs["table"], table)
    ahead = table[table.paso == 3].iloc[0]
    assert ds["mean"].sel(step=3, series="Nino34").item() == ahead.media
    assert ds["quantiles"].sel(step=3, series="Nino34", quantile=0.5).item() == ahead.q50
    assert ds["quantiles"].sel(step=6).values.ravel().tolist() == sorted(ds["quantiles"].sel(step=6).values.ravel())


def test_validate_and_select_order_hold_the_written_tables(tmp_path, cli, co2):
    model = tamboril.identify(co2)
    out = cli("-C", tmp_path, "validate", "--cycles", "20", "--seed", "3", co2, model.path).stdout.decode()
    stats, corr, summary = tamboril.validate(co2, model, cycles=20, seed=3)
    assert summary == out
    cli_stats, cli_corr = tamboril._read_tables(tmp_path / "validacion.xlt")
    pd.testing.assert_frame_equal(stats, cli_stats)
    pd.testing.assert_frame_equal(corr, cli_corr)
    assert len(stats) == 2 * 52 and len(corr) == 52
    table = cli("-C", tmp_path, "select-order", "--max-order", "3", co2).stdout.decode()
    orders = tamboril.select_order(co2, max_order=3)
    assert orders.attrs["table"] == table
    assert list(orders.index) == [1, 2, 3]
    best = orders["aic"].idxmin()
    assert orders.attrs["best_aic"] == best


def test_series_and_pandas(tmp_path, cli, co2):
    s = tamboril.read_series(co2)
    assert s.values.shape == (2284, 2) and s.points_per_cycle == 52 and s.hours == 168
    assert np.isnan(s.values).any()            # the file's -1111 are gaps
    cli("-C", tmp_path, "export-csv", "-o", "co2.csv", co2)
    csv = pd.read_csv(tmp_path / "co2.csv", index_col=0)
    assert list(pd.to_datetime(csv.index)) == list(pd.DatetimeIndex(s.dates))
    np.testing.assert_array_equal(csv.to_numpy(), s.values)
    # Round trip: DataFrame -> series file is import-csv of the same table.
    cli("-C", tmp_path, "import-csv", "-o", "back.txt", tmp_path / "co2.csv")
    tamboril.from_pandas(s.to_pandas()).write(tmp_path / "py.txt")
    assert (tmp_path / "py.txt").read_bytes() == (tmp_path / "back.txt").read_bytes()
    s.write(tmp_path / "same.txt")
    cli("-C", tmp_path, "load", tmp_path / "same.txt")
    assert tamboril.read_series(tmp_path / "same.txt").values.tobytes() == s.values.tobytes()
    # A DataFrame with its dates in a column and a missing row.
    df = s.to_pandas().iloc[:60].reset_index()
    df = df.drop(index=10)
    t = tamboril.from_pandas(df)
    assert len(t) == 60 and np.isnan(t.values[10]).all()


@pytest.mark.parametrize("call,error,text", [
    (lambda: tamboril.read_series("/nonexistent/x.txt"), OSError, "No puedo abrir el archivo"),
    (lambda: tamboril.load_model("/nonexistent/m.txt"), ValueError, "NO Encuentro el archivo:/nonexistent/m.txt"),
    (lambda: tamboril.identify("/nonexistent/x.txt"), OSError, "x.txt"),
    (lambda: tamboril.identify(pathlib.Path(__file__).parents[2] / "examples/nino_mensual.txt", order=0),
     ValueError, "order: option --order"),
    (lambda: tamboril.identify(pathlib.Path(__file__).parents[2] / "examples/nino_mensual.txt", order="x"),
     ValueError, "order:"),
    (lambda: tamboril.identify(pathlib.Path(__file__).parents[2] / "examples/nino_mensual.txt", b_method=7),
     ValueError, "b_method:"),
    (lambda: tamboril.identify(42), ValueError, "series:"),
    (lambda: tamboril.from_pandas(pd.DataFrame({"a": [1.0, 2.0]}, index=pd.to_datetime(["2000-01-01", "2000-01-05"]))
                                  .iloc[[0, 1, 1]]), ValueError, "CSV"),
])
def test_errors_carry_the_programs_messages(call, error, text):
    with pytest.raises(error, match=text):
        call()


def test_bad_arguments_name_themselves(nino):
    model = tamboril.identify(nino)
    for kwargs, name in (({"cycles": 0}, "cycles"), ({"seed": 1.5}, "seed"), ({"start_season": 0}, "start_season")):
        with pytest.raises(ValueError, match=name):
            model.synthesize(**kwargs)
    with pytest.raises(ValueError, match="estaci"):
        model.synthesize(start_season=13)
    with pytest.raises(ValueError, match="n:"):
        model.scenarios(0)
    with pytest.raises(ValueError, match="horizon"):
        model.forecast(nino, horizon=0)


def test_the_core_runs_without_the_lock(co2):
    """Two identifications on two Python threads overlap in time: the
    interpreter's lock is free while the core computes."""
    import threading
    import time
    s = tamboril.read_series(co2)
    spans = []

    def work():
        t0 = time.monotonic()
        tamboril.identify(s, threads=1)
        spans.append((t0, time.monotonic()))
    threads = [threading.Thread(target=work) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    (a0, a1), (b0, b1) = sorted(spans)
    assert b0 < a1


def test_the_programs_warnings_are_python_warnings(nino):
    with pytest.warns(UserWarning, match="cubre m\u00e1s de un cuarto del ciclo"):
        tamboril.identify(nino, overlapping=3)
