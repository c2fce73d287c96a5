"""Streams against whole-document parsing: in-memory streams, file streams over
real temporary files (records and blocks across read buffers, CRLF, byte order
marks), and the failures of file streams."""

import os
import threading

import pytest

import kirv_native
from kirvl_text import kirvl

READ_BUFFER = 8192  # the file stream's read buffer

DOCUMENTS = {
    "plain": kirvl("!fields id(int); name; note[block]", "1; Ann", "  note hi", "2; Bob", "  x 1"),
    "blank lines inside and after a block": kirvl(
        "!fields a; b[block]", "1", "  b |", "    one", "", "", "    two", "", "", "2"),
    "orphans and comments": kirvl("!fields a", "  stray", "1", "# c", "  late", "###", "x", "###", "2", "# t", "  end"),
    "two field lists": kirvl("!fields a", "1", "!fields b; c[block]", "2", "  c", "    - 3", "!kirvl 1", "4"),
    "no final line feed": kirvl("!fields a", "1").rstrip("\n"),
    "only a prologue": "!kirvl 1",
    "diagnostics of every inline kind": kirvl("!fields a(int); b", "x", "1; 2; 3", ";", "'q'; \"r\""),
}


def write(tmp_path, data):
    path = tmp_path / "doc.kirvl"
    path.write_bytes(data.encode("utf-8") if isinstance(data, str) else data)
    return path


def as_tuples(records):
    return [(r.index, r.line, r.field_list, r.values, r.diagnostics) for r in records]


@pytest.mark.parametrize("name", DOCUMENTS)
@pytest.mark.parametrize("line_end", ["\n", "\r\n"])
@pytest.mark.parametrize("bom", ["", "\ufeff"])
def test_all_readers_agree(tmp_path, name, line_end, bom):
    text = bom + DOCUMENTS[name].replace("\n", line_end)
    doc = kirv_native.kirvl_parse(text)
    in_memory = list(kirv_native.kirvl_stream_records(text))
    path = write(tmp_path, text)
    from_file = kirv_native.kirvl_stream_file_records(path)
    assert as_tuples(from_file) == as_tuples(in_memory)
    assert [r.values for r in in_memory] == doc.records
    assert [r.line for r in in_memory] == doc.record_lines
    record_diagnostics = [d for r in in_memory for d in r.diagnostics]
    assert record_diagnostics + from_file.trailing_diagnostics == doc.diagnostics
    assert list(kirv_native.kirvl_stream_file(path)) == doc.records
    assert from_file.field_lists == doc.field_lists


