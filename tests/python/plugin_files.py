"""Plug-in modules built from .wat sources, and package trees to put them
in."""

import functools
import pathlib
import subprocess

ROOT = pathlib.Path(__file__).resolve().parents[2]


@functools.cache
def wasm(name):
    """The bytes of tests/fixtures/plugins/<name>.wat, or of a .wat path
    relative to the repository."""
    source = ROOT / (name if name.endswith(".wat") else f"tests/fixtures/plugins/{name}.wat")
    return subprocess.run(["wat2wasm", str(source), "--output=-"], check=True, capture_output=True).stdout


def write(path, content):
    path.parent.mkdir(parents=True, exist_ok=True)
    if isinstance(content, bytes):
        path.write_bytes(content)
    else:
        path.write_text(content, encoding="utf-8")
    return path


def package(packages, name, files):
    """A package directory under packages with the given {relative path:
    content} files."""
    directory = packages / name
    directory.mkdir(parents=True, exist_ok=True)
    for relative, content in files.items():
        write(directory / relative, content)
    return directory
