"""The line-record part of the module: registration order, constants, the classes'
members, reprs and protocols, and argument errors."""

import gc
import pathlib

import pytest

import kirv_native
from kirvl_text import kirvl

KIRVL_NAMES = [
    "KirvlError",
    "KirvlDocument",
    "KirvlRecord",
    "KirvlStream",
    "KirvlFileStream",
    "kirvl_parse",
    "kirvl_load",
    "kirvl_stream",
    "kirvl_stream_records",
    "kirvl_stream_file",
    "kirvl_stream_file_records",
    "kirvl_to_json",
    "kirvl_to_ndjson",
    "kirvl_write",
    "KIRVL_VERSION",
    "MAX_KIRVL_RECORD_BYTES",
    "MAX_KIRVL_FIELDS",
    "MAX_KIRVL_FIELD_NAME_BYTES",
    "MAX_KIRVL_FIELD_LISTS",
    "MAX_KIRVL_RECORDS",
]

SAMPLE = kirvl("!fields id(int); name; tags[block]", "1; Ann", "  tags", "    - a", "2; Bob; extra")


def test_registered_after_the_document_functions_in_order():
    names = list(vars(kirv_native))
    present = [name for name in KIRVL_NAMES if hasattr(kirv_native, name)]
    assert [name for name in names if name in KIRVL_NAMES] == present
    assert names.index("KirvlError") > names.index("from_json")
    assert present == KIRVL_NAMES


def test_constants():
    assert (kirv_native.KIRVL_VERSION, kirv_native.MAX_KIRVL_RECORD_BYTES, kirv_native.MAX_KIRVL_RECORDS,
            kirv_native.MAX_KIRVL_FIELD_LISTS, kirv_native.MAX_KIRVL_FIELDS,
            kirv_native.MAX_KIRVL_FIELD_NAME_BYTES) == (1, 16777216, 16777216, 65536, 4096, 255)


def test_error_class():
    assert issubclass(kirv_native.KirvlError, ValueError)
    assert kirv_native.KirvlError.__module__ == "kirv_native"


@pytest.mark.parametrize("name", ["KirvlDocument", "KirvlRecord", "KirvlStream", "KirvlFileStream"])
def test_classes_have_no_public_constructor(name):
    cls = getattr(kirv_native, name)
    with pytest.raises(TypeError):
        cls()
    assert cls.__module__ == "kirv_native"


def test_document_members():
    doc = kirv_native.kirvl_parse(SAMPLE)
    assert repr(doc) == "<KirvlDocument version=1 records=2 field_lists=1 diagnostics=1>"
    assert len(doc) == 2 and doc.version == 1
    assert doc[0] == {"id": 1, "name": "Ann", "tags": ["a"]}
    assert doc[-1] == doc[1] == {"id": 2, "name": "Bob", "tags": None}
    assert list(doc) == doc.records
    assert doc.records is not doc.records
    assert doc.record_lines == [3, 6] and doc.record_field_lists == [0, 0]
    assert doc.field_list_for(1) == doc.field_lists[0]
    assert doc.field_list_for(2) is None and doc.field_list_for(99) is None and doc.field_list_for(2**70) is None
    assert doc.to_json() == '[{"id":1,"name":"Ann","tags":["a"]},{"id":2,"name":"Bob","tags":null}]'
    assert doc.to_ndjson() == '{"id":1,"name":"Ann","tags":["a"]}\n{"id":2,"name":"Bob","tags":null}\n'


@pytest.mark.parametrize("index", [2, -3, 2**40, 2**70, -(2**70)])
def test_document_index_out_of_range(index):
    with pytest.raises(IndexError, match="^KIRVL record index out of range$"):
        kirv_native.kirvl_parse(SAMPLE)[index]


@pytest.mark.parametrize("index, error", [(-1, OverflowError), (-(2**70), OverflowError), ("0", TypeError), (1.0, TypeError)])
def test_field_list_for_wants_a_non_negative_int(index, error):
    with pytest.raises(error):
        kirv_native.kirvl_parse(SAMPLE).field_list_for(index)


@pytest.mark.parametrize("cell", ["a" * 600, "\u00e9" * 300])
def test_document_outlives_the_text_it_was_parsed_from(cell):
    # The document reads its texts from the str it was given; once the
    # caller has dropped that str, memory of its size is handed out again
    # (filler stays alive while the records are read).
    doc = kirv_native.kirvl_parse("".join(["!kirvl 1\n", "!fields a; b(int)\n", f"{cell}; 7\n"] * 3))
    filler = ["".join(["#", "z" * (len(cell) * 6 + 40)]) for _ in range(2000)]
    assert doc.records == [{"a": cell, "b": 7}] * 3
    assert doc.to_json() == '[' + ','.join([f'{{"a":"{cell}","b":7}}'] * 3) + ']'
    del filler


