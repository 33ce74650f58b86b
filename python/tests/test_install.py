"""After cmake --install into a prefix, the package imports from the
prefix's Python path and runs there, away from the build tree."""

import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig

import pytest

import tamboril


def test_installed_package_imports_from_the_prefix(tmp_path):
    build = pathlib.Path(tamboril.__file__).resolve().parents[2]
    cmake = shutil.which("cmake")
    if cmake is None or not (build / "CMakeCache.txt").exists():
        pytest.skip("no cmake or no build tree beside the package")
    prefix = tmp_path / "prefix"
    r = subprocess.run([cmake, "--install", str(build), "--prefix", str(prefix)], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr
    site = os.path.relpath(sysconfig.get_path("platlib", "posix_prefix", vars={"platbase": "/P", "base": "/P"}), "/P")
    code = ("import tamboril, sys; s = tamboril.read_series(sys.argv[1]); "
            "print(tamboril.__file__); print(tamboril.identify(s).order)")
    env = dict(os.environ, PYTHONPATH=str(prefix / site))
    r = subprocess.run([sys.executable, "-W", "ignore", "-c", code, str(prefix / "share/tamboril/examples/nino_mensual.txt")],
                       capture_output=True, text=True, env=env, cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    where, order = r.stdout.split()
    assert pathlib.Path(where).is_relative_to(prefix) and order == "1"
