"""The `kirv` command line: its commands, exit statuses and messages."""

import importlib.metadata
import json
import os
import pathlib
import stat
import subprocess
import sys

import pytest

import kirv_native
from cli_run import kirv, one_line_error

UNFORMATTED = "b 2\n# note\nA\n      y 1\n      x 0\n!lock\n"
FORMATTED = "!lock\n\nA\n  x 0\n  y 1\n\nb 2\n"

COMMANDS = [
    [],
    ["fmt"],
    ["json"],
    ["from-json"],
    ["check"],
    ["diff"],
    ["compile"],
    ["decompile"],
    ["kirvl"],
    ["kirvl", "to-ndjson"],
    ["kirvl", "from-ndjson"],
    ["kirvl", "check"],
]


@pytest.mark.parametrize("command", COMMANDS, ids=lambda c: " ".join(c) or "kirv")
def test_help_on_every_command(command):
    result = kirv(*command, "--help")
    assert result.returncode == 0
    assert result.stdout.startswith(f"usage: {' '.join(['kirv', *command])}")


def test_version_is_the_distributions():
    result = kirv("--version")
    assert result.returncode == 0
    assert result.stdout == f"kirv {importlib.metadata.version('kirv-native')}\n"


def test_console_script_is_installed():
    script = pathlib.Path(sys.executable).with_name("kirv")
    assert script.exists()


@pytest.mark.parametrize(
    "args, message",
    [
        ([], "kirv: error: the following arguments are required: COMMAND (see 'kirv --help')"),
        (["frobnicate"], "kirv: error: argument COMMAND: invalid choice: 'frobnicate'"),
        (["fmt"], "kirv fmt: error: the following arguments are required: FILE (see 'kirv fmt --help')"),
        (["fmt", "--check", "--diff", "x"], "kirv fmt: error: argument --diff: not allowed with argument --check"),
        (["json", "--active", "--env", "NOEQUALS", "-"], "kirv json: --env: expected KEY=VALUE, got 'NOEQUALS'"),
        (["json", "--env", "A=1", "-"], "kirv json: --env, --env-file and --base apply only with --active"),
        (["diff", "-", "-"], "kirv diff: only one of A and B can be stdin"),
        (["kirvl"], "kirv kirvl: error: the following arguments are required: ACTION (see 'kirv kirvl --help')"),
    ],
)
def test_usage_errors_are_one_line_with_status_2(args, message):
    result = kirv(*args, input="")
    assert result.returncode == 2
    assert one_line_error(result).startswith(message)


@pytest.mark.parametrize(
    "args",
    [
        ["fmt", "{missing}"],
        ["fmt", "--check", "{missing}"],
        ["json", "{missing}"],
        ["json", "--active", "--env-file", "{missing}", "-"],
        ["from-json", "{missing}"],
        ["check", "{missing}"],
        ["diff", "{missing}", "-"],
        ["compile", "-o", "out.kirvb", "{missing}"],
        ["decompile", "{missing}"],
        ["kirvl", "to-ndjson", "{missing}"],
        ["kirvl", "from-ndjson", "{missing}"],
        ["kirvl", "check", "{missing}"],
    ],
)
def test_unreadable_input_is_one_line_with_status_2(tmp_path, args):
    missing = tmp_path / "missing.kirv"
    result = kirv(*(a.format(missing=missing) for a in args), input="", cwd=tmp_path)
    assert result.returncode == 2
    # The module's own errors add "(os error 2)" to the system's text.
    assert f"{missing}: No such file or directory" in one_line_error(result)


def test_text_that_is_not_utf8_is_an_input_error(tmp_path):
    path = tmp_path / "latin1.kirv"
    path.write_bytes(b"k caf\xe9\n")
    result = kirv("json", path)
    assert result.returncode == 2
    assert one_line_error(result) == f"kirv json: {path}: not valid UTF-8 (byte 5)"


# --- fmt ---------------------------------------------------------------------


