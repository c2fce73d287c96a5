"""The KIRVL line grammar: prologue, comments, directives, classification, block
collection and the reader's hard errors."""

import pytest

import kirv_native
from kirvl_text import diagnostics, hard_error, kirvl


@pytest.mark.parametrize(
    "text, line, message",
    [
        ("", 1, "document has no `!kirvl <version>` prologue"),
        ("\n\n# only a comment\n// another\n", 4, "document has no `!kirvl <version>` prologue"),
        ("###\n!kirvl 1\n", 2, "document has no `!kirvl <version>` prologue"),
        ("!kirvl\n", 1, "expected `!kirvl <version>`, found `!kirvl`"),
        ("!kirvl one\n", 1, "prologue version must be a decimal integer, found `one`"),
        ("!kirvl 1.0\n", 1, "prologue version must be a decimal integer, found `1.0`"),
        ("!kirvl\t \n", 1, "expected `!kirvl <version>`, found `!kirvl`"),
        ("!kirvlx 1\n", 1, "expected `!kirvl <version>`, found `!kirvlx 1`"),
        ("\n!fields a\n", 2, "expected `!kirvl <version>`, found `!fields a`"),
        ("x" * 60 + "\n", 1, "expected `!kirvl <version>`, found `" + "x" * 48 + "\u2026`"),
    ],
)
def test_missing_prologue(text, line, message):
    error = hard_error(text)
    assert (error.kind, error.line, error.message) == ("MissingPrologue", line, message)


@pytest.mark.parametrize(
    "version",
    ["2", "0", "99999999999", "4294967297", "0" * 30 + "2"],
)
def test_unsupported_versions_are_quoted_whole(version):
    error = hard_error(f"!kirvl {version}\n")
    assert error.kind == "UnsupportedVersion"
    assert error.message == f"KIRVL version `{version}` is not supported (this build implements 1)"


@pytest.mark.parametrize(
    "prefix",
    [
        "\ufeff",
        "\n \n\t\n",
        "# notes\n// notes\n",
        "###\nanything !kirvl 2\n  indented\n###\n",
        "  ",
    ],
)
def test_prologue_after_skippable_lines(prefix):
    doc = kirv_native.kirvl_parse(prefix + "!kirvl 0001\n!fields a\n1\n")
    assert doc.version == 1
    assert doc.records == [{"a": 1}]


def test_error_text_form_and_attributes():
    error = hard_error("!kirvl 2\n")
    assert isinstance(error, ValueError)
    assert str(error) == "KIRVL UnsupportedVersion at line 1: KIRVL version `2` is not supported (this build implements 1)"
    assert error.args == (str(error),)
    assert (error.kind, error.line) == ("UnsupportedVersion", 1)


@pytest.mark.parametrize(
    "lines, kind, line, message",
    [
        (["!kirvl 2"], "UnsupportedVersion", 2, "KIRVL version `2` is not supported (this build implements 1)"),
        (["!kirvl"], "MissingPrologue", 2, "expected `!kirvl <version>`, found `!kirvl`"),
        (["!fields a", "!field b"], "UnknownDirective", 3,
         "`!field b` is neither a prologue nor a field list; a record starting with `!` must quote it"),
        (["!fields a", "!note"], "UnknownDirective", 3,
         "`!note` is neither a prologue nor a field list; a record starting with `!` must quote it"),
        (["!fields a", "!" + "n" * 60], "UnknownDirective", 3,
         "`!" + "n" * 47 + "\u2026` is neither a prologue nor a field list; a record starting with `!` must quote it"),
        (["1"], "NoFieldList", 2, "record line with no `!fields` in effect"),
        (["# c", "", "x; y"], "NoFieldList", 4, "record line with no `!fields` in effect"),
    ],
)
def test_body_hard_errors(lines, kind, line, message):
    error = hard_error(kirvl(*lines))
    assert (error.kind, error.line, error.message) == (kind, line, message)


def test_repeated_valid_prologue_is_ignored():
    doc = kirv_native.kirvl_parse(kirvl("!fields a", "1", "!kirvl 1", "2"))
    assert doc.records == [{"a": 1}, {"a": 2}]


@pytest.mark.parametrize(
    "lines, records",
    [
        (["!fields a", "# c", "// c", "1", "/x"], [{"a": 1}, {"a": "/x"}]),
        (["!fields a", "###", "1", "  2", "!bad", "###", "3"], [{"a": 3}]),
        # an indented "###" is an orphan line, not a toggle
        (["!fields a", "  ###", "4", "###", "!bad", "###"], [{"a": 4}]),
        (["!fields a", "1", "", "\r", "2"], [{"a": 1}, {"a": 2}]),
        (["!fields a", "\u00a0", "5"], [{"a": 5}]),
    ],
)
def test_comments_blank_lines_and_comment_blocks(lines, records):
    assert kirv_native.kirvl_parse(kirvl(*lines)).records == records


