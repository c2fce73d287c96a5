"""`kirv kirvl`: record streams to and from NDJSON, checks, and the progress bar."""

import json
import shlex
import subprocess
import sys

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import kirv_native
from cli_run import kirv, one_line_error
from kirv.cli import main
from test_kirvl_properties import documents

# More records than one conversion batch holds, under two field lists, with
# blocks, quoting, failed casts, missing and extra parts and constraints.
def mixed_document(records):
    lines = ["!kirvl 1", "!fields id(int); name; score(float)[min:0]; tags[block]"]
    for i in range(records):
        if i == records // 2:
            lines.append("!fields code[enum:a|b]; note")
        if i < records // 2:
            score = ["1.5", "-2", "x", "1e3", ""][i % 5]
            name = ['"semi; colon"', "plain text", "ünïcödé", "'quoted'"][i % 4]
            lines.append(f"{i}; {name}; {score}")
            if i % 3 == 0:
                lines += ["  tags", f"    - t{i}", "    - nested"]
        else:
            lines.append(["a; first", "c; second", "b", "a; b; extra"][i % 4])
    return "\n".join(lines) + "\n"


MIXED = mixed_document(5000)


@pytest.mark.parametrize("validate", [False, True])
def test_to_ndjson_matches_the_whole_document_projection(tmp_path, validate):
    path = tmp_path / "mixed.kirvl"
    path.write_text(MIXED)
    result = kirv("kirvl", "to-ndjson", *(["--validate"] if validate else []), path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == kirv_native.kirvl_to_ndjson(MIXED, validate=validate)


@given(documents(), st.booleans())
@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow, HealthCheck.function_scoped_fixture])
def test_to_ndjson_matches_the_projection_on_generated_documents(tmp_path, text, validate):
    # Written back and projected batch by batch, records give what the
    # whole document's projection gives.
    try:
        expected = kirv_native.kirvl_to_ndjson(text, validate=validate)
    except kirv_native.KirvlError:
        return
    source, out = tmp_path / "in.kirvl", tmp_path / "out.ndjson"
    source.write_text(text)
    assert main(["kirvl", "to-ndjson", *(["--validate"] if validate else []), "-o", str(out), str(source)]) == 0
    assert out.read_text() == expected


def test_to_ndjson_reads_stdin_and_writes_a_file(tmp_path):
    result = kirv("kirvl", "to-ndjson", "-o", tmp_path / "out.ndjson", "-", input=MIXED)
    assert (result.returncode, result.stdout) == (0, "")
    assert (tmp_path / "out.ndjson").read_text() == kirv_native.kirvl_to_ndjson(MIXED)


def test_from_ndjson_reads_back_as_the_objects_across_batches():
    objects = [{"id": i, "name": f"n;{i}", "ratio": i / 4, "tags": ["a", str(i)]} for i in range(3000)]
    # Keys that appear late start a new field list; earlier keys are kept.
    objects += [{"id": i, "extra": {"k": i}} for i in range(3000, 5000)]
    ndjson = "".join(json.dumps(o) + "\n" for o in objects)
    result = kirv("kirvl", "from-ndjson", "-", input=ndjson)
    assert result.returncode == 0, result.stderr
    records = kirv_native.kirvl_parse(result.stdout).records
    assert len(records) == len(objects)
    for record, written in zip(records, objects):
        assert {k: v for k, v in record.items() if v is not None} == written


@pytest.mark.parametrize(
    "ndjson, message",
    [
        ('{"a": 1}\n\n[1]\n', "kirv kirvl from-ndjson: <stdin>:3: expected a JSON object"),
        ('{"a": 1}\n{"a": \n', "kirv kirvl from-ndjson: <stdin>:2: Expecting value (column 7)"),
    ],
)
def test_from_ndjson_reports_the_line_of_bad_input(ndjson, message):
    result = kirv("kirvl", "from-ndjson", "-", input=ndjson)
    assert result.returncode == 1
    assert one_line_error(result) == message