def test_fmt_rewrites_changed_files_in_place_keeping_their_mode(tmp_path):
    changed, clean = tmp_path / "changed.kirv", tmp_path / "clean.kirv"
    changed.write_text(UNFORMATTED)
    clean.write_text(FORMATTED)
    changed.chmod(0o640)
    clean_inode = clean.stat().st_ino
    result = kirv("fmt", changed, clean)
    assert (result.returncode, result.stdout, result.stderr) == (0, "", f"reformatted {changed}\n")
    assert changed.read_text() == FORMATTED
    assert stat.S_IMODE(changed.stat().st_mode) == 0o640
    # An unchanged file is not rewritten at all, and no temporary file is left.
    assert clean.stat().st_ino == clean_inode
    assert sorted(p.name for p in tmp_path.iterdir()) == ["changed.kirv", "clean.kirv"]


def test_fmt_replaces_the_file_rather_than_writing_into_it(tmp_path):
    # A reader holding the old file keeps its whole old text.
    path = tmp_path / "a.kirv"
    path.write_text(UNFORMATTED)
    with open(path) as held:
        assert kirv("fmt", path).returncode == 0
        assert held.read() == UNFORMATTED
    assert path.read_text() == FORMATTED


def test_fmt_check_lists_the_files_that_would_change(tmp_path):
    changed, clean = tmp_path / "changed.kirv", tmp_path / "clean.kirv"
    changed.write_text(UNFORMATTED)
    clean.write_text(FORMATTED)
    result = kirv("fmt", "--check", changed, clean)
    assert (result.returncode, result.stderr) == (1, f"would reformat {changed}\n")
    assert changed.read_text() == UNFORMATTED
    assert kirv("fmt", "--check", clean).returncode == 0


def test_fmt_diff_shows_the_change_without_making_it(tmp_path):
    path = tmp_path / "a.kirv"
    path.write_text("b 1\na 2\n")
    result = kirv("fmt", "--diff", path)
    assert result.returncode == 1
    assert result.stdout == f"--- {path}\n+++ {path} (formatted)\n@@ -1,2 +1,2 @@\n+a 2\n b 1\n-a 2\n"
    assert path.read_text() == "b 1\na 2\n"


def test_fmt_of_stdin_writes_stdout():
    result = kirv("fmt", "-", input=UNFORMATTED)
    assert (result.returncode, result.stdout) == (0, FORMATTED)


# --- json and from-json --------------------------------------------------------


def test_json_is_the_canonical_json_of_the_document():
    text = "b 1\na\n  x 2.5\n"
    result = kirv("json", "-", input=text)
    assert (result.returncode, result.stdout) == (0, kirv_native.parse_to_json(text) + "\n")


def test_json_without_active_does_not_resolve():
    result = kirv("json", "-", input="!active\nx:calc 1 + 1\n")
    assert result.stdout == '{"x":"1 + 1"}\n'


def test_json_active_reads_env_options_over_the_process_environment(tmp_path):
    (tmp_path / "vars.env").write_text("# settings\nPORT=1\n\nHOST=file\n")
    doc = "!active\nport(int):env PORT\nhost:env HOST\nhome:env KIRV_CLI_TEST_HOME\n"
    env_before = os.environ.get("KIRV_CLI_TEST_HOME")
    os.environ["KIRV_CLI_TEST_HOME"] = "from-process"
    try:
        result = kirv("json", "--active", "--env-file", tmp_path / "vars.env", "--env", "HOST=option", "-", input=doc)
    finally:
        if env_before is None:
            del os.environ["KIRV_CLI_TEST_HOME"]
        else:
            os.environ["KIRV_CLI_TEST_HOME"] = env_before
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout) == {"port": 1, "host": "option", "home": "from-process"}


def test_json_active_reads_includes_beside_the_document_unless_told(tmp_path):
    config = tmp_path / "config"
    config.mkdir()
    (config / "db.kirv").write_text("host beside\n")
    (config / "app.kirv").write_text("!active\ndb:include db.kirv\n")
    other = tmp_path / "other"
    other.mkdir()
    (other / "db.kirv").write_text("host other\n")
    beside = kirv("json", "--active", "config/app.kirv", cwd=tmp_path)
    assert beside.stdout == '{"db":{"host":"beside"}}\n'
    told = kirv("json", "--active", "--base", other, "config/app.kirv", cwd=tmp_path)
    assert told.stdout == '{"db":{"host":"other"}}\n'


