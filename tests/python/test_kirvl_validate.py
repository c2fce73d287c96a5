"""The validating mode: declared constraints reported as ConstraintViolation
diagnostics, at most one per field, without changing values."""

import pytest

import kirv_native
from kirvl_text import diagnostics, kirvl


def violations(fields, *records):
    text = kirvl(f"!fields {fields}", *records)
    return [(line, message) for kind, line, message in diagnostics(text, validate=True) if kind == "ConstraintViolation"]


@pytest.mark.parametrize(
    "fields, record, message",
    [
        ("f[required]; g", "; 1", "`f` is required"),
        ("f[required]; g", "''; 1", "`f` is required"),
        ("f[required, min:5]; g", "; 1", "`f` is required"),
        ("f[type:int]", "x", None),  # the constraint type drives the cast: x is Null, and f is not required
        ("f(string)[type:int]", "7", "`f` expected type `int`"),
        ("f(string)[type:float]", "7", "`f` expected type `float`"),
        ("f[type:float]", "7", None),
        ("f(bool)[type:string]", "true", "`f` expected type `string`"),
        ("f(string)[type:bool]", "true", "`f` expected type `bool`"),
        ("f[type:date]", "whatever", None),
        ("f[enum:a|b]", "c", "`f` must be one of [a|b]"),
        ("f[enum:a|b]", "b", None),
        ("f[enum:2|3]", "2.0", None),
        ("f[enum:2|3]", "3", None),
        ("f[enum:true]", "true", None),
        ("f[enum:]", "x", "`f` must be one of []"),
        ("f[enum:a]", "'a'", None),  # a quoted part is the text between its quotes
        ("f[enum:a]", "'a'b'", "`f` must be one of [a]"),  # an unquoted part keeps its quotes
        ("f[max:2]", "abc", "`f` value 3 exceeds max 2"),
        ("f[min:5]", "abc", "`f` value 3 is below min 5"),
        ("f[min:0.5]", "0.25", "`f` value 0.25 is below min 0.5"),
        ("f[max:1e3]", "1500", "`f` value 1500 exceeds max 1000"),
        ("f[min:1, max:2]", "true", None),
        ("f[max:nan]", "5", None),
        ("f[pattern:^[a-z]+$]", "abc", None),
        ("f[pattern:^[a-z]+$]", "abc1", "`f` does not match pattern /^[a-z]+$/"),
        ("f[pattern:b]", "abc", None),
        ("f[pattern:(]", "abc", None),
        ("f[pattern:\\d]", "7", None),  # 7 is an Int: patterns check strings only
        ("f[pattern:(a)\\1]", "aa", None),  # back-references do not compile: skipped
        ("f[pattern:" + "a" * 257 + "]", "b", None),
        ("f[readonly]", "x", None),
        ("f[enum:x, max:0]", "y", "`f` must be one of [x]"),
    ],
)
def test_constraint_checks(fields, record, message):
    expected = [] if message is None else [(3, message)]
    assert violations(fields, record) == expected


def test_pattern_at_length_limit_is_checked():
    pattern = "z" * 256
    assert violations(f"f[pattern:{pattern}]", "abc") == [(3, f"`f` does not match pattern /{pattern}/")]


def test_violations_of_block_fields_cite_the_key_line():
    found = violations("a; b[block, required]; c[block, max:1]", "1", "  c hello", "2")
    assert found == [(3, "`b` is required"), (4, "`c` value 5 exceeds max 1"), (5, "`b` is required")]


def test_validation_is_off_by_default_and_keeps_values():
    text = kirvl("!fields f[max:1]", "99")
    assert diagnostics(text) == []
    assert kirv_native.kirvl_parse(text, validate=True).records == [{"f": 99}]


def test_validating_streams_report_per_record():
    text = kirvl("!fields f[required]; g", "; 1", "x; 2")
    records = list(kirv_native.kirvl_stream_records(text, validate=True))
    assert [len(r.diagnostics) for r in records] == [1, 0]
    assert records[0].diagnostics[0]["kind"] == "ConstraintViolation"
