"""Hostile KIRVL input, one case per hazard: inputs that could make a reader
hold unbounded memory, run away on quotes or separators, or read past its
input."""

import subprocess
import sys
import textwrap

import pytest

import kirv_native
from kirvl_text import diagnostics, kirvl

MIB = 1024 * 1024

# Streams a file made by `make` (called with a path) in a fresh interpreter and
# prints the growth of its peak resident set in MiB. VmHWM is the child's own
# peak (ru_maxrss would carry the test runner's over from before exec).
PEAK_RSS_PROBE = textwrap.dedent(
    """
    import sys, kirv_native
    def peak():
        with open("/proc/self/status") as status:
            return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
    exec(sys.argv[2])
    make(sys.argv[1])
    before = peak()
    records = 0
    for record in kirv_native.kirvl_stream_file(sys.argv[1]):
        records += 1
    print(records, (peak() - before) // 1024)
    """
)

HOSTILE_FILES = {
    "one giant line without a line feed": (
        "def make(p):\n"
        "    with open(p, 'wb') as f:\n"
        "        f.write(b'!kirvl 1\\n!fields a\\n')\n"
        "        for _ in range(160): f.write(b'x' * (1 << 20))\n",
        1,
    ),
    "endless block lines": (
        "def make(p):\n"
        "    with open(p, 'wb') as f:\n"
        "        f.write(b'!kirvl 1\\n!fields a; b[block]\\n1\\n  b |\\n')\n"
        "        for _ in range(160): f.write((b'    ' + b'y' * 1000 + b'\\n') * 1024)\n",
        1,
    ),
    "endless blank lines inside a block": (
        "def make(p):\n"
        "    with open(p, 'wb') as f:\n"
        "        f.write(b'!kirvl 1\\n!fields a; b[block]\\n1\\n  b 1\\n')\n"
        "        for _ in range(160): f.write((b' ' * 1023 + b'\\n') * 1024)\n"
        "        f.write(b'  c 2\\n')\n",
        1,
    ),
}


@pytest.mark.parametrize("hazard", HOSTILE_FILES)
def test_file_stream_memory_stays_bounded(tmp_path, hazard):
    make, expected_records = HOSTILE_FILES[hazard]
    path = tmp_path / "hostile.kirvl"
    result = subprocess.run([sys.executable, "-c", PEAK_RSS_PROBE, str(path), make],
                            capture_output=True, text=True, check=True)
    records, growth_mib = map(int, result.stdout.split())
    assert records == expected_records
    # 160 MiB of input; one record's buffers and its Python objects need a
    # few times the 16 MiB record limit at most.
    assert growth_mib < 100, f"{hazard}: peak RSS grew by {growth_mib} MiB"


def test_orphan_line_flood_is_a_hard_error(tmp_path):
    lines = ["!fields a", "# no record is open below", *["  orphan"] * 65536]
    doc = kirv_native.kirvl_parse(kirvl(*lines, "1"))
    assert len(doc.diagnostics) == 65536 and doc.records == [{"a": 1}]
    flood = kirvl(*lines, "  one too many", "1")
    path = tmp_path / "flood.kirvl"
    path.write_text(flood, encoding="utf-8")
    for read in (lambda: kirv_native.kirvl_parse(flood).records, lambda: list(kirv_native.kirvl_stream_file(path))):
        with pytest.raises(kirv_native.KirvlError) as raised:
            read()
        assert (raised.value.kind, raised.value.line) == ("LimitExceeded", 65540)
        assert raised.value.message == "more than 65536 indented lines with no open record before the next record"


def test_many_unclosed_quotes_on_one_line():
    line = "\"a;" * 200_000
    doc = kirv_native.kirvl_parse(kirvl("!fields a; b", line))
    assert doc.records[0]["a"] == "\"a"
    assert doc.diagnostics[0]["message"].startswith("record has 200001 inline part(s)")


def test_alternating_quote_characters():
    line = ";".join(["'x", "\"y"] * 100_000)
    doc = kirv_native.kirvl_parse(kirvl("!fields a", line))
    assert doc.records == [{"a": "'x"}]


def test_many_separators_are_counted_not_kept():
    line = ";" * (4 * MIB)
    found = diagnostics(kirvl("!fields a", line))
    assert found == [("ExtraFields", 3, f"record has {4 * MIB + 1} inline part(s), field list declares 1; {4 * MIB} discarded")]


def test_many_block_keys_against_a_large_field_list():
    names = [f"f{i}" for i in range(4096)]
    block = [f"  k{i} 1" for i in range(20_000)]
    doc = kirv_native.kirvl_parse(kirvl("!fields " + ";".join(names), "1", *block))
    assert len(doc.diagnostics) == 20_000 + 1  # every unknown key, and the missing fields


def test_thousands_of_field_lists_with_many_fields():
    line = "!fields " + ";".join(f"f{i}" for i in range(4096))
    doc = kirv_native.kirvl_parse(kirvl(*[line] * 64, "1"))
    assert len(doc.field_lists) == 64 and doc.record_field_lists == [63]


def test_lone_carriage_returns_and_nul_bytes():
    doc = kirv_native.kirvl_parse("!kirvl 1\r\r\n!fields a\n\x00\n\r\n")
    assert doc.records == [{"a": "\x00"}]


def test_byte_order_mark_only_at_the_start():
    with pytest.raises(kirv_native.KirvlError, match="MissingPrologue"):
        kirv_native.kirvl_parse("\n\ufeff!kirvl 1\n")


# A 4096-field list over 200,000 records of one ";" asks for 819 million
# cells: within every limit, but not within memory. Under a 1.5 GB address
# space the parse and the detached projection raise MemoryError and the
# interpreter goes on.
OUT_OF_MEMORY_PROBE = textwrap.dedent(
    """
    import resource, kirv_native
    resource.setrlimit(resource.RLIMIT_AS, (1_500_000_000, 1_500_000_000))
    text = "!kirvl 1\\n!fields " + ";".join(f"f{i}" for i in range(4096)) + "\\n" + ";\\n" * 200_000
    for function in (kirv_native.kirvl_parse, kirv_native.kirvl_to_ndjson):
        try:
            function(text)
        except MemoryError:
            print("MemoryError")
    print(kirv_native.parse("a 1"))
    """
)


def test_exhausted_memory_raises_memory_error():
    run = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY_PROBE], capture_output=True, text=True, timeout=120)
    assert (run.returncode, run.stdout) == (0, "MemoryError\nMemoryError\n{'a': 1}\n"), run.stderr
