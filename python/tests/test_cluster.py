"""A scenario set computed chunk by chunk on a cluster of 3 worker
processes is the command line's set, byte for byte once formatted as the
series files format it."""


import numpy as np
import pytest

import tamboril

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None)
    c = distributed.Client(cluster)
    yield c
    c.close()
    cluster.close()


def test_a_set_on_three_workers_is_the_command_lines(tmp_path, cli, co2, client):
    model = tamboril.identify(co2)
    cli("-C", tmp_path, "synthesize", "--scenarios", "7", "--first", "3", "--cycles", "2", "--seed", "11",
        "-o", "set", model.path)
    lazy = model.scenarios(7, cycles=2, seed=11, first=3, chunk=2)
    assert lazy.chunks[0] == (2, 2, 2, 1)
    # Each chunk is drawn by a worker: the model travels as its file's bytes.
    futures = client.compute(lazy.data.to_delayed().ravel().tolist())
    blocks = client.gather(futures)
    workers = {w for where in client.who_has(futures).values() for w in where}
    assert len(workers) >= 2
    values = np.concatenate(blocks, axis=0)
    for b, k in enumerate(range(3, 10)):
        one = tamboril.read_series(tmp_path / "set" / f"escenario_{k:04d}.txt")
        # Written back through the series file writer, the worker's scenario
        # is the command line's file.
        df = lazy.sel(scenario=k).to_pandas()
        df[:] = values[b]
        tamboril.from_pandas(df, points_per_cycle=52).write(tmp_path / "back.txt")
        assert np.array_equal(values[b], one.values)
        back = (tmp_path / "back.txt").read_bytes().split(b"\r\n")
        cli_file = (tmp_path / "set" / f"escenario_{k:04d}.txt").read_bytes().split(b"\r\n")
        assert back == cli_file


def test_a_set_written_in_parallel_to_netcdf_and_zarr(tmp_path, co2, client):
    import xarray as xr
    model = tamboril.identify(co2)
    lazy = model.scenarios(6, cycles=1, seed=2, chunk=2)
    path = tamboril.write_netcdf(lazy, tmp_path / "set.nc")
    lazy.to_dataset().to_zarr(tmp_path / "set.zarr")
    whole = model.scenarios(6, cycles=1, seed=2)
    with xr.open_dataset(path) as nc:
        assert nc["escenarios"].dims == ("scenario", "time", "series")
        assert np.array_equal(nc["escenarios"].values, whole.values)
        assert np.array_equal(nc["time"].values, whole["time"].values)
        assert nc["escenarios"].encoding["zlib"]
        assert nc["escenarios"].encoding["chunksizes"][0] == 2
    with xr.open_zarr(tmp_path / "set.zarr") as z:
        assert np.array_equal(z["escenarios"].values, whole.values)
