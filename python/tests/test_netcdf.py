"""CF netCDF files in (import-netcdf) and scenario sets out (synthesize
--netcdf), checked against xarray's reading of the same files."""


import numpy as np
import pandas as pd
import pytest

import tamboril

netCDF4 = pytest.importorskip("netCDF4")
xr = pytest.importorskip("xarray")

LAT = np.array([-10.0, 0.0, 10.0, 20.0])
LON = np.array([350.0, 0.0, 10.0])


def write_cf(path, times, units, calendar, variables, fill=None):
    """A CF file: time x lat x lon variables with the given time axis."""
    with netCDF4.Dataset(path, "w") as nc:
        nc.createDimension("time", len(times))
        nc.createDimension("lat", len(LAT))
        nc.createDimension("lon", len(LON))
        t = nc.createVariable("time", "f8", ("time",))
        t.units, t.calendar = units, calendar
        t[:] = times
        nc.createVariable("lat", "f8", ("lat",)).units = "degrees_north"
        nc["lat"][:] = LAT
        nc.createVariable("lon", "f8", ("lon",)).units = "degrees_east"
        nc["lon"][:] = LON
        for name, values in variables.items():
            v = nc.createVariable(name, "f4", ("time", "lat", "lon"), fill_value=fill)
            v[:] = values


def field(n, seed):
    rng = np.random.default_rng(seed)
    return (rng.normal(size=(n, len(LAT), len(LON))) * 3 + 20).astype("f4")


@pytest.mark.parametrize("units,calendar,times,ppc,hours", [
    ("days since 1990-01-01", "standard", np.arange(0, 20) * 1.0, 365, 24),
    ("hours since 2001-03-01 00:00:00", "noleap", np.arange(0, 30) * 6.0, 1460, 6),
    ("days since 2000-01-01", "360_day", np.arange(0, 24) * 30.0 + 14.5, 12, 730),
    ("days since 1950-01-01", "standard", (pd.date_range("1950-01-16", periods=36, freq="MS")
                                           - pd.Timestamp("1950-01-01")).days + 15.0, 12, 730),
    ("days since 1979-01-01", "365_day", np.arange(0, 10) * 365.0, 1, 8760),
])
def test_nearest_point_is_what_xarray_reads(tmp_path, cli, units, calendar, times, ppc, hours):
    data = field(len(times), 1)
    write_cf(tmp_path / "f.nc", times, units, calendar, {"t2m": data, "tp": data * 2})
    s = tamboril.import_netcdf(tmp_path / "f.nc", ["t2m", "tp"], point=[(9.0, 359.0), (-8.0, 11.0)])
    assert s.names == ["t2m_10_0", "t2m_-10_10", "tp_10_0", "tp_-10_10"]
    assert (s.points_per_cycle, s.hours) == (ppc, hours)
    with xr.open_dataset(tmp_path / "f.nc", decode_times=False) as ds:
        expected = [ds["t2m"].sel(lat=10, lon=0), ds["t2m"].sel(lat=-10, lon=10),
                    ds["tp"].sel(lat=10, lon=0), ds["tp"].sel(lat=-10, lon=10)]
        # The series file keeps 15 significant digits.
        np.testing.assert_allclose(s.values, np.stack([e.values.astype(float) for e in expected], axis=1),
                                   rtol=1e-14)
    # The command line writes the same file.
    cli("-C", tmp_path, "import-netcdf", "--var", "t2m,tp", "--point", "9,359;-8,11", "-o", "cli.txt",
        tmp_path / "f.nc")
    s.write(tmp_path / "py.txt")
    assert (tmp_path / "cli.txt").read_bytes() == (tmp_path / "py.txt").read_bytes()


def test_dates_follow_the_calendar(tmp_path):
    write_cf(tmp_path / "d.nc", np.arange(0, 3) * 1.0, "days since 2001-02-27 12:00", "360_day", {"x": field(3, 2)})
    s = tamboril.import_netcdf(tmp_path / "d.nc", "x", point=(0, 0))
    # 360_day: 2001-02-27, 28, 29 at noon; stored from the first, 24 hours apart.
    assert list(s._core.start_date) == [2001, 2, 27, 12, 0, 0] and s.hours == 24 and s.points_per_cycle == 360
    write_cf(tmp_path / "m.nc", [15.0, 45.0, 74.0], "days since 2000-01-01", "gregorian", {"x": field(3, 2)})
    m = tamboril.import_netcdf(tmp_path / "m.nc", "x", point=(0, 0))
    assert list(m.dates) == list(pd.to_datetime(["2000-01-01", "2000-02-01", "2000-03-01"]).to_numpy("datetime64[s]"))


def test_box_mean_and_missing_values(tmp_path):
    data = field(8, 3)
    data[2, 1, 1] = -999.0            # one missing value inside the box
    data[5, 0:3, :] = -999.0          # a step with every point of the box missing
    times = np.array([0, 1, 2, 3, 4, 5, 7, 8]) * 24.0   # day 6 is absent: a gap row
    write_cf(tmp_path / "b.nc", times, "hours since 2010-01-01", "standard", {"sst": data}, fill=-999.0)
    s = tamboril.import_netcdf(tmp_path / "b.nc", "sst", box=(-10, 10, 355, 10))
    assert len(s) == 9 and s.names == ["sst"]
    with xr.open_dataset(tmp_path / "b.nc") as ds:
        sub = ds["sst"].sel(lat=slice(-10, 10)).sel(lon=[0.0, 10.0]).astype(float)
        w = np.cos(np.deg2rad(sub["lat"]))
        mean = sub.weighted(w).mean(("lat", "lon")).values
    got = np.delete(s.values[:, 0], 6)
    np.testing.assert_allclose(got, mean, rtol=1e-13)
    assert np.isnan(s.values[5, 0]) and np.isnan(s.values[6, 0])


@pytest.mark.parametrize("make,text", [
    (lambda p: write_cf(p, [0.0, 1.0], "days since 2000-01-01", "julian", {"x": field(2, 0)}), "calendario"),
    (lambda p: write_cf(p, [0.0, 1.0], "days after 2000-01-01", "standard", {"x": field(2, 0)}), "unidades"),
    (lambda p: write_cf(p, [0.0, 1.0], "days since 2000-01-01", "standard", {"x": field(2, 0)}), "no hay variable y"),
])
def test_bad_files_are_reported(tmp_path, make, text):
    make(tmp_path / "bad.nc")
    with pytest.raises(ValueError, match=text):
        tamboril.import_netcdf(tmp_path / "bad.nc", "y" if "variable" in text else "x", point=(0, 0))


def test_scenario_file_is_the_scenarios(tmp_path, cli, nino):
    model = tamboril.identify(nino)
    cli("-C", tmp_path, "synthesize", "--scenarios", "4", "--first", "2", "--cycles", "3", "--seed", "8",
        "--netcdf", "set.nc", model.path)
    path = model.scenarios_to_netcdf(tmp_path / "py.nc", 4, cycles=3, seed=8, first=2)
    sets = model.scenarios(4, cycles=3, seed=8, first=2)
    for f in (tmp_path / "set.nc", path):
        with xr.open_dataset(f) as ds:
            v = ds["escenarios"]
            assert v.dims == ("scenario", "time", "series")
            assert list(ds["scenario"].values) == [2, 3, 4, 5]
            assert list(ds["series"].values) == ["Nino34"]
            np.testing.assert_array_equal(v.values, sets.values)
            np.testing.assert_array_equal(ds["time"].values, sets["time"].values)
            assert v.encoding["zlib"] and v.encoding["chunksizes"] == (1, 36, 1)
