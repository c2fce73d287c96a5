"""A source build on a machine that has not run the setup script stops at
configure time with one message naming the command to run."""

import pathlib
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
CMAKE = pathlib.Path(sys.executable).with_name("cmake")


def test_configure_without_wabt_names_the_setup_script(tmp_path):
    # The project's build files without .deps/: a fresh clone before setup.
    source = tmp_path / "clone"
    source.mkdir()
    for name in ("CMakeLists.txt", "pyproject.toml"):
        shutil.copy(ROOT / name, source / name)
    result = subprocess.run(
        [str(CMAKE), "-S", str(source), "-B", str(tmp_path / "build"), "-DKIRV_BUILD_MODULE=OFF"],
        capture_output=True,
        text=True,
    )
    assert result.returncode != 0
    errors = [line for line in result.stderr.splitlines() if line.startswith("CMake Error")]
    assert len(errors) == 1, result.stderr
    message = " ".join(result.stderr.split())
    assert "Build dependencies are missing (WABT_LIBRARY): run `bash scripts/setup.sh` first" in message