def test_check_prints_every_diagnostic_with_its_line(tmp_path):
    path = tmp_path / "r.kirvl"
    path.write_text("!kirvl 1\n!fields id(int); total(float)[min:0]\n1; 2.5\n2; twelve\n3; -1\n  orphan\n")
    result = kirv("kirvl", "check", path)
    assert result.returncode == 1
    expected = [
        diagnostic
        for record in kirv_native.kirvl_stream_records(path.read_text(), validate=True)
        for diagnostic in record.diagnostics
    ]
    assert len(expected) >= 2
    assert result.stdout.splitlines() == [f"{path}:{d['line']}: {d['kind']}: {d['message']}" for d in expected]


def test_check_of_a_clean_file_prints_nothing(tmp_path):
    path = tmp_path / "r.kirvl"
    path.write_text("!kirvl 1\n!fields id(int)\n1\n2\n")
    assert (kirv("kirvl", "check", path).returncode, kirv("kirvl", "check", path).stdout) == (0, "")


def test_a_malformed_document_is_one_line_with_status_1(tmp_path):
    path = tmp_path / "r.kirvl"
    path.write_text("id; name\n1; a\n")
    for action in ("check", "to-ndjson"):
        result = kirv("kirvl", action, path)
        assert result.returncode == 1
        assert one_line_error(result).startswith(f"kirv kirvl {action}: {path}:1: MissingPrologue: ")


def test_a_closed_pipe_ends_quietly(tmp_path):
    path = tmp_path / "mixed.kirvl"
    path.write_text(MIXED)
    command = f"{shlex.join([sys.executable, '-m', 'kirv', 'kirvl', 'to-ndjson', str(path)])} | head -n 1"
    result = subprocess.run(["bash", "-o", "pipefail", "-c", command], capture_output=True, text=True)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.count("\n") == 1


# --- progress bar ------------------------------------------------------------------

CLEAR_LINE = "\r\x1b[K"


@pytest.fixture(scope="module")
def large_file(tmp_path_factory):
    from kirv.cli import progress

    path = tmp_path_factory.mktemp("large") / "large.kirvl"
    row = "; name number {}; {}.5\n"
    with open(path, "w") as file:
        file.write("!kirvl 1\n!fields id(int); name; score(float)\n")
        i = 0
        while file.tell() < progress.LARGE_INPUT_BYTES * 5 // 4:
            file.write(f"{i}{row.format(i, i)}")
            i += 1
    return path


def in_terminal(*args):
    """What a terminal shows of `kirv ARGS` run in one (a pseudo-terminal from `script`)."""
    command = shlex.join([sys.executable, "-m", "kirv", *map(str, args)])
    result = subprocess.run(
        ["script", "--quiet", "--return", "--command", command, "/dev/null"],
        stdin=subprocess.DEVNULL,
        capture_output=True,
    )
    return result.returncode, result.stdout.decode("utf-8")


@pytest.mark.parametrize("action", [["check"], ["to-ndjson", "-o", "{out}"]])
def test_progress_bar_shows_in_a_terminal_and_is_cleared_at_the_end(large_file, tmp_path, action):
    status, screen = in_terminal("kirvl", *(a.format(out=tmp_path / "out") for a in action), large_file)
    assert status == 0
    size = large_file.stat().st_size / 1024 / 1024
    assert f"/{size:.1f} MiB" in screen and "MiB/s" in screen and " left" in screen
    # Each redraw starts by clearing the line, and the last write clears it for good.
    assert screen.startswith(CLEAR_LINE)
    assert screen.endswith(CLEAR_LINE)


def test_no_progress_bar_when_quiet_or_small_or_not_a_terminal(large_file, tmp_path):
    assert in_terminal("kirvl", "check", "--quiet", large_file) == (0, "")
    small = tmp_path / "small.kirvl"
    small.write_text("!kirvl 1\n!fields id(int)\n1\n")
    assert in_terminal("kirvl", "check", small) == (0, "")
    piped = kirv("kirvl", "check", large_file)
    assert (piped.returncode, piped.stdout, piped.stderr) == (0, "", "")
