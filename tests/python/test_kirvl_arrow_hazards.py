"""Hostile inputs to the Arrow bridge: the reader's own limits and errors
come through unchanged, memory exhaustion is a MemoryError, reading in
batches keeps memory flat, and pyarrow stays optional."""

import json
import subprocess
import sys
import textwrap

import pytest

pa = pytest.importorskip("pyarrow")

import kirv_native  # noqa: E402
from kirvl_text import hard_error, kirvl  # noqa: E402

MIB = 1024 * 1024


def test_a_field_list_at_the_field_limit_and_one_past_it():
    names = [f"f{i}" for i in range(4096)]
    table, _ = kirv_native.kirvl_to_arrow(kirvl("!fields " + ";".join(names), ";".join(map(str, range(4096)))))
    assert table.num_columns == 4096 and table.column("f4095").to_pylist() == [4095]
    text = kirvl("!fields " + ";".join(names + ["f4096"]), "1")
    with pytest.raises(kirv_native.KirvlError) as raised:
        kirv_native.kirvl_to_arrow(text)
    assert str(raised.value) == str(hard_error(text))


def test_a_block_past_the_record_limit_is_cut_as_the_reader_cuts_it():
    text = kirvl("!fields id; note[block]", "1", "  note |", *(["    " + "x" * 1023] * (17 * 1024)), "2")
    table, diagnostics = kirv_native.kirvl_to_arrow(text)
    document = kirv_native.kirvl_parse(text)
    assert diagnostics == document.diagnostics
    assert diagnostics and {d["kind"] for d in diagnostics} == {"RecordTruncated"}
    assert table.column("note").to_pylist() == [r["note"] for r in document.records]


def test_invalid_utf8_gives_the_readers_errors(tmp_path):
    path = tmp_path / "bad.kirvl"
    path.write_bytes(b"!kirvl 1\n!fields a\n1\n\xff\xfe\n")
    with pytest.raises(ValueError, match="^stream did not contain valid UTF-8$"):
        kirv_native.kirvl_to_arrow(path.read_bytes())
    with pytest.raises(OSError) as from_path:
        kirv_native.kirvl_to_arrow(path)
    with pytest.raises(OSError) as loaded:
        kirv_native.kirvl_load(path)
    assert str(from_path.value) == str(loaded.value)
    batches = kirv_native.kirvl_batches(path, batch_rows=1)
    with pytest.raises(OSError) as streamed:
        list(batches)
    with pytest.raises(OSError) as expected:
        list(kirv_native.kirvl_stream_file(path))
    assert str(streamed.value) == str(expected.value)


def nested_block(depth):
    """A record whose block value nests `depth` objects."""
    keys = [" " * (2 * level + 2) + ("b" if level == 0 else f"k{level}") for level in range(depth)]
    return kirvl("!fields id; b[block]", "1", *keys, " " * (2 * depth + 2) + "leaf 1")


def test_nesting_within_what_arrow_readers_take():
    text = nested_block(60)
    table, _ = kirv_native.kirvl_to_arrow(text)
    assert table.column("b").to_pylist() == [kirv_native.kirvl_parse(text).records[0]["b"]]


def test_nesting_deeper_fails_or_becomes_json():
    text = nested_block(61)
    with pytest.raises(ValueError, match=r"^field `b(\.k\d+)+` nests deeper than 60 levels"):
        kirv_native.kirvl_to_arrow(text)
    table, _ = kirv_native.kirvl_to_arrow(text, mixed="json")
    assert json.loads(table.column("b")[0].as_py()) == kirv_native.kirvl_parse(text).records[0]["b"]


# 4096 typed columns over 200,000 all-null records need 6.5 GB of column
# buffers for 400 kB of text. Under an address-space limit the read raises
# MemoryError and the interpreter goes on; the same untyped columns hold
# only nulls, which cost nothing per row.
OUT_OF_MEMORY_PROBE = textwrap.dedent(
    """
    import resource, pyarrow, kirv_native
    with open("/proc/self/status") as status:
        used = next(int(l.split()[1]) * 1024 for l in status if l.startswith("VmSize:"))
    limit = used + 1_500_000_000
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    for hint in ("(int)", ""):
        text = "!kirvl 1\\n!fields " + ";".join(f"f{i}{hint}" for i in range(4096)) + "\\n" + ";\\n" * 200_000
        try:
            table, _ = kirv_native.kirvl_to_arrow(text)
            print(table.num_rows, table.schema.field("f0").type)
        except MemoryError:
            print("MemoryError")
    print(kirv_native.parse("a 1"))
    """
)


def test_exhausted_memory_raises_memory_error():
    run = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY_PROBE], capture_output=True, text=True, timeout=300)
    assert (run.returncode, run.stdout) == (0, "MemoryError\n200000 null\n{'a': 1}\n"), run.stderr


# Peak resident memory while reading a file of about 60 MB in batches of
# 1000 rows, against the peak after reading the first batch.
FLAT_MEMORY_PROBE = textwrap.dedent(
    """
    import sys, kirv_native, pyarrow
    def peak():
        with open("/proc/self/status") as status:
            return next(int(l.split()[1]) * 1024 for l in status if l.startswith("VmHWM:"))
    batches = kirv_native.kirvl_batches(sys.argv[1], batch_rows=1000)
    rows = next(batches).num_rows
    start = peak()
    for batch in batches:
        rows += batch.num_rows
    print(rows, peak() - start)
    """
)


def test_reading_in_batches_keeps_memory_flat(tmp_path):
    path = tmp_path / "big.kirvl"
    row = "; name-{i}; " + "x" * 80 + "; 3.25; true\n"
    with open(path, "w", encoding="utf-8") as out:
        out.write("!kirvl 1\n!fields id(int); name; text; score; ok\n")
        for start in range(0, 500_000, 10_000):
            out.write("".join(str(i) + row.format(i=i) for i in range(start, start + 10_000)))
    size = path.stat().st_size
    run = subprocess.run([sys.executable, "-c", FLAT_MEMORY_PROBE, str(path)], capture_output=True, text=True,
                         timeout=300)
    assert run.returncode == 0, run.stderr
    rows, growth = map(int, run.stdout.split())
    assert rows == 500_000
    assert growth < size // 10, (growth, size)


def test_importing_the_module_does_not_import_pyarrow():
    probe = "import sys, kirv_native; print('pyarrow' in sys.modules)"
    run = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, timeout=60)
    assert run.stdout == "False\n", run.stderr


def test_without_pyarrow_the_functions_name_the_extra():
    probe = textwrap.dedent(
        """
        import sys
        sys.modules["pyarrow"] = None
        import kirv_native
        try:
            kirv_native.kirvl_to_arrow("!kirvl 1\\n!fields a\\n1\\n")
        except ImportError as error:
            print(error)
        """
    )
    run = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, timeout=60)
    assert run.stdout == ("kirvl_to_arrow needs pyarrow, which is not installed; install it with "
                          "pip install 'kirv-native[arrow]'\n"), run.stderr