@pytest.mark.parametrize("shift", [-3, -2, -1, 0, 1, 2, 3])
def test_lines_straddling_read_buffers(tmp_path, shift):
    head = "!kirvl 1\n!fields a; b[block]\n"
    filler = "f" * (READ_BUFFER - len(head) - len("1; \n") + shift)
    # the record line ends right at the first buffer edge; its block lines
    # and their CR LF ends straddle the next ones
    lines = [f"1; {filler}", "  b |", "    " + "\u00e9" * (READ_BUFFER // 2 - 3), "",
             "    " + "z" * (READ_BUFFER + shift), "2; " + "y" * (2 * READ_BUFFER + shift)]
    text = head + "\r\n".join(lines) + "\r\n"
    path = write(tmp_path, text)
    assert list(kirv_native.kirvl_stream_file(path)) == kirv_native.kirvl_parse(text).records


def test_invalid_utf8_line_fails_after_earlier_records(tmp_path):
    path = write(tmp_path, b"!kirvl 1\n!fields a\n1\n\xff\n2\n")
    stream = kirv_native.kirvl_stream_file(path)
    assert next(stream) == {"a": 1}
    with pytest.raises(OSError) as raised:
        next(stream)
    assert str(raised.value) == (
        "I/O error while reading KIRVL: line 4 is not valid UTF-8 (\u00a73.1): invalid utf-8 sequence of 1 bytes from index 0")
    with pytest.raises(StopIteration):
        next(stream)


@pytest.mark.parametrize(
    "line, detail",
    [
        (b"ab\xe2\x82", "incomplete utf-8 byte sequence from index 2"),
        (b"a\xe2(b", "invalid utf-8 sequence of 1 bytes from index 1"),
        (b"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"),
        (b"\xf0\x9f\x98x", "invalid utf-8 sequence of 3 bytes from index 0"),
    ],
)
def test_invalid_utf8_details(tmp_path, line, detail):
    path = write(tmp_path, b"!kirvl 1\n!fields a\n" + line + b"\n")
    with pytest.raises(OSError, match=f"^I/O error while reading KIRVL: line 3 is not valid UTF-8 \\(\u00a73.1\\): {detail}$"):
        list(kirv_native.kirvl_stream_file(path))


def test_invalid_utf8_before_the_prologue_fails_at_creation(tmp_path):
    with pytest.raises(OSError, match="^line 1 is not valid UTF-8"):
        kirv_native.kirvl_stream_file(write(tmp_path, b"\xff\n!kirvl 1\n"))


def test_invalid_utf8_cuts_a_block_short_after_its_record(tmp_path):
    path = write(tmp_path, b"!kirvl 1\n!fields a; b[block]\n1\n  b 2\n  \xff\n")
    stream = kirv_native.kirvl_stream_file(path)
    assert next(stream) == {"a": 1, "b": 2}
    with pytest.raises(OSError):
        next(stream)


def test_open_failures(tmp_path):
    with pytest.raises(FileNotFoundError, match=r"^No such file or directory \(os error 2\)$"):
        kirv_native.kirvl_stream_file_records(tmp_path / "missing.kirvl")
    with pytest.raises(IsADirectoryError, match=r"^Is a directory \(os error 21\)$"):
        kirv_native.kirvl_stream_file(tmp_path)
    with pytest.raises(kirv_native.KirvlError) as raised:
        kirv_native.kirvl_stream_file(write(tmp_path, "\n# c\n"))
    assert (raised.value.kind, raised.value.line) == ("MissingPrologue", 2)


def test_hard_error_ends_a_file_stream(tmp_path):
    stream = kirv_native.kirvl_stream_file(write(tmp_path, kirvl("!fields a", "1", "!fields", "2")))
    assert next(stream) == {"a": 1}
    with pytest.raises(kirv_native.KirvlError, match="declares no fields"):
        next(stream)
    assert list(stream) == []


def test_long_file_line_is_cut_to_the_limit(tmp_path):
    line = "\u00e9" * 10_000_000  # 20,000,000 bytes
    path = write(tmp_path, kirvl("!fields a; b[block]", line, "  b 1", "2"))
    first, second = kirv_native.kirvl_stream_file_records(path)
    assert first["a"] == "\u00e9" * 8_388_608 and first["b"] is None
    assert first.diagnostics == [{"record_index": 0, "line": 3, "kind": "RecordTruncated",
                                  "message": "record is 20000005 bytes, truncated to the 16777216 byte limit"}]
    assert second.values == {"a": 2, "b": None} and second.line == 5


def test_file_block_cut_matches_memory(tmp_path):
    room = kirv_native.MAX_KIRVL_RECORD_BYTES - 1
    lines = ["!fields a; b[block]", "1", "  b |", "    " + "\u00e9" * (room // 2 - 8), "", "    tail", "", "2"]
    text = kirvl(*lines)
    doc = kirv_native.kirvl_parse(text)
    assert list(kirv_native.kirvl_stream_file(write(tmp_path, text))) == doc.records
    assert doc.diagnostics[0]["kind"] == "RecordTruncated"


def test_one_next_at_a_time_while_a_read_waits(tmp_path):
    # A file stream reads without the interpreter lock; a second user of the
    # stream meanwhile is refused rather than let into the reader.
    fifo = tmp_path / "records.fifo"
    os.mkfifo(fifo)
    release = threading.Event()

    def feed():
        with open(fifo, "wb") as writer:
            writer.write(b"!kirvl 1\n!fields a\n")
            writer.flush()
            release.wait()
            writer.write(b"1\n")

    writer = threading.Thread(target=feed)
    writer.start()
    stream = kirv_native.kirvl_stream_file(fifo)
    results = []
    reader = threading.Thread(target=lambda: results.append(next(stream)))
    reader.start()
    refused = None
    for _ in range(1000):  # until the reader is inside next(), waiting for the pipe
        try:
            stream.field_lists
        except RuntimeError as error:
            refused = error
            break
        threading.Event().wait(0.01)
    release.set()
    reader.join()
    writer.join()
    assert str(refused) == "already borrowed"
    assert results == [{"a": 1}]
    assert stream.field_lists[0]["fields"][0]["name"] == "a"