def test_json_writes_the_output_file(tmp_path):
    result = kirv("json", "-o", tmp_path / "out.json", "-", input="a 1\n")
    assert (result.returncode, result.stdout) == (0, "")
    assert (tmp_path / "out.json").read_text() == '{"a":1}\n'


def test_from_json_converts_and_reports_invalid_json():
    good = kirv("from-json", "-", input='{"name": "kirv", "tags": ["a", "b"]}')
    assert (good.returncode, good.stdout) == (0, "name kirv\ntags\n  - a\n  - b\n")
    bad = kirv("from-json", "-", input="[1,]")
    assert bad.returncode == 1
    assert one_line_error(bad) == "kirv from-json: <stdin>: trailing comma at line 1 column 4"


# --- check ---------------------------------------------------------------------


@pytest.mark.parametrize(
    "text, expected",
    [
        ("a 1\nb\n  c x\n", []),
        ("!active\nport(int)[min:1] 0\n", ["2: port: CONSTRAINT_ERR: 'port' value 0 is below min 1"]),
        (
            "!active\n# comment\nserver\n  host x\n  limits\n    max(int)[max:3] 5\n",
            ["6: server.limits.max: CONSTRAINT_ERR: 'max' value 5 exceeds max 3"],
        ),
        (
            "!active\nmotd |\n  total 1\nx:calc 1/0\n",
            ["4: x: CALC_ERR: KIRV :calc — division by zero"],
        ),
        (
            "!active\ncfg:include /etc/passwd\ncode[pattern:^[A-Z]+$] abc\n",
            [
                "2: cfg: INCLUDE_ERR: SECURITY: rooted paths are not allowed: '/etc/passwd'",
                "3: code: CONSTRAINT_ERR: 'code' does not match pattern /^[A-Z]+$/",
            ],
        ),
        # The last of two lines with one key is the one that counts.
        ("!active\nx:calc 2 + 1\nx:calc 1/0\n", ["3: x: CALC_ERR: KIRV :calc — division by zero"]),
    ],
)
def test_check_reports_every_problem_at_its_line(tmp_path, text, expected):
    path = tmp_path / "doc.kirv"
    path.write_text(text)
    result = kirv("check", path)
    assert result.stdout.splitlines() == [f"{path}:{line}" for line in expected]
    assert result.returncode == (1 if expected else 0)


def test_check_goes_through_every_file(tmp_path):
    good, bad = tmp_path / "good.kirv", tmp_path / "bad.kirv"
    good.write_text("a 1\n")
    bad.write_text("!active\nx:calc 1/0\n")
    result = kirv("check", bad, good, bad)
    assert result.returncode == 1
    assert result.stdout.count(f"{bad}:2: x: CALC_ERR") == 2


LOCATED = """\
!active
# note
a 1
###
hidden 1
###
server |
  port 1
server2
  - item
  port(int)[min:1]:env:default:8 PORT
  inner
    deep x
tail:calc 1
"""


@pytest.mark.parametrize(
    "path, line",
    [
        (("a",), 3),
        (("hidden",), None),
        (("server",), 7),
        # A block string's text is not a key.
        (("server", "port"), 7),
        (("server2",), 9),
        # After a list's items, deeper keys stay in the list's container.
        (("port",), 11),
        (("inner", "deep"), 13),
        # Not in the text: placed at the nearest ancestor that is.
        (("inner", "added"), 12),
        (("tail",), 14),
        (("nowhere",), None),
    ],
)
def test_check_locates_keys_the_way_the_text_nests_them(path, line):
    from kirv.cli import locate

    assert locate.line_of(locate.key_lines(LOCATED), path) == line


def test_located_fixture_nests_as_the_parser_does():
    assert kirv_native.parse_active(LOCATED) == {
        "a": 1,
        "server": "port 1",
        "server2": ["item"],
        "port": 8,
        "inner": {"deep": "x"},
        "tail": 1,
    }


