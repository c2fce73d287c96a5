"""Type checkers see the module through its stubs: stubtest holds the stubs
to the module as built, and mypy --strict checks code that uses them."""

import subprocess
import sys

import pytest

USER_SCRIPT = """\
import os
import pathlib
from typing import Any

import kirv_native


def settings(path: pathlib.Path) -> dict[str, Any]:
    doc = kirv_native.load_active(path, base_path=path.parent)
    doc.update(kirv_native.parse_active("!active\\nhome:env HOME\\n", env=os.environ))
    return doc


def records(path: str) -> list[int]:
    ids: list[int] = []
    for record in kirv_native.kirvl_stream_file_records(path):
        value = record.get("id")
        if isinstance(value, int):
            ids.append(value)
    return ids


def binary(text: str) -> bytes:
    data: bytes = kirv_native.compile(text, resolved=True)
    assert kirv_native.decompile(data)
    return data


changes = kirv_native.diff({"a": 1}, {"a": 2})["changed"]
version: str = kirv_native.__version__
"""

# Each line misuses the module; were the module Any to mypy, none would be reported.
MISUSES = {
    "count: int = kirv_native.parse('')": "Incompatible types in assignment",
    "kirv_native.compile(b'x')": 'Argument 1 to "compile" has incompatible type "bytes"',
    "kirv_native.parse_active('', env={'A': 1})": 'Dict entry 0 has incompatible type "str": "int"; expected "str": "str"',
    "kirv_native.kirvl_parse('').nope": '"KirvlDocument" has no attribute "nope"',
}


def mypy(*args, cwd):
    return subprocess.run([sys.executable, "-m", "mypy", "--no-incremental", *args], capture_output=True, text=True, cwd=cwd)


def test_stubs_match_the_module():
    result = subprocess.run([sys.executable, "-m", "mypy.stubtest", "kirv_native"], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def test_typed_user_code_passes_mypy_strict(tmp_path):
    (tmp_path / "user.py").write_text(USER_SCRIPT)
    result = mypy("--strict", "user.py", cwd=tmp_path)
    assert result.returncode == 0, result.stdout


@pytest.mark.parametrize("line, error", MISUSES.items())
def test_mypy_reports_misuse(tmp_path, line, error):
    (tmp_path / "misuse.py").write_text(f"import kirv_native\n{line}\n")
    result = mypy("--strict", "misuse.py", cwd=tmp_path)
    assert result.returncode == 1
    assert error in result.stdout


def test_the_command_line_passes_mypy_strict(tmp_path):
    result = mypy("--strict", "-p", "kirv.cli", cwd=tmp_path)
    assert result.returncode == 0, result.stdout