# KIRV text and KIRVL start a comment line by the same rule.
@pytest.mark.parametrize(
    "line, comment",
    [("#", True), ("##", True), ("# c", True), ("### x", True), ("//", True), ("//x", True),
     ("/", False), ("/x", False), ("/ /", False)],
)
def test_kirv_and_kirvl_agree_on_comment_lines(line, comment):
    try:
        kirv_skips = kirv_native.parse(f"a 1\n{line}\nb 2\n", strict=True) == {"a": 1, "b": 2}
    except ValueError:  # a line that is no comment and no key line is a loss
        kirv_skips = False
    kirvl_skips = kirv_native.kirvl_parse(kirvl("!fields a", "1", line, "2")).records == [{"a": 1}, {"a": 2}]
    assert (kirv_skips, kirvl_skips) == (comment, comment)


def test_crlf_reads_like_lf():
    lines = ["!fields a; b[block]", "1", "  b", "    c 2", "", "2"]
    lf = kirvl(*lines)
    crlf = lf.replace("\n", "\r\n")
    assert kirv_native.kirvl_parse(crlf).records == kirv_native.kirvl_parse(lf).records
    assert kirv_native.kirvl_parse(crlf).records[0]["b"] == {"c": 2}


def test_text_without_final_line_feed():
    assert kirv_native.kirvl_parse("!kirvl 1\n!fields a\n7").records == [{"a": 7}]


def test_orphan_lines_travel_with_the_next_record():
    text = kirvl("!fields a", "  stray", "1", "2", "!fields a", "  late", "# c", "  later")
    doc = kirv_native.kirvl_parse(text)
    assert doc.diagnostics == [
        {"record_index": 0, "line": 3, "kind": "OrphanBlockLine",
         "message": "indented line `stray` has no open record; discarded"},
        {"record_index": 2, "line": 7, "kind": "OrphanBlockLine",
         "message": "indented line `late` has no open record; discarded"},
        {"record_index": 2, "line": 9, "kind": "OrphanBlockLine",
         "message": "indented line `later` has no open record; discarded"},
    ]
    assert len(doc.records) == len(doc.record_lines) == len(doc.record_field_lists) == 2


def test_orphan_trailing_after_repeated_field_list():
    doc = kirv_native.kirvl_parse(kirvl("!fields a", "1", "2", "!fields a", "  x"))
    assert doc.record_lines == [3, 4]
    assert doc.diagnostics[-1]["kind"] == "OrphanBlockLine"
    assert doc.diagnostics[-1]["record_index"] == 2


def test_block_text_keeps_inner_blank_lines_only():
    text = kirvl("!fields a; b[block]", "1", "  b |", "    one", "", "    two", "", "", "2")
    doc = kirv_native.kirvl_parse(text)
    assert doc.records[0]["b"] == kirv_native.parse("b |\n  one\n\n  two\n")["b"]
    assert doc.record_lines == [3, 10]


def test_comment_lines_end_a_block_unless_indented():
    text = kirvl("!fields a; b[block]", "1", "  b 1", "# ends the block", "  b 2")
    doc = kirv_native.kirvl_parse(text)
    assert doc.records == [{"a": 1, "b": 1}]
    assert doc.diagnostics[0]["kind"] == "OrphanBlockLine"
    indented = kirvl("!fields a; b[block]", "1", "  # not a comment of the reader", "  b 2")
    assert kirv_native.kirvl_parse(indented).records == [{"a": 1, "b": 2}]


def test_field_list_in_effect_changes_for_later_records():
    doc = kirv_native.kirvl_parse(kirvl("!fields a", "1", "!fields b; c", "2; 3"))
    assert doc.records == [{"a": 1}, {"b": 2, "c": 3}]
    assert doc.record_field_lists == [0, 1]
    assert doc.field_list_for(0)["line"] == 2
    assert doc.field_list_for(1)["line"] == 4


def test_stream_ends_after_hard_error():
    stream = kirv_native.kirvl_stream(kirvl("!fields a", "1", "!nope", "2"))
    assert next(stream) == {"a": 1}
    with pytest.raises(kirv_native.KirvlError) as raised:
        next(stream)
    assert raised.value.kind == "UnknownDirective"
    with pytest.raises(StopIteration):
        next(stream)
    assert stream.trailing_diagnostics == []


def test_stream_prologue_errors_raise_at_creation():
    with pytest.raises(kirv_native.KirvlError):
        kirv_native.kirvl_stream("!fields a\n1\n")
    with pytest.raises(kirv_native.KirvlError):
        kirv_native.kirvl_stream_records("")


def test_no_partial_document_on_late_error():
    text = kirvl("!fields a", *[str(i) for i in range(100)], "!bad")
    assert hard_error(text).line == 103
    assert diagnostics(kirvl("!fields a", "1")) == []
