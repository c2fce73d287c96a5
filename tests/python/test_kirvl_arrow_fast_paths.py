"""The columnar read's shortcuts against the record read they stand in for:
a column keeps no validity bits until its first null, and short integers
are read without an overflow check per digit. Each case puts its nulls or
its numbers where the shortcut changes course (before the first null,
across a range boundary of a parallel read, at the longest unchecked
integer) and compares the table with pa.Table.from_pylist of kirvl_parse's
records."""

import pytest

pa = pytest.importorskip("pyarrow")

import kirv_native  # noqa: E402

# Enough records that two threads split the text and the columns are sized
# from a sample before the end.
ROWS = 9000


def table_and_records(text, threads):
    table, diagnostics = kirv_native.kirvl_to_arrow(text, threads=threads)
    document = kirv_native.kirvl_parse(text)
    assert diagnostics == document.diagnostics
    return table, document.records


# Where a column's values are missing: row numbers of ROWS, as sets.
NULL_ROWS = {
    "none": set(),
    "first row": {0},
    "last row": {ROWS - 1},
    "second half only": set(range(ROWS // 2 + 7, ROWS, 97)),
    "first half only": set(range(3, ROWS // 2 - 7, 89)),
    "both halves": {1, 2, 3, ROWS // 2, ROWS - 2},
    "every row": set(range(ROWS)),
    "all but one": set(range(ROWS)) - {ROWS // 3},
}


@pytest.mark.parametrize("threads", [1, 2, 3])
@pytest.mark.parametrize("nulls", NULL_ROWS.values(), ids=NULL_ROWS.keys())
def test_null_rows_anywhere_read_as_from_records(nulls, threads):
    lines = ["!kirvl 1", "!fields id(int); text; flag(bool); number(float); loose"]
    for i in range(ROWS):
        if i in nulls:
            lines.append(f"{i}; ; ; ;")
        else:
            lines.append(f"{i}; t{i}; {'true' if i % 3 else 'false'}; {i / 8}; {i * 7}")
    table, records = table_and_records("\n".join(lines) + "\n", threads)
    expected = pa.Table.from_pylist(records, schema=table.schema)
    assert table.to_pylist() == expected.to_pylist()
    for name in ("text", "flag", "number", "loose"):
        column = table.column(name)
        assert column.null_count == len(nulls)
        assert [column[i].is_valid for i in range(ROWS)] == [i not in nulls for i in range(ROWS)]


def test_nulls_after_a_sample_sized_column_in_a_block_struct():
    # A struct child gains its first null long after the column was sized.
    lines = ["!kirvl 1", "!fields id(int); meta[block]"]
    for i in range(ROWS):
        lines.append(f"{i}")
        lines += ["  meta", f"    k {i}"] if i < ROWS - 5 else ["  meta", "    other 1"]
    for threads in (1, 2):
        table, records = table_and_records("\n".join(lines) + "\n", threads)
        assert table.column("meta").to_pylist() == [
            {"k": r["meta"].get("k"), "other": r["meta"].get("other")} for r in records
        ]


# Integer texts around the longest one read without a check per digit, as
# typed (int) and untyped fields; None where the text is no int64.
INTEGERS = {
    "17 digits": ("12345678901234567", 12345678901234567),
    "18 nines": ("999999999999999999", 999999999999999999),
    "minus 18 nines": ("-999999999999999999", -999999999999999999),
    "19 digits": ("1234567890123456789", 1234567890123456789),
    "max": ("9223372036854775807", 9223372036854775807),
    "min": ("-9223372036854775808", -9223372036854775808),
    "max plus one": ("9223372036854775808", None),
    "min minus one": ("-9223372036854775809", None),
    "20 digits": ("12345678901234567890", None),
    "18 digits with leading zeros": ("000000000000000042", 42),
    "zero": ("0", 0),
    "minus zero": ("-0", 0),
    "digit then letter": ("12a", None),
    "letter in 18": ("12345678901234567x", None),
    "sign only": ("-", None),
}


@pytest.mark.parametrize("text, value", INTEGERS.values(), ids=INTEGERS.keys())
def test_integer_texts_read_as_from_records(text, value):
    document = f"!kirvl 1\n!fields typed(int); loose\n{text}; {text}\n"
    table, records = table_and_records(document, 1)
    assert records[0]["typed"] == value
    assert table.column("typed").to_pylist() == [value]
    assert table.column("loose").to_pylist() == [records[0]["loose"]]
    if value is None:
        assert kirv_native.kirvl_parse(document).diagnostics[0]["kind"] == "CastFailed"


# Strings of every length up to a few hundred bytes, empty ones and lists:
# their 32-bit offsets are narrowed from the 64-bit ones they were built in.
@pytest.mark.parametrize("threads", [1, 2])
def test_string_and_list_offsets_read_as_from_records(threads):
    lines = ["!kirvl 1", "!fields id(int); text(string); items[block]"]
    for i in range(ROWS):
        lines.append(f"{i}; {'é' * (i % 300)}")
        lines += ["  items", *[f"    - v{k}" for k in range(i % 4 + 1)]] if i % 5 else []
    table, records = table_and_records("\n".join(lines) + "\n", threads)
    assert str(table.schema.field("text").type) == "string"
    assert str(table.schema.field("items").type) == "list<item: string>"
    assert table.column("text").to_pylist() == [r["text"] for r in records]
    assert table.column("items").to_pylist() == [r["items"] for r in records]


UTF8_ERROR = "stream did not contain valid UTF-8"

# Bytes put where a check in parts cuts the text: characters of one to four
# bytes that must read, and sequences no UTF-8 text holds.
AT_THE_CUT = {
    "two-byte character": ("é".encode(), True),
    "three-byte character": ("€".encode(), True),
    "four-byte character": ("😀".encode(), True),
    "two four-byte characters": ("😀😀".encode(), True),
    "lone continuation byte": (b"\x80", False),
    "four continuation bytes": (b"\xbf\xbf\xbf\xbf", False),
    "truncated four-byte character": ("😀".encode()[:3], False),
    "overlong slash": (b"\xc0\xaf", False),
    "surrogate": (b"\xed\xa0\x80", False),
    "byte 0xff": (b"\xff", False),
}


def text_with_bytes_at(piece, at, size):
    """A KIRVL text of `size` bytes with piece inside a record line,
    starting at byte `at`."""
    head = b"!kirvl 1\n!fields s\n"
    line = b"a" * 60 + b"\n"
    prefix = head + line * ((at - len(head)) // len(line))
    prefix = (prefix + b"b" * at)[: at - 1] + b"c"
    suffix_length = size - at - len(piece)
    suffix = (b"d\n" + line * (suffix_length // len(line) + 1))[: suffix_length - 1] + b"\n"
    text = prefix[:at] + piece + suffix
    assert len(text) == size and text[at:].startswith(piece)
    return text


# The size splits evenly in two and in three; (threads, which cut).
SIZE = 6 * 16_384 + 6
CUTS = [(2, 1), (3, 1), (3, 2)]


@pytest.mark.parametrize("threads, cut", CUTS)
@pytest.mark.parametrize("offset", [-4, -3, -2, -1, 0, 1, 2, 3])
@pytest.mark.parametrize("piece, valid", AT_THE_CUT.values(), ids=AT_THE_CUT.keys())
def test_utf8_checked_in_parts_as_whole(piece, valid, offset, threads, cut):
    text = text_with_bytes_at(piece, SIZE // threads * cut + offset, SIZE)
    try:
        text.decode("utf-8")
        decodes = True
    except UnicodeDecodeError:
        decodes = False
    assert decodes == valid
    for read_threads in (1, threads):
        if valid:
            table, _ = kirv_native.kirvl_to_arrow(text, threads=read_threads)
            assert table.column("s").to_pylist() == [r["s"] for r in kirv_native.kirvl_parse(text.decode()).records]
        else:
            with pytest.raises(ValueError, match=UTF8_ERROR):
                kirv_native.kirvl_to_arrow(text, threads=read_threads)


# Texts whose first records misjudge the rest: the columns are sized from
# the first 256 records, then from the first 4096, then grow as they must.
def growing(i):
    return "x" * (1 if i < 256 else 40 if i < 4096 else 400)


def shrinking(i):
    return "x" * (400 if i < 256 else 20)


def block_after_sample(i):
    return "y" if i < 5000 else "z" * 3000


@pytest.mark.parametrize("threads", [1, 2])
@pytest.mark.parametrize("text_of", [growing, shrinking, block_after_sample])
def test_columns_sized_from_an_unrepresentative_sample(text_of, threads):
    lines = ["!kirvl 1", "!fields id(int); text; tags[block]"]
    for i in range(ROWS):
        lines.append(f"{i}; {text_of(i)}")
        if i >= 300 and i % 7 == 0:
            lines += ["  tags", f"    - {text_of(i)}", "    - t"]
    table, records = table_and_records("\n".join(lines) + "\n", threads)
    assert table.column("text").to_pylist() == [r["text"] for r in records]
    assert table.column("tags").to_pylist() == [r["tags"] for r in records]
