"""Field declarations: every declaration error, the declaration dicts, the limits
of field lists, and the typed and untyped readings of inline parts."""

import pytest

import kirv_native
from kirvl_text import diagnostics, hard_error, kirvl


@pytest.mark.parametrize(
    "fields_line, kind, message",
    [
        ("!fields", "MalformedFieldList", "`!fields` declares no fields"),
        ("!fields   ", "MalformedFieldList", "`!fields` declares no fields"),
        ("!fields a;;b", "MalformedFieldList", "empty field declaration"),
        ("!fields a;b;", "MalformedFieldList", "empty field declaration"),
        ("!fields (int)", "MalformedFieldList", "field declaration `(int)` has no name"),
        ("!fields a; [block]", "MalformedFieldList", "field declaration `[block]` has no name"),
        ("!fields x(int", "MalformedFieldList", "unterminated `(` in field declaration `x(int`"),
        ("!fields x[min:1", "MalformedFieldList", "unterminated `[` in field declaration `x[min:1`"),
        ("!fields x[a[b]", "MalformedFieldList", "unterminated `[` in field declaration `x[a[b]`"),
        ("!fields x:env", "MarkerChain", "marker chain `:env` is not allowed in a field declaration"),
        ("!fields x(int):upper", "MarkerChain", "marker chain `:upper` is not allowed in a field declaration"),
        ("!fields x(int) extra", "MalformedFieldList", "trailing `extra` in field declaration `x(int) extra`"),
        ("!fields name (int)", "MalformedFieldList", "trailing `(int)` in field declaration `name (int)`"),
        ("!fields name [block]", "MalformedFieldList", "trailing `[block]` in field declaration `name [block]`"),
        ("!fields x(random:int)", "NonDeterministicHint", "non-deterministic type hint `random:int` on field `x`"),
        ("!fields x(random)", "NonDeterministicHint", "non-deterministic type hint `random` on field `x`"),
        ("!fields x[type:random]", "NonDeterministicHint", "non-deterministic type hint `random` on field `x`"),
        ("!fields x(int)[type:random:bool]", "NonDeterministicHint",
         "non-deterministic type hint `random:bool` on field `x`"),
        ("!fields x(int)[block]", "BlockWithType", "field `x` combines `block` with a type"),
        ("!fields x()[block]", "BlockWithType", "field `x` combines `block` with a type"),
        ("!fields x[block, type:int]", "BlockWithType", "field `x` combines `block` with a type"),
        ("!fields a; a", "DuplicateField", "duplicate field name `a`"),
        ("!fields a[block]; b[block]", "ZeroArity",
         "field list has arity 0 \u2014 every field is declared [block]; at least one inline field is required"),
        ("!fields " + "n" * 256, "LimitExceeded", "field name is 256 bytes, limit is 255"),
        ("!fields a(int) " + "t" * 60, "MalformedFieldList",
         "trailing `" + "t" * 48 + "\u2026` in field declaration `a(int) " + "t" * 41 + "\u2026`"),
    ],
)
def test_declaration_errors(fields_line, kind, message):
    error = hard_error(kirvl("# c", fields_line))
    assert (error.kind, error.line, error.message) == (kind, 3, message)


def test_declaration_dicts():
    doc = kirv_native.kirvl_parse(
        kirvl("!fields id(int); name[required, readonly, min:1, max:5.5, pattern:[a-z]+, enum:a|b]; "
              "tags[block]; t[type:float]; h( date )")
    )
    (field_list,) = doc.field_lists
    assert field_list["line"] == 2 and field_list["arity"] == 4
    assert list(field_list) == ["line", "arity", "fields"]
    fields = field_list["fields"]
    assert [f["name"] for f in fields] == ["id", "name", "tags", "t", "h"]
    assert list(fields[0]) == ["name", "type", "block", "required", "readonly", "min", "max", "pattern", "enum"]
    assert fields[0]["type"] == "int"
    assert fields[1] == {"name": "name", "type": None, "block": False, "required": True, "readonly": True,
                         "min": 1.0, "max": 5.5, "pattern": "[a-z]+", "enum": ["a", "b"]}
    assert fields[2]["block"] is True and fields[2]["type"] is None
    assert fields[3]["type"] == "float"
    assert fields[4]["type"] == "date"


def test_field_name_of_255_bytes_is_accepted():
    name = "\u00e9" * 127 + "x"  # 255 bytes
    doc = kirv_native.kirvl_parse(kirvl(f"!fields {name}", "1"))
    assert doc.records == [{name: 1}]