def test_empty_document_projections():
    doc = kirv_native.kirvl_parse("!kirvl 1\n")
    assert (doc.to_json(), doc.to_ndjson(), doc.records, len(doc)) == ("[]", "", [], 0)
    assert kirv_native.kirvl_to_json("!kirvl 1\n") == "[]"
    assert kirv_native.kirvl_to_ndjson("!kirvl 1\n") == ""


def test_record_members():
    first, second = kirv_native.kirvl_stream_records(SAMPLE)
    assert repr(first) == "<KirvlRecord index=0 line=3 fields=3>"
    assert (second.index, second.line, second.field_list) == (1, 6, 0)
    assert first.values is first.to_dict() is first.values
    assert first["name"] == "Ann" and first.get("name") == "Ann"
    assert first.get("nope") is None and first.get("nope", 5) == 5 and first.get(key="nope", default=1) == 1
    assert first.keys() == ["id", "name", "tags"] == list(first)
    assert first.items() == [("id", 1), ("name", "Ann"), ("tags", ["a"])]
    assert "id" in first and "nope" not in first and len(first) == 3
    assert first.diagnostics == [] and second.diagnostics[0]["kind"] == "ExtraFields"
    with pytest.raises(KeyError) as raised:
        first["nope"]
    assert raised.value.args == ("no field nope",)
    with pytest.raises(KeyError) as raised:
        first[7]
    assert raised.value.args == ("no field 7",)


def test_records_take_part_in_garbage_collection():
    (record,) = kirv_native.kirvl_stream_records(kirvl("!fields a", "1"))
    record.values["self"] = record
    assert gc.is_tracked(record)
    del record
    gc.collect()


def test_stream_members():
    stream = kirv_native.kirvl_stream(SAMPLE + "# ends the block\n  orphan\n")
    assert iter(stream) is stream and stream.version == 1
    assert stream.field_lists == []  # read so far: nothing past the prologue yet
    assert list(stream) == kirv_native.kirvl_parse(SAMPLE).records
    assert stream.field_lists == kirv_native.kirvl_parse(SAMPLE).field_lists
    assert [d["kind"] for d in stream.trailing_diagnostics] == ["OrphanBlockLine"]


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: kirv_native.kirvl_parse(), "kirvl_parse() missing 1 required positional argument: 'text'"),
        (lambda: kirv_native.kirvl_parse(b"x"), "argument 'text': 'bytes' object is not an instance of 'str'"),
        (lambda: kirv_native.kirvl_parse("x", True), "kirvl_parse() takes 1 positional arguments but 2 were given"),
        (lambda: kirv_native.kirvl_parse("x", validate=1), "argument 'validate': 'int' object is not an instance of 'bool'"),
        (lambda: kirv_native.kirvl_parse("x", exact=True), "kirvl_parse() got an unexpected keyword argument 'exact'"),
        (lambda: kirv_native.kirvl_to_json(None), "argument 'text': 'None' is not an instance of 'str'"),
        (lambda: kirv_native.kirvl_load(3), "argument 'file_path': 'int' object is not an instance of 'str'"),
        (lambda: kirv_native.kirvl_stream_file(None), "argument 'file_path': 'None' is not an instance of 'str'"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


def test_load_accepts_path_like_objects(tmp_path):
    path = tmp_path / "a.kirvl"
    path.write_text(SAMPLE, encoding="utf-8")
    assert kirv_native.kirvl_load(path).records == kirv_native.kirvl_load(str(path)).records
    assert list(kirv_native.kirvl_stream_file(pathlib.PurePath(path))) == kirv_native.kirvl_parse(SAMPLE).records


def test_load_errors(tmp_path):
    with pytest.raises(FileNotFoundError, match=r"\(os error 2\)$"):
        kirv_native.kirvl_load(tmp_path / "missing.kirvl")
    bad = tmp_path / "bad.kirvl"
    bad.write_bytes(b"!kirvl 1\n\xff\n")
    with pytest.raises(OSError, match="^stream did not contain valid UTF-8$"):
        kirv_native.kirvl_load(bad)
    bad.write_bytes(b"!kirvl 3\n")
    with pytest.raises(kirv_native.KirvlError, match="UnsupportedVersion"):
        kirv_native.kirvl_load(bad, validate=True)
