"""kirvl_write and KirvlDocument.to_kirvl: exact canonical texts, argument
rules, and the refusals of values that would read back as something else."""

import gc
import math
import sys
from collections import OrderedDict

import pytest

import kirv_native
from kirv_native import KirvlError, kirvl_parse, kirvl_write

from kirvl_text import kirvl


@pytest.mark.parametrize(
    "records, fields, lines",
    [
        ([{"id": 1, "name": "Ann"}, {"id": 2, "name": "42"}], None, ["!fields id; name", "1; Ann", '2; "42"']),
        ([{"i": -7, "f": 1.0, "g": 1e20, "b": True, "n": None}], None,
         ["!fields i; f; g; b; n", "-7; 1.0; 100000000000000000000.0; true; "]),
        ([{"f": 2.5e-7, "t": "x"}], None, ["!fields f; t", "0.00000025; x"]),
        ([{"a": math.nan, "b": 1}, {"a": math.inf, "b": -math.inf}], None, ["!fields a; b", "; 1", ";"]),
        ([{}, {"a": None}], ["a"], ["!fields a", ";", ";"]),
        ([{"t": ""}, {"t": " x"}, {"t": "a;b"}, {"t": "#c"}, {"t": "//c"}, {"t": "!d"}, {"t": "'q"}, {"t": "true"}],
         None, ["!fields t", '""', '" x"', '"a;b"', '"#c"', '"//c"', '"!d"', "\"'q\"", '"true"']),
        ([{"t": 'say "hi" '}], None, ["!fields t", "'say \"hi\" '"]),
        ([{"id": 1, "t": "a\nb"}], None, ["!fields id; t[block]", "1", "  t |+", "    a", "    b"]),
        ([{"id": 1, "t": "' x \""}], None, ["!fields id; t[block]", "1", "  t ' x \""]),
        # Without another inline column, a text with both quotes stays on
        # the record line, bare, when the reader takes it back as it is.
        ([{"t": "'\""}, {"t": "'a'\" b"}], None, ["!fields t", "'\"", "'a'\" b"]),
        ([{"a": "x\ny", "b": "\"a'"}], None, ["!fields a[block]; b", "\"a'", "  a |+", "    x", "    y"]),
        # A carriage return, which alone would promote the field, is kept
        # inside quotes; a parsed "1\r\r\n" record line gives such a text.
        ([{"t": "1\r"}, {"t": "a;\rb"}], None, ["!fields t", '"1\r"', '"a;\rb"']),
        ([{"id": 1, "o": {"b": [], "a": {"z": "1"}}}], None,
         ["!fields id; o[block]", "1", "  o", "    a", '      z "1"', "    b:join"]),
        ([{"id": 1, "l": [1, "x", None, {"k": "v", "n": 2}]}], None,
         ["!fields id; l[block]", "1", "  l", "    - 1", "    - x", "    - null", "    - k v", "      n 2"]),
        ([{"id": 1, "o": {"n": "a #b"}}], None, ["!fields id; o[block]", "1", "  o", "    n |+", "      a #b"]),
        ([{"x": "42"}], [{"name": "x", "type": "string"}], ["!fields x(string)", "42"]),
        ([{"x": 5}], [{"name": "x", "type": "int"}, {"name": "y", "block": True}], ["!fields x(int); y[block]", "5"]),
        ([], ["a", "b"], ["!fields a; b"]),
        ([{"b": 1, "a": 2}, {"c": 3}], None, ["!fields b; a; c", "1; 2; ", "; ; 3"]),
        ([OrderedDict([("b", 1), ("a", 2)])], None, ["!fields a; b", "2; 1"]),
    ],
)
def test_exact_texts(records, fields, lines):
    text = kirvl_write(records, fields)
    assert text == kirvl(*lines)


@pytest.mark.parametrize("bound", ["min:inf", "max:-inf", "min:NaN"])
def test_bounds_past_every_number_read_back(bound):
    text = kirvl(f"!fields x[{bound}]; y", "1; 2")
    assert kirvl_parse(text).to_kirvl() == text


def test_written_constraints_keep_their_fixed_order():
    doc = kirvl_parse(kirvl("!fields x(int)[min:1, required, max:2.5]; y[enum:a|b, type:int]", "1; 2"))
    assert doc.to_kirvl() == kirvl("!fields x(int)[required, min:1, max:2.5]; y[type:int, enum:a|b]", "1; 2")