# The reader ends a name only at a space, tab, "(", ":" or "[" and keeps
# other White_Space inside it; the writer refuses any White_Space in a name.
@pytest.mark.parametrize(
    "name, shown",
    [("a\u00a0b", "\\u{a0}"), ("a\x0bb", "\\u{b}"), ("a\x0cb", "\\u{c}"), ("a\u3000b", "\\u{3000}")],
)
def test_white_space_inside_a_name_is_read_but_not_written(name, shown):
    doc = kirv_native.kirvl_parse(kirvl(f"!fields {name}; z", "1; 2"))
    assert doc.records == [{name: 1, "z": 2}]
    with pytest.raises(kirv_native.KirvlError) as raised:
        kirv_native.kirvl_write([{name: 1}])
    assert (raised.value.kind, raised.value.message) == (
        "Unwritable",
        f"field name `{name}` contains `{shown}`, which §5.1.1 excludes; it would read back as a different schema",
    )


def test_field_count_limit():
    names = [f"f{i}" for i in range(4097)]
    doc = kirv_native.kirvl_parse(kirvl("!fields " + ";".join(names[:4096]), "1"))
    assert len(doc.records[0]) == 4096
    error = hard_error(kirvl("!fields " + ";".join(names)))
    assert (error.kind, error.message) == ("LimitExceeded", "more than 4096 fields in one field list")


def test_field_list_count_limit():
    error = hard_error(kirvl(*["!fields a"] * 65537))
    assert (error.kind, error.line, error.message) == (
        "LimitExceeded", 65538, "more than 65536 field lists in one document")
    assert len(kirv_native.kirvl_parse(kirvl(*["!fields a"] * 65536)).field_lists) == 65536


def test_same_name_in_different_lists():
    doc = kirv_native.kirvl_parse(kirvl("!fields a", "1", "!fields a", "2"))
    assert doc.records == [{"a": 1}, {"a": 2}]


def test_nested_brackets_stay_in_the_constraint_block():
    doc = kirv_native.kirvl_parse(kirvl("!fields x[pattern:[a-z]+]", "abc"))
    assert doc.field_lists[0]["fields"][0]["pattern"] == "[a-z]+"


@pytest.mark.parametrize(
    "type_name, part, value",
    [
        ("int", "+7", 7),
        ("int", "-0", 0),
        ("int", "-9223372036854775808", -9223372036854775808),
        ("bool", "true", True),
        ("bool", "false", False),
        ("float", "1e3", 1000.0),
        ("float", "-.5", -0.5),
        ("float", "7", 7.0),
        ("string", "007", "007"),
        ("string", "a b", "a b"),
        ("date", "42", 42),
        ("", "true", True),
    ],
)
def test_typed_casts(type_name, part, value):
    doc = kirv_native.kirvl_parse(kirvl(f"!fields x({type_name}); y", f"{part}; 1"))
    assert doc.records[0]["x"] == value
    assert type(doc.records[0]["x"]) is type(value)
    assert doc.diagnostics == []


@pytest.mark.parametrize(
    "type_name, part",
    [
        ("int", "7.0"),
        ("int", "1_000"),
        ("int", "9223372036854775808"),
        ("int", "+"),
        ("int", "0x10"),
        ("float", "inf"),
        ("float", "NaN"),
        ("float", "1e400"),
        ("float", "1e"),
        ("bool", "True"),
        ("bool", "1"),
    ],
)
def test_failed_typed_casts_give_null_and_a_diagnostic(type_name, part):
    text = kirvl(f"!fields x({type_name}); y", f"{part}; 1")
    assert kirv_native.kirvl_parse(text).records == [{"x": None, "y": 1}]
    assert diagnostics(text) == [("CastFailed", 3, f"field `x`: `{part}` is not a valid {type_name}")]


def test_cast_failure_quotes_long_parts_elided():
    part = "9" * 70
    assert diagnostics(kirvl("!fields x(int)", part)) == [
        ("CastFailed", 3, f"field `x`: `{'9' * 48}\u2026` is not a valid int")]


def test_type_from_constraints_applies_when_there_is_no_hint():
    assert kirv_native.kirvl_parse(kirvl("!fields x[type:int]", "12")).records == [{"x": 12}]
    assert diagnostics(kirvl("!fields x[type:int]", "a")) == [("CastFailed", 3, "field `x`: `a` is not a valid int")]


@pytest.mark.parametrize(
    "part, value",
    [
        ("42", 42),
        ("-1.5", -1.5),
        ("null", None),
        ("true", True),
        ("hello world", "hello world"),
        ("'a'b'", "'a'b'"),
        ("\"x\"y\"", "\"x\"y\""),
        ("'", "'"),
    ],
)
def test_untyped_inline_values(part, value):
    assert kirv_native.kirvl_parse(kirvl("!fields x", part)).records == [{"x": value}]
