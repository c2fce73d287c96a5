"""Record assembly: inline parts and quoting, part counts, block fields and the
lines of block keys, the order of a record's diagnostics, and truncation."""

import pytest

import kirv_native
from kirvl_text import diagnostics, kirvl

FIELDS = "!fields id(int); name; note[block]"


@pytest.mark.parametrize(
    "record_line, values, found",
    [
        ("1; Ann", {"id": 1, "name": "Ann"}, []),
        ("1;  Ann  ", {"id": 1, "name": "Ann"}, []),
        ("1", {"id": 1, "name": None},
         [("MissingFields", "record has 1 inline part(s), field list declares 2; 1 trailing field(s) set to null")]),
        ("1; Ann; x", {"id": 1, "name": "Ann"},
         [("ExtraFields", "record has 3 inline part(s), field list declares 2; 1 discarded")]),
        ("1; Ann;", {"id": 1, "name": "Ann"},
         [("ExtraFields", "record has 3 inline part(s), field list declares 2; 1 discarded")]),
        ("1;;;;", {"id": 1, "name": None},
         [("ExtraFields", "record has 5 inline part(s), field list declares 2; 3 discarded")]),
        (";", {"id": None, "name": None}, []),
        (";\t ", {"id": None, "name": None}, []),
        ("; Ann", {"id": None, "name": "Ann"}, []),
        ("x; Ann", {"id": None, "name": "Ann"}, [("CastFailed", "field `id`: `x` is not a valid int")]),
        ('"7"; Ann', {"id": "7", "name": "Ann"}, []),
        ("''; Ann", {"id": "", "name": "Ann"}, []),
        ('1; "a;b"', {"id": 1, "name": "a;b"}, []),
        ('1; "a;b"  ', {"id": 1, "name": "a;b"}, []),
        ('1; " padded "', {"id": 1, "name": " padded "}, []),
        ('1; "a"b"', {"id": 1, "name": '"a"b"'}, []),
        ("1; 'say \"hi\"'", {"id": 1, "name": 'say "hi"'}, []),
        ('1; "open', {"id": 1, "name": '"open'}, []),
        # a ";" always ends an unquoted part, even between quote characters
        ('1; "a" x; y"', {"id": 1, "name": '"a" x'},
         [("ExtraFields", "record has 3 inline part(s), field list declares 2; 1 discarded")]),
    ],
)
def test_inline_parts(record_line, values, found):
    text = kirvl(FIELDS, record_line)
    doc = kirv_native.kirvl_parse(text)
    assert doc.records == [{**values, "note": None}]
    assert [(kind, message) for kind, line, message in diagnostics(text)] == found
    assert all(line == 3 for _, line, _ in diagnostics(text))


def test_missing_and_extra_counts_ignore_block_fields_in_between():
    text = kirvl("!fields a; b[block]; c", "1")
    assert kirv_native.kirvl_parse(text).records == [{"a": 1, "b": None, "c": None}]
    assert diagnostics(text) == [
        ("MissingFields", 3, "record has 1 inline part(s), field list declares 2; 1 trailing field(s) set to null")]
    assert kirv_native.kirvl_parse(kirvl("!fields a; b[block]; c", "1; 2")).records == [{"a": 1, "b": None, "c": 2}]


def test_values_follow_declaration_order():
    doc = kirv_native.kirvl_parse(kirvl("!fields z; b[block]; a", "1; 2", "  b 3"))
    assert list(doc.records[0]) == ["z", "b", "a"]