def test_to_kirvl_writes_one_group_per_run_of_a_field_list():
    doc = kirvl_parse(kirvl("!fields a", "1", "!fields b; c[block]", "x", "  c", "    d 1", "!fields a", "2", "3"))
    assert doc.to_kirvl() == kirvl("!fields a", "1", "!fields b; c[block]", "x", "  c", "    d 1", "!fields a", "2",
                                   "3")


@pytest.mark.parametrize(
    "text, written",
    [(kirvl(), kirvl()), (kirvl("!fields a; b", "!fields c"), kirvl("!fields a; b"))],
)
def test_to_kirvl_of_documents_without_records(text, written):
    assert kirvl_parse(text).to_kirvl() == written


@pytest.mark.parametrize(
    "records, fields, error, message",
    [
        (1, None, TypeError, "'int' object is not iterable"),
        ([1], None, TypeError, "each KIRVL record must be a mapping"),
        ([[1]], None, TypeError, "each KIRVL record must be a mapping"),
        ([{"a": object()}], None, TypeError, "cannot convert object"),
        ([{}], "a", TypeError, "fields must be a sequence of field specs, not a single string; pass e.g. [\"id\", "),
        ([{}], [1], TypeError, "field spec must be a str or a dict with a `name` key"),
        ([{}], [{"type": "int"}], TypeError, "field spec dict requires a `name` key"),
        ([{}], [{"name": 1}], TypeError, "argument 'name'"),
        ([{}], [{"name": "x", "block": 1}], TypeError, "argument 'block'"),
        ([{}], [{"name": "x", "type": 1}], TypeError, "argument 'type'"),
        ([{}], 5, TypeError, "'int' object is not iterable"),
    ],
)
def test_argument_errors(records, fields, error, message):
    with pytest.raises(error) as raised:
        kirvl_write(records, fields)
    assert message in str(raised.value)


def unwritable(records, fields=None):
    with pytest.raises(KirvlError) as raised:
        kirvl_write(records, fields)
    assert (raised.value.kind, raised.value.line) == ("Unwritable", 0)
    return raised.value.message


@pytest.mark.parametrize(
    "records, fields, message",
    [
        ([], None, "a field list must declare at least one field (§5.3.4); an empty one reads back as a malformed "
                   "field list"),
        ([{}], ["a b"], "field name `a b` contains ` `, which §5.1.1 excludes; it would read back as a different schema"),
        ([{}], ["a\u00a0"], "field name `a\u00a0` contains `\\u{a0}`, which §5.1.1 excludes; it would read back as a "
                            "different schema"),
        ([{}], ["a\tb"], "field name `a\tb` contains `\\t`, which §5.1.1 excludes; it would read back as a different "
                         "schema"),
        ([{}], ["id", "id"], "field name `id` is declared twice (§5.1.4)"),
        ([{}], [""], "field name is empty (§5.1.1)"),
        ([{}], ["n" * 256], "field name `" + "n" * 48 + "…` is 256 bytes, over the 255 byte limit (§13)"),
        ([{}], [f"f{i}" for i in range(4097)], "field list declares 4097 fields, over the 4096 limit (§13)"),
        ([{"a": [1]}], None, "every field would have to be promoted to a block, which leaves the field list at arity 0 "
                             "(§5.3.4); the value has no KIRVL rendering"),
        ([{"t": "a\nb", "u": "x;'\""}], None, "field `u`: `x;'\"` holds both quote characters and, written bare, "
                                              "would not read back unchanged"),
        ([{"t": "\"a'\""}], None, "field `t`: `\"a'\"` holds both quote characters and, written bare, would not "
                                  "read back unchanged"),
        ([{"t": "!a'\""}], None, "field `t`: `!a'\"` holds both quote characters and, written bare, would not read "
                                "back unchanged"),
    ],
)
def test_refused_field_lists(records, fields, message):
    assert unwritable(records, fields) == message


def test_block_with_type_spec_is_a_kirvl_error_at_line_zero():
    with pytest.raises(KirvlError) as raised:
        kirvl_write([], [{"name": "x", "block": True, "type": "int"}])
    assert (raised.value.kind, raised.value.line, raised.value.message) == (
        "BlockWithType", 0, "field `x` combines `block` with a type")


# Values the plain rules would write as text that reads back as other
# records or other values: each is refused, naming its field.
@pytest.mark.parametrize(
    "value",
    [
        ["line\nbreak"],                 # second line would land in column 0
        [{"only": 1}],                   # single-key object element
        [{}],                            # empty object element
        [[1]],                           # array element in an array
        "a\n\nb",                        # blank line inside a block text
        "trailing \nspace",              # trailing white space on a text line
        "  indented\nfirst",             # indentation of the first line
        "crlf\r\nline",                  # CR LF
        "ends\n",                        # final line feed
        {"a b": 1},                      # key the block parser splits
        {"": 1},                         # empty key
    ],
)
def test_block_values_without_a_lossless_form_are_refused(value):
    assert unwritable([{"id": 1, "v": value}]).startswith("field `v`: its value has no block form")