@pytest.mark.parametrize(
    "message, finding",
    [
        ("parse: input cut at 16 MiB", ((), "input cut at 16 MiB", None)),
        ("parse: input cut at 16 MiB at line 7", ((), "input cut at 16 MiB", 7)),
        ("stringify: NaN has no text form at key 'a.b'", (("a", "b"), "NaN has no text form", None)),
        (
            "stringify: NaN has no text form at key 'a.b' (line 3); 4 places in all",
            (("a", "b"), "NaN has no text form; 4 places in all", 3),
        ),
    ],
)
def test_check_reads_data_loss_warnings(message, finding):
    from kirv.cli import check

    assert tuple(check.loss_finding(message)) == finding


# --- diff ----------------------------------------------------------------------


def test_diff_readable_and_json(tmp_path):
    a, b = tmp_path / "a.kirv", tmp_path / "b.kirv"
    a.write_text("a 1\nb\n  x 1\ngone yes\n")
    b.write_text("a 1.0\nb\n  x 1\nc 3\n")
    readable = kirv("diff", a, b)
    assert (readable.returncode, readable.stdout) == (1, '+ c: 3\n- gone: "yes"\n~ a: 1 -> 1.0\n')
    as_json = kirv("diff", "--json", a, b)
    assert as_json.returncode == 1
    assert as_json.stdout == kirv_native.diff_json(a.read_text(), b.read_text()) + "\n"


def test_diff_of_equal_documents_is_empty_and_succeeds(tmp_path):
    a = tmp_path / "a.kirv"
    a.write_text("a 1\n")
    result = kirv("diff", a, "-", input="a 1\n")
    assert (result.returncode, result.stdout) == (0, "")


# --- compile and decompile ---------------------------------------------------------


def test_compile_then_decompile(tmp_path):
    compiled = tmp_path / "doc.kirvb"
    assert kirv("compile", "-o", compiled, "-", input="name app\nport 8080\n").returncode == 0
    assert compiled.read_bytes() == kirv_native.compile("name app\nport 8080\n")
    result = kirv("decompile", compiled)
    assert (result.returncode, result.stdout) == (0, "name app\nport 8080\n")


def test_compile_resolved(tmp_path):
    result = kirv("compile", "--resolved", "-o", tmp_path / "r.kirvb", "-", input="!active\nx:calc 2 * 3\n")
    assert result.returncode == 0
    assert kirv_native.decompile((tmp_path / "r.kirvb").read_bytes()) == "!active\n\nx 6\n"


def test_decompile_reports_a_malformed_file(tmp_path):
    path = tmp_path / "bad.kirvb"
    path.write_bytes(b"KIRVB")
    result = kirv("decompile", path)
    assert result.returncode == 1
    assert one_line_error(result) == f"kirv decompile: {path}: file too small for .kirvb header"


def warning_from(tmp_path, function, message):
    """An environment in which kirv_native.<function> issues a data-loss
    warning with `message` before doing its work."""
    (tmp_path / "sitecustomize.py").write_text(
        "import warnings, kirv_native\n"
        f"real = kirv_native.{function}\n"
        "def wrapper(*args, **kwargs):\n"
        f"    warnings.warn({message!r}, kirv_native.KirvDataLossWarning)\n"
        "    return real(*args, **kwargs)\n"
        f"kirv_native.{function} = wrapper\n"
    )
    return {**os.environ, "PYTHONPATH": str(tmp_path)}


def run_with(env, *args, input):
    return subprocess.run([sys.executable, "-m", "kirv", *map(str, args)], input=input, capture_output=True, text=True, env=env)


def test_warnings_are_one_line(tmp_path):
    env = warning_from(tmp_path, "parse_to_json", "parse_to_json: input cut at 16 MiB")
    result = run_with(env, "json", "-", input="a 1\n")
    assert (result.returncode, result.stdout) == (0, '{"a":1}\n')
    assert result.stderr == "kirv json: warning: parse_to_json: input cut at 16 MiB\n"


def test_check_reports_data_loss_warnings_as_findings(tmp_path):
    env = warning_from(tmp_path, "parse_active", "parse_active: list cut at 1048576 items at key 'a.b' (line 2)")
    result = run_with(env, "check", "-", input="a\n  b\n    - 1\n")
    assert (result.returncode, result.stdout, result.stderr) == (
        1,
        "<stdin>:2: a.b: list cut at 1048576 items\n",
        "",
    )