@pytest.mark.parametrize(
    "block, note, found",
    [
        (["  note hello"], "hello", []),
        (["  note", "    x 1", "    y", "      - a"], {"x": 1, "y": ["a"]}, []),
        (["  note |", "    two", "    lines"], "two\nlines", []),
        (["  id 5"], None,
         [("BlockFieldNotDeclared", 4,
           "block key `id` matches a field that is not declared [block]; inline value kept")]),
        (["  other 1"], None, [("UnknownBlockKey", 4, "block key `other` matches no declared field")]),
        (["  b 1", "  a 2"], None,
         [("UnknownBlockKey", 5, "block key `a` matches no declared field"),
          ("UnknownBlockKey", 4, "block key `b` matches no declared field")]),
        (["  ab 1", "  a 2", "  B 3"], None,
         [("UnknownBlockKey", 6, "block key `B` matches no declared field"),
          ("UnknownBlockKey", 5, "block key `a` matches no declared field"),
          ("UnknownBlockKey", 4, "block key `ab` matches no declared field")]),
        # the comment line sets the minimum indentation: `other` is not found as a key line
        (["  # c", "    other 1"], None, [("UnknownBlockKey", 3, "block key `other` matches no declared field")]),
        (["  note 1", "  note 2"], 2, []),
        (["  other(int) 1", "  other 2"], None, [("UnknownBlockKey", 4, "block key `other` matches no declared field")]),
        (["  \u00a0"], None, []),
    ],
)
def test_block_fields(block, note, found):
    text = kirvl(FIELDS, "1; Ann", *block)
    doc = kirv_native.kirvl_parse(text)
    assert doc.records == [{"id": 1, "name": "Ann", "note": note}]
    assert [(kind, line, message) for kind, line, message in diagnostics(text)] == found


def test_block_key_lines_follow_the_running_minimum_indentation():
    # z is deeper than the minimum so far: not a key line, reported on the record line
    text = kirvl("!fields a", "1", "    other 1", "  y 2", "      z 3")
    found = diagnostics(text)
    assert [(line, message.split("`")[1]) for _, line, message in found] == [(4, "other"), (5, "y"), (3, "z")]


def test_block_keys_inside_lists_are_not_top_level():
    text = kirvl("!fields a; b[block]", "1", "  b", "    - x", "  - stray")
    doc = kirv_native.kirvl_parse(text)
    assert doc.records[0]["b"] == ["x"]


def test_orphan_comes_before_record_diagnostics():
    text = kirvl("!fields id(int); name", "  stray", "x")
    assert [kind for kind, _, _ in diagnostics(text)] == ["OrphanBlockLine", "CastFailed", "MissingFields"]


def test_record_line_of_exactly_the_limit_loses_its_block():
    line = "a" * kirv_native.MAX_KIRVL_RECORD_BYTES
    text = kirvl("!fields a; b[block]", line, "  b 1")
    doc = kirv_native.kirvl_parse(text)
    assert doc.records[0]["b"] is None and len(doc.records[0]["a"]) == len(line)
    assert diagnostics(text) == [
        ("RecordTruncated", 3, f"record is {len(line) + 5} bytes, truncated to the 16777216 byte limit")]


def test_long_record_line_is_cut_on_a_character_boundary():
    line = "\u00e9" * 9_000_000  # 18,000,000 bytes
    doc = kirv_native.kirvl_parse(kirvl("!fields a", line, "  x 1", "2"))
    assert doc.records[0]["a"] == "\u00e9" * 8_388_608
    assert doc.records[1] == {"a": 2}
    assert doc.diagnostics[0]["message"] == "record is 18000005 bytes, truncated to the 16777216 byte limit"
    assert len(doc.diagnostics) == 1  # the block was dropped, so its key is never seen


def test_block_is_cut_to_the_room_left():
    body = "x" * (kirv_native.MAX_KIRVL_RECORD_BYTES - 20)
    text = kirvl("!fields a; b[block]", "1", "  b |", "    " + body, "    tail line")
    doc = kirv_native.kirvl_parse(text)
    truncated = doc.diagnostics[0]
    assert truncated["message"].startswith(f"record is {1 + 6 + 4 + len(body) + 1 + 13} bytes")
    assert doc.records[0]["b"].startswith("x" * 1000) and "tail" not in doc.records[0]["b"]


def test_block_beyond_parser_limits_is_reported():
    text = kirvl("!fields a; b[block]", "1", "  b |", "    " + "y" * 1_100_000)
    assert diagnostics(text) == [
        ("RecordTruncated", 3, "block content exceeded a KIRV parser limit (\u00a713) and was truncated")]
    assert kirv_native.kirvl_parse(text).records[0]["b"].startswith("yyy")
