"""The built wheel, installed into a fresh virtual environment, works on a
machine without RE2, libdeflate or wabt: their system copies are hidden in a
private mount namespace while the module runs every subsystem once.

`make test` builds the wheel first and names it in KIRV_WHEEL."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import venv

import pytest

import plugin_files

WHEEL = os.environ.get("KIRV_WHEEL", "")
# The libraries the module links; ctypes must fail to load them once hidden.
HIDDEN_NAMES = ("libre2.so.9", "libdeflate.so.0")
HIDDEN_PREFIXES = ("libre2.so", "libdeflate.so", "libwabt.so")

pytestmark = [
    pytest.mark.skipif(not WHEEL, reason="run by `make test`, which builds the wheel and sets KIRV_WHEEL"),
    pytest.mark.skipif(os.geteuid() != 0 or shutil.which("unshare") is None, reason="hiding libraries needs root and unshare"),
]

EXERCISE = r'''
import ctypes, pathlib, sys

for name in sys.argv[2:]:
    try:
        ctypes.CDLL(name)
    except OSError:
        continue
    raise SystemExit(f"{name} is still loadable: nothing was hidden")

import kirv_native

assert pathlib.Path(kirv_native.__file__).is_relative_to(sys.prefix), kirv_native.__file__
work = pathlib.Path(sys.argv[1])

assert kirv_native.parse("server\n  port 80\n") == {"server": {"port": 80}}
resolved = kirv_native.parse_active("!active\ncode[pattern:^[A-Z]{3}$] abcd\nok[pattern:^[a-z]+$] abc\n")
assert resolved == {"code": "CONSTRAINT_ERR: 'code' does not match pattern /^[A-Z]{3}$/", "ok": "abc"}, resolved
data = kirv_native.compile("name app\nport 8080\n")
assert kirv_native.is_kirvb(data) and kirv_native.decompile(data) == "name app\nport 8080\n"
plugged = kirv_native.load_active(work / "greeting.kirv")
assert plugged == {"title": "KIRV PLUG-INS"}, plugged
records = kirv_native.kirvl_parse("!kirvl 1\n!fields id(int); name\n1; Ann\n2; Bob\n").records
assert records == [{"id": 1, "name": "Ann"}, {"id": 2, "name": "Bob"}], records
assert kirv_native.kirvl_parse(kirv_native.kirvl_write(records)).records == records
assert kirv_native.format("b 2\nA\n      y 1\n") == "A\n  y 1\n\nb 2\n"
print("exercised", kirv_native.__version__)
'''


@pytest.fixture(scope="module")
def wheel_env(tmp_path_factory):
    """A fresh venv with only the wheel installed, and a plug-in package to load."""
    root = tmp_path_factory.mktemp("wheel")
    prefix = root / "venv"
    venv.EnvBuilder(with_pip=False).create(prefix)
    python = prefix / "bin" / "python"
    subprocess.run(
        [sys.executable, "-m", "pip", "--python", str(python), "install", "-q", "--disable-pip-version-check",
         "--no-deps", "--no-index", WHEEL],
        check=True,
    )
    work = root / "work"
    plugin_files.package(
        work / "kirv_packages",
        "@demo/upper",
        {"kirv-pkg.kirv": "type markers\n", "src/main.wasm": plugin_files.wasm("examples/plugins/upper.wat")},
    )
    plugin_files.write(work / "greeting.kirv", "!active\n!use @demo/upper\ntitle:upper kirv plug-ins\n")
    return prefix, work


def system_copies():
    """The files behind the dynamic linker's entries for the hidden libraries."""
    listing = subprocess.run(["ldconfig", "-p"], check=True, capture_output=True, text=True).stdout
    paths = set()
    for line in listing.splitlines():
        name, _, path = line.strip().partition(" => ")
        if name.startswith(HIDDEN_PREFIXES) and path:
            paths.add(os.path.realpath(path))
    return sorted(paths)


def run_hidden(command, **kwargs):
    """Runs `command` where every system copy of the libraries reads as an empty file."""
    mount_all = 'while [ "$1" != -- ]; do mount --bind /dev/null "$1" || exit 97; shift; done; shift; exec "$@"'
    return subprocess.run(
        ["unshare", "--mount", "--propagation", "private", "sh", "-c", mount_all, "sh", *system_copies(), "--", *command],
        capture_output=True, text=True, **kwargs,
    )


def test_the_libraries_to_hide_are_on_this_machine():
    # Otherwise the run below would prove nothing about bundling.
    assert any("libre2" in path for path in system_copies())
    assert any("libdeflate" in path for path in system_copies())


def test_wheel_runs_every_subsystem_without_system_libraries(wheel_env):
    prefix, work = wheel_env
    result = run_hidden([str(prefix / "bin" / "python"), "-I", "-c", EXERCISE, str(work), *HIDDEN_NAMES], cwd=work)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("exercised ")


@pytest.mark.parametrize("launcher", [["bin/kirv"], ["bin/python", "-I", "-m", "kirv"]])
def test_wheel_command_line_runs_without_system_libraries(wheel_env, launcher):
    prefix, work = wheel_env
    (work / "doc.kirv").write_text("!active\nb:calc 1 + 2\na x\n")
    command = [str(prefix / launcher[0]), *launcher[1:]]
    result = run_hidden([*command, "json", "--active", "doc.kirv"], cwd=work)
    assert (result.returncode, result.stdout, result.stderr) == (0, '{"a":"x","b":3}\n', "")


def test_type_checkers_find_the_wheels_stubs(wheel_env, tmp_path):
    prefix, _ = wheel_env
    script = tmp_path / "user.py"
    script.write_text("import kirv_native\nreveal_type(kirv_native.parse(''))\n")
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--no-incremental", "--python-executable", str(prefix / "bin" / "python"), str(script)],
        capture_output=True, text=True, cwd=tmp_path,
    )
    # Older mypy versions spell the builtins' module.
    assert re.search(r'Revealed type is "(builtins\.)?dict\[(builtins\.)?str, Any\]"', result.stdout), result.stdout


def test_auditwheel_confirms_the_manylinux_tag():
    result = subprocess.run(
        [str(pathlib.Path(sys.executable).with_name("auditwheel")), "show", WHEEL], capture_output=True, text=True
    )
    assert result.returncode == 0, result.stderr
    tag = re.search(r'consistent\s+with\s+the\s+following\s+platform\s+tag:\s+"(manylinux_\d+_\d+_x86_64)"', result.stdout)
    assert tag is not None, result.stdout
    assert os.path.basename(WHEEL).endswith(f"-{tag.group(1)}.whl")