@pytest.mark.parametrize("name", ["-x", "#k", "!b", "//x"])
def test_block_field_names_the_block_cannot_carry_are_refused(name):
    assert kirvl_parse(kirvl_write([{"id": 1, name: 1}])).records == [{"id": 1, name: 1}]
    assert unwritable([{"id": 1, name: [1]}]).startswith(f"field `{name}`:")


@pytest.mark.parametrize(
    "hint, value, message",
    [
        ("bool", 5, "field `x`: `5` does not read back as the same value under its type `bool`"),
        ("float", 5, "field `x`: `5` does not read back as the same value under its type `float`"),
        ("int", 1.0, "field `x`: `1.0` does not read back as the same value under its type `int`"),
        ("string", True, "field `x`: `true` does not read back as the same value under its type `string`"),
        ("random", "a", "field `x`: type hint `random` would not read back: it is non-deterministic"),
        ("int)", 1, "field `x`: type hint `int)` would not read back: it contains `)`, `;` or a line break"),
        (" int", 1, "field `x`: type hint ` int` would not read back: it has white space at an end, which reading "
                    "trims"),
    ],
)
def test_typed_columns_refuse_values_and_hints_that_read_back_otherwise(hint, value, message):
    assert unwritable([{"x": value}], [{"name": "x", "type": hint}]) == message


# The writer refuses exactly the hints the field-list reader refuses as
# non-deterministic; a hint that only starts like one reads back as written.
@pytest.mark.parametrize("hint", ["random", "random:int", "random:bool", "random:float"])
def test_random_hints_are_refused(hint):
    assert unwritable([{"x": "a"}], [{"name": "x", "type": hint}]) == (
        f"field `x`: type hint `{hint}` would not read back: it is non-deterministic"
    )


@pytest.mark.parametrize("hint", ["random:str", "random:", "randomly"])
def test_hints_that_only_look_random_are_written(hint):
    text = kirvl_write([{"x": "a"}], [{"name": "x", "type": hint}])
    assert text == kirvl(f"!fields x({hint})", "a")
    assert kirvl_parse(text).records == [{"x": "a"}]


def test_records_over_the_size_limit_are_refused():
    big = "x" * kirv_native.MAX_KIRVL_RECORD_BYTES
    assert unwritable([{"a": big}]).startswith("a record is 16777217 bytes, over the 16777216 byte limit")


def test_a_generator_of_many_records_is_written():
    count = 200_000
    text = kirvl_write({"i": i} for i in range(count))
    assert text.count("\n") == count + 2
    assert text.endswith(f"\n{count - 1}\n")


def test_a_record_failing_midway_leaks_nothing():
    payload = ["shared"] * 3

    def records():
        yield {"a": payload}
        yield {"a": payload}
        raise RuntimeError("midway")

    before = sys.getrefcount(payload)
    for _ in range(3):
        with pytest.raises(RuntimeError, match="midway"):
            kirvl_write(records())
        with pytest.raises(TypeError):
            kirvl_write([{"a": payload}, 7])
    gc.collect()
    assert sys.getrefcount(payload) == before


# A block text that begins with a comment marker reads back bare: the value
# starts after the spaces that end the key, where no cut applies.
@pytest.mark.parametrize("text", ["#c", "//c", "# c", "#", "//"])
def test_block_text_leading_comment_marker_is_written_bare(text):
    written = kirvl_write([{"id": 1, "o": {"n": text}, "l": [text]}])
    assert written.splitlines()[3:] == ["  o", f"    n {text}", "  l", f"    - {text}"]
    assert kirvl_parse(written).records == [{"id": 1, "o": {"n": text}, "l": [text]}]


# Field lists the reader accepts whose constraint values hold brackets that
# do not pair up: the written list must read back with the same constraints.
@pytest.mark.parametrize(
    "declaration",
    ["d[pattern:[,]]", "d[pattern:[[,]],min:2]", "d[enum:[|x,]]", "d[required,pattern:[a-z],]"],
)
def test_to_kirvl_keeps_constraints_with_unpaired_brackets(declaration):
    document = kirvl_parse(kirvl(f"!fields {declaration}", "x"))
    again = kirvl_parse(document.to_kirvl())
    assert again.field_lists[0]["fields"] == document.field_lists[0]["fields"]
    assert again.records == document.records
