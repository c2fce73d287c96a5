"""kirvl_to_arrow reading a text with several threads against one thread:
the table, its schema, the diagnostics (record indexes and lines), the
losses and the errors are the same, wherever the ranges the threads read
begin. Each case puts a piece of KIRVL at the middle of a text long enough
to be split, slid line by line across the point where the split falls."""

import warnings

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

pa = pytest.importorskip("pyarrow")

import kirv_native  # noqa: E402

FIELDS = "!fields id(int); name; score; meta[block]"
# Records before and after the piece; enough of them that every thread
# count below splits the text.
FILLER_RECORDS = 2500


def filler(first, count, name=lambda i: f"n{i}"):
    return [f"{i}; {name(i)}; {i / 4}" for i in range(first, first + count)]


def document(piece, shift, head=FIELDS, name=lambda i: f"n{i}"):
    """The piece's lines with filler records around them, the piece
    starting `shift` lines after the middle of the text."""
    before = filler(0, FILLER_RECORDS + shift, name)
    after = filler(10_000, FILLER_RECORDS - shift, name)
    return "\n".join(["!kirvl 1", head, *before, *piece, *after]) + "\n"


def read(text, threads, **kwargs):
    """What a read gives, as something to compare: the table with its
    chunks, the diagnostics and the loss warnings, or the error."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            table, diagnostics = kirv_native.kirvl_to_arrow(text, threads=threads, **kwargs)
        except (ValueError, kirv_native.KirvlError) as error:
            return ("error", type(error), str(error), getattr(error, "line", None))
    return ("table", table.schema, [c.num_chunks for c in table.columns], table.to_pylist(), diagnostics,
            [str(w.message) for w in caught])


PIECES = {
    # a record whose block runs over where a split would fall
    "block": ["7; blocky; 1.5", "  meta", "    tags", "      - a", "      - b", "    depth", "      x 1",
              "", "  ", "    more true"],
    # a field list change there, and records of the new list only after it
    "field lists": ["!fields id(int); name; extra(float)", "5; y; 2.5", "6; z", "!fields id(int); name",
                    "8; w"],
    # indented lines with no open record, and comments and blank lines
    "orphans": ["# a comment", "   orphan one", "", "   orphan two", "// another", "9; after; 0.5"],
    # diagnostics of records: arity, casts, block keys
    "diagnostics": ["1; two; 3; 4; 5", "x; bad id; 1", "2", "3; c; 1", "  unknown 1", "  meta", "    k v"],
    # carriage returns, quoted parts and an all-null record
    "line ends": ["4; 'quoted; text'; 1\r", ";\r", "5; \"q\"; 2\r"],
    # a block the KIRV parser cuts: a loss whose path names the record
    "block loss": ["3; lossy; 1", "  - stray item", "  meta", "    k 1"],
}

HARD_ERRORS = {
    "unknown directive": ["!bogus"],
    "malformed field list": ["!fields a;;b"],
    "duplicate field": ["!fields a; a"],
    "version": ["!kirvl 2"],
}


# Runs of plain records, long enough that ranges begin inside them.
RUNS = [filler(i * 1000, count) for i, count in enumerate((40, 300, 900, 1500))]


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(
    parts=st.lists(st.sampled_from(RUNS + list(PIECES.values()) + list(HARD_ERRORS.values())[:1]), min_size=1,
                   max_size=14),
    threads=st.integers(2, 7),
    crlf=st.booleans(),
)
def test_any_text_reads_as_with_one_thread(parts, threads, crlf):
    lines = ["!kirvl 1", FIELDS] + [line for part in parts for line in part] + RUNS[-1]
    text = ("\r\n" if crlf else "\n").join(lines) + "\n"
    assert read(text, threads) == read(text, 1)


@pytest.mark.parametrize("piece", PIECES.values(), ids=PIECES.keys())
@pytest.mark.parametrize("shift", [-4, -2, -1, 0, 1, 2, 5])
def test_pieces_at_the_split_read_as_with_one_thread(piece, shift):
    text = document(piece, shift)
    one = read(text, 1)
    assert one[0] == "table"
    for threads in (2, 3, 5):
        assert read(text, threads) == one


@pytest.mark.parametrize("piece", HARD_ERRORS.values(), ids=HARD_ERRORS.keys())
@pytest.mark.parametrize("shift", [-1, 0, 1])
def test_hard_errors_at_the_split_are_the_one_thread_error(piece, shift):
    text = document(piece, shift)
    one = read(text, 1)
    assert one[0] == "error"
    assert read(text, 2) == one
    assert read(text, 4) == one


# A struct whose key holds texts in the first record and lists in the one
# after the piece.
STRUCT_KINDS = [("\n0; n0; 0.0\n", "\n0; n0; 0.0\n  meta\n    k text\n"),
                ("\n10000; n10000; 2500.0\n", "\n10000; n; 1\n  meta\n    k\n      - y\n")]


@pytest.mark.parametrize("mixed", ["error", "json"])
@pytest.mark.parametrize(
    "piece, edits",
    [
        (["1; 12; 1", "2; 13; 1"], []),
        (["1; n; true"], []),
        (["1; n; 9007199254740993"], []),
        (["1; n; 1", "  meta", "    k 1"], STRUCT_KINDS),
    ],
    ids=["ints among texts", "bool among floats", "inexact int", "struct key kinds"],
)
@pytest.mark.parametrize("shift", [-1, 0, 1])
def test_mixed_columns_split_across_ranges(piece, edits, mixed, shift):
    text = document(piece, shift)
    for old, new in edits:
        assert old in text
        text = text.replace(old, new, 1)
    one = read(text, 1, mixed=mixed)
    assert one[0] == ("error" if mixed == "error" else "table")
    for threads in (2, 4):
        assert read(text, threads, mixed=mixed) == one


def test_block_losses_name_the_record_of_the_whole_text():
    text = document(PIECES["block loss"], 0)
    one = read(text, 1)
    assert one[5] == [f"kirvl_to_arrow: list item outside an open list dropped at key '[{FILLER_RECORDS}]' "
                      f"(line {FILLER_RECORDS + 4})"]
    assert read(text, 2) == one


def test_a_column_typed_only_on_one_side():
    # Until the second field list extra holds only nulls, after it floats;
    # never is declared and never filled.
    lines = ["!kirvl 1", "!fields id(int); name; never(bool); extra"]
    lines += [f"{i}; n{i}; ; " for i in range(4000)]
    lines += ["!fields id(int); extra"] + [f"{i}; {i}.5" for i in range(4000)]
    text = "\n".join(lines) + "\n"
    one = read(text, 1)
    assert one[4] == []
    assert (one[1].field("never").type, one[1].field("extra").type) == (pa.bool_(), pa.float64())
    for threads in (2, 3):
        assert read(text, threads) == one


@pytest.mark.parametrize("columns", [["score", "id"], ["meta"], ["extra", "name"]])
def test_selected_columns(columns):
    text = document(PIECES["field lists"] + PIECES["block"], 0)
    one = read(text, 1, columns=columns)
    assert read(text, 3, columns=columns) == one


def test_a_comment_block_is_read_whole():
    # A comment block may hide lines that look like records: the text is
    # read by one thread, with the same result.
    text = document(["###", "1; hidden; 0", "!fields nonsense", "###", "2; shown; 1"], 0)
    one = read(text, 1)
    assert len(one[3]) == 2 * FILLER_RECORDS + 1
    assert read(text, 4) == one


def test_a_validating_read_is_the_same():
    head = "!fields id(int)[min:1]; name; score"
    text = document(["0; low; 1"], 0, head=head)
    one = read(text, 1, validate=True)
    assert one[4][0]["kind"] == "ConstraintViolation"
    assert read(text, 2, validate=True) == one


def test_sources_of_any_kind_split_alike(tmp_path):
    text = document(PIECES["block"], 0)
    path = tmp_path / "records.kirvl"
    path.write_text(text, encoding="utf-8")
    one = read(text, 1)
    assert read(text.encode(), 2) == one
    assert read(path, 2) == one


def test_many_threads_on_a_short_text():
    # More threads than the text has records or bytes for.
    text = "!kirvl 1\n!fields a\n1\n2\n"
    assert read(text, 64) == read(text, 1)


@pytest.mark.parametrize(
    "threads, error, message",
    [
        (0, ValueError, "threads must be between 1 and 64"),
        (65, ValueError, "threads must be between 1 and 64"),
        (-1, ValueError, "threads must be between 1 and 64"),
        ("2", TypeError, None),
        (True, TypeError, None),
        (2.0, TypeError, None),
    ],
)
def test_threads_argument(threads, error, message):
    with pytest.raises(error) as raised:
        kirv_native.kirvl_to_arrow("!kirvl 1\n!fields a\n1\n", threads=threads)
    if message is not None:
        assert str(raised.value) == message
