"""Properties over generated KIRVL documents: records, the JSON array and the
NDJSON projection agree; streaming agrees with whole-document parsing; mutated
documents never crash the reader, they only raise KirvlError."""

import json
import pathlib
import tempfile

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import kirv_native

NAMES = st.sampled_from(["id", "name", "score", "ok", "tags", "note", "é"])
TYPES = st.sampled_from(["", "(int)", "(float)", "(bool)", "(string)", "[required]", "[max:3]", "[enum:a|b]"])
INLINE = st.one_of(
    st.integers(-10**20, 10**20).map(str),
    st.floats(allow_nan=False, allow_infinity=False).map(repr),
    st.sampled_from(["true", "false", "null", "", "'q;'", '"x"y"', "a b", "inf", "-0", "é\u00a0"]),
    st.text(alphabet="ab;'\" \t#!/-:\\é", max_size=8),
)
BLOCK_LINES = st.lists(
    st.sampled_from(["  note hi", "  tags", "    - a", "    - 2", "", "  x 1", "  # c", "    deep 1", "  note |",
                     "    text", "\t"]),
    max_size=5,
)


@st.composite
def documents(draw):
    lines = ["!kirvl 1"]
    for _ in range(draw(st.integers(1, 3))):
        names = draw(st.lists(NAMES, min_size=1, max_size=4, unique=True))
        decls = [name + draw(TYPES) for name in names]
        if draw(st.booleans()) and len(names) > 1:
            decls[-1] = names[-1] + "[block]"
        lines.append("!fields " + "; ".join(decls))
        for _ in range(draw(st.integers(0, 4))):
            lines.append(";".join(draw(st.lists(INLINE, min_size=1, max_size=5))))
            lines.extend(draw(BLOCK_LINES))
    return "\n".join(lines) + "\n"


def parse_or_error(text, **kwargs):
    try:
        return kirv_native.kirvl_parse(text, **kwargs)
    except kirv_native.KirvlError as error:
        return error


@given(documents())
@settings(max_examples=300, suppress_health_check=[HealthCheck.too_slow])
def test_records_and_projections_agree(text):
    doc = parse_or_error(text)
    if isinstance(doc, kirv_native.KirvlError):
        return
    assert json.loads(doc.to_json()) == doc.records
    ndjson = kirv_native.kirvl_to_ndjson(text)
    assert ndjson == doc.to_ndjson()
    assert [json.loads(line) for line in ndjson.splitlines()] == doc.records
    assert kirv_native.kirvl_to_json(text) == doc.to_json()
    assert len(doc.records) == len(doc.record_lines) == len(doc.record_field_lists)


@given(documents(), st.booleans())
@settings(max_examples=200)
def test_streams_agree_with_parsing(text, validate):
    doc = parse_or_error(text, validate=validate)
    stream = kirv_native.kirvl_stream_records(text, validate=validate)
    records = []
    try:
        records.extend(stream)
    except kirv_native.KirvlError as error:
        assert isinstance(doc, kirv_native.KirvlError) and str(error) == str(doc)
        return
    assert [r.values for r in records] == doc.records
    assert [d for r in records for d in r.diagnostics] + stream.trailing_diagnostics == doc.diagnostics
    assert [r.index for r in records] == list(range(len(records)))


@given(documents(), st.data())
@settings(max_examples=300)
def test_mutated_documents_only_raise_kirvl_error(text, data):
    raw = bytearray(text.encode("utf-8"))
    for _ in range(data.draw(st.integers(1, 6))):
        if not raw:
            break
        at = data.draw(st.integers(0, len(raw) - 1))
        action = data.draw(st.sampled_from(["flip", "drop", "dup", "insert"]))
        if action == "flip":
            raw[at] = data.draw(st.sampled_from(b"\n\r\t ;'\"[]()!#:/-x\x00"))
        elif action == "drop":
            del raw[at]
        elif action == "dup":
            raw[at:at] = raw[at:at + data.draw(st.integers(1, 20))]
        else:
            raw[at:at] = data.draw(st.sampled_from([b"!fields ", b"###\n", b"\n  ", b"\r\n", b"[block]", b"\xef\xbb\xbf"]))
    mutated = raw.decode("utf-8", errors="replace")
    for validate in (False, True):
        result = parse_or_error(mutated, validate=validate)
        if isinstance(result, kirv_native.KirvlError):
            assert str(result) == f"KIRVL {result.kind} at line {result.line}: {result.message}"
            assert result.line >= 1
            continue
        assert json.loads(result.to_json()) == result.records
        assert all(set(d) == {"record_index", "line", "kind", "message"} for d in result.diagnostics)
        assert all(set(f) == {"line", "arity", "fields"} for f in result.field_lists)
        assert len(result.record_field_lists) == len(result.records) == len(result.record_lines)
        assert all(0 <= i < len(result.field_lists) for i in result.record_field_lists)


@given(documents(), st.sampled_from(["\n", "\r\n"]))
@settings(max_examples=100, deadline=None)
def test_file_streams_agree_with_in_memory_streams(text, line_end):
    text = text.replace("\n", line_end)
    with tempfile.TemporaryDirectory() as directory:
        path = pathlib.Path(directory) / "doc.kirvl"
        path.write_bytes(text.encode("utf-8"))

        def collect(stream_of):
            out = []
            try:
                for record in stream_of():
                    out.append((record.values, record.diagnostics, record.line))
            except kirv_native.KirvlError as error:
                out.append(str(error))
            return out

        assert collect(lambda: kirv_native.kirvl_stream_file_records(path)) == collect(
            lambda: kirv_native.kirvl_stream_records(text))


def typed(value):
    """The value with the type of every part spelled out, keys in order: 1, 1.0 and True differ."""
    if isinstance(value, dict):
        return [(key, typed(item)) for key, item in value.items()]
    if isinstance(value, list):
        return [typed(item) for item in value]
    return type(value).__name__, repr(value)


@given(documents(), st.booleans(), st.sampled_from(["", "\ufeff"]), st.sampled_from(["\n", "\r\n"]))
@settings(max_examples=300)
def test_document_cells_read_as_the_stream_values(text, validate, bom, line_end):
    # A parsed document keeps its inline texts as slices of its own copy of
    # the text; a stream builds every value whole. Both must give the same
    # values of the same types.
    text = bom + text.replace("\n", line_end)
    doc = parse_or_error(text, validate=validate)
    if isinstance(doc, kirv_native.KirvlError):
        return
    streamed = [typed(record.values) for record in kirv_native.kirvl_stream_records(text, validate=validate)]
    assert [typed(record) for record in doc.records] == streamed
    assert [typed(doc[i]) for i in range(len(doc))] == streamed
    assert [typed(record) for record in doc] == streamed
