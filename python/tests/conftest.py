"""Shared fixtures: the examples, the command line of the same build, and
a runner of it."""

import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"


def _cli():
    given = os.environ.get("TAMBORIL_CLI")
    if given:
        return given
    import tamboril
    # build/python/tamboril -> build/cli/tamboril-cli
    return str(pathlib.Path(tamboril.__file__).resolve().parents[2] / "cli" / "tamboril-cli")


@pytest.fixture(scope="session")
def cli():
    """Runs tamboril-cli with the arguments; fails on a non-zero exit."""
    exe = _cli()
    if not os.path.exists(exe):
        pytest.skip(f"no command line at {exe} (set TAMBORIL_CLI)")

    def run(*args, cwd=None):
        if args and args[0] == "-C":
            pathlib.Path(args[1]).mkdir(parents=True, exist_ok=True)
        r = subprocess.run([exe, *map(str, args)], cwd=cwd, capture_output=True)
        assert r.returncode == 0, r.stderr.decode(errors="replace")
        return r
    return run


@pytest.fixture(scope="session")
def nino():
    return EXAMPLES / "nino_mensual.txt"


@pytest.fixture(scope="session")
def co2():
    return EXAMPLES / "co2_semanal.txt"


def same_files(a, b):
    """The names and bytes of the files of two folders."""
    def files(d):
        return {p.name: p.read_bytes() for p in pathlib.Path(d).iterdir() if p.is_file()}
    fa, fb = files(a), files(b)
    assert sorted(fa) == sorted(fb)
    for name in fa:
        assert fa[name] == fb[name], name
