"""JSON at the module boundary: parse_to_json, from_json and stringify_json."""

import json
import re
import string

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import kirv_native

JSON_TO_KIRV = [kirv_native.from_json, kirv_native.stringify_json]


def canonical_json(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


@pytest.mark.parametrize(
    "text, expected",
    [
        ("", "{}"),
        ("a 1\nb\n  c x\n  d 1.5\n", '{"a":1,"b":{"c":"x","d":1.5}}'),
        ("b 1\na 2\nB 3\n", '{"B":3,"a":2,"b":1}'),
        ("n null\nt true\nf false\n", '{"f":false,"n":null,"t":true}'),
        ("items\n  - 1\n  - two\n", '{"items":[1,"two"]}'),
        ("text |\n  line one\n  line two\n", '{"text":"line one\\nline two"}'),
        ('say he said "hi" \\ok', '{"say":"he said \\"hi\\" \\\\ok"}'),
        ("k a\tb/\x7f\u00e9", '{"k":"a\\tb/\x7f\u00e9"}'),
        (
            "one 1.0\nsmall 0.00001\nbig 10000000000000000.0\nnz -0.0",
            '{"big":1e16,"nz":-0.0,"one":1.0,"small":0.00001}',
        ),
        ("min -9223372036854775808", '{"min":-9223372036854775808}'),
    ],
)
def test_parse_to_json(text, expected):
    assert kirv_native.parse_to_json(text) == expected


@pytest.mark.parametrize(
    "json_text, expected",
    [
        ('{"b":{"c":[1,2]},"a":"x"}', "a x\nb\n  c\n    - 1\n    - 2\n"),
        ('{"a":1,"a":2}', "a 2\n"),
        ('{"n":null,"t":true,"z":-0,"s":"l1\\nl2"}', "n null\ns |\n  l1\n  l2\nt true\nz 0\n"),
        ('{"u":"\\ud83d\\ude00\\u00e9"}', "u \U0001f600\u00e9\n"),
        ("{}", ""),
        ('"text"', "text"),
        ("[1, 2.0, 1e2, true]", "[1, 2.0, 100.0, true]"),
        (" \t\r\n 42 \n", "42"),
    ],
)
@pytest.mark.parametrize("function", JSON_TO_KIRV)
def test_json_to_kirv(function, json_text, expected):
    assert function(json_text) == expected


@pytest.mark.parametrize(
    "json_text, message",
    [
        ("", "EOF while parsing a value at line 1 column 0"),
        ("[1,]", "trailing comma at line 1 column 4"),
        ('{"a" 1}', "expected `:` at line 1 column 6"),
        ("[1 2]", "expected `,` or `]` at line 1 column 4"),
        ('{"a":1 "b":2}', "expected `,` or `}` at line 1 column 8"),
        ("tru", "EOF while parsing a value at line 1 column 3"),
        ("trux", "expected ident at line 1 column 4"),
        ("1 x", "trailing characters at line 1 column 3"),
        ("{1:2}", "key must be a string at line 1 column 2"),
        ('"\\x"', "invalid escape at line 1 column 3"),
        ('"\\ud800"', "unexpected end of hex escape at line 1 column 8"),
        ('"\\udc00"', "lone leading surrogate in hex escape at line 1 column 7"),
        ('"a\nb"', "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"),
        ("1e400", "number out of range at line 1 column 5"),
        ("01", "invalid number at line 1 column 2"),
        ("NaN", "expected value at line 1 column 1"),
        ('{"a":\n  [1,\n   ]}', "trailing comma at line 3 column 4"),
        ("[" * 128 + "]" * 128, "recursion limit exceeded at line 1 column 128"),
    ],
)
@pytest.mark.parametrize("function", JSON_TO_KIRV)
def test_invalid_json_raises_value_error(function, json_text, message):
    with pytest.raises(ValueError) as raised:
        function(json_text)
    assert str(raised.value) == message


def test_nesting_bound_accepts_127_levels():
    assert kirv_native.from_json("[" * 127 + "]" * 127) == "[" * 127 + "]" * 127


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: kirv_native.parse_to_json(), "parse_to_json() missing 1 required positional argument: 'text'"),
        (lambda: kirv_native.from_json(), "from_json() missing 1 required positional argument: 'json_text'"),
        (
            lambda: kirv_native.stringify_json("a", "b"),
            "stringify_json() takes 1 positional arguments but 2 were given",
        ),
        (lambda: kirv_native.from_json(text="1"), "from_json() got an unexpected keyword argument 'text'"),
        (lambda: kirv_native.parse_to_json("a", text="b"), "parse_to_json() got multiple values for argument 'text'"),
        (lambda: kirv_native.parse_to_json(b"a 1"), "argument 'text': 'bytes' object is not an instance of 'str'"),
        (lambda: kirv_native.from_json(1), "argument 'json_text': 'int' object is not an instance of 'str'"),
        (lambda: kirv_native.stringify_json(None), "argument 'json_text': 'None' is not an instance of 'str'"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: kirv_native.parse_to_json(text="a 1"), '{"a":1}'),
        (lambda: kirv_native.from_json(json_text='{"a":1}'), "a 1\n"),
        (lambda: kirv_native.stringify_json(json_text="[]"), "[]"),
    ],
)
def test_keyword_arguments(call, expected):
    assert call() == expected


# --- properties --------------------------------------------------------------

RESERVED_KEYS = {"__proto__", "prototype", "constructor"}
NUMBER_LIKE = re.compile(r"-?[0-9][0-9.]*")
I64 = st.integers(min_value=-(2**63), max_value=2**63 - 1)


def reads_back_as_itself(text):
    """A plain value text the KIRV parser keeps as this exact string."""
    return (
        text.strip() == text
        and text not in ("true", "false", "null", "|", "|+")
        and not NUMBER_LIKE.fullmatch(text)
        and not (len(text) >= 2 and text[0] in "\"'" and text[-1] == text[0])
        and " #" not in text
        and " //" not in text
    )


# No control, separator or surrogate characters; spaces only inside.
plain_strings = st.text(
    alphabet=st.characters(blacklist_categories=("Cs", "Cc", "Zl", "Zp", "Zs"), blacklist_characters="\ufeff")
    | st.just(" "),
    min_size=1,
    max_size=20,
).filter(reads_back_as_itself)

keys = st.text(alphabet=st.sampled_from(string.ascii_letters), min_size=1, max_size=8).filter(
    lambda key: key not in RESERVED_KEYS
)

lossless_documents = st.recursive(
    st.dictionaries(keys, I64 | st.booleans() | st.none() | plain_strings, max_size=5),
    lambda children: st.dictionaries(keys, I64 | st.booleans() | st.none() | plain_strings | children, max_size=5),
    max_leaves=20,
)


@settings(max_examples=300, deadline=None)
@given(lossless_documents)
def test_stringify_then_parse_to_json_is_canonical_json(document):
    assert kirv_native.parse_to_json(kirv_native.stringify(document)) == canonical_json(document)


json_values = st.recursive(
    st.none() | st.booleans() | I64 | st.floats(allow_nan=False, allow_infinity=False) | st.text(),
    lambda children: st.lists(children, max_size=4) | st.dictionaries(st.text(), children, max_size=4),
    max_leaves=20,
)


@settings(max_examples=300, deadline=None)
@given(json_values)
def test_from_json_reads_what_json_dumps_writes(value):
    # Both paths end in the same serializer, so equal texts mean equal value
    # trees: types, numbers and strings all survived the JSON reader.
    for ensure_ascii in (True, False):
        assert kirv_native.from_json(json.dumps(value, ensure_ascii=ensure_ascii)) == kirv_native.stringify(value)


json_like_text = st.text(alphabet=st.sampled_from(list('{}[]:,"\\ -+.0123456789eEtrufalsn\t\n\rxé')), max_size=40)


@settings(max_examples=500, deadline=None)
@given(st.one_of(st.text(max_size=40), json_like_text))
def test_json_reader_never_crashes(text):
    for function in JSON_TO_KIRV:
        try:
            result = function(text)
        except ValueError as error:
            assert re.fullmatch(r".+ at line [0-9]+ column [0-9]+", str(error), re.DOTALL)
        else:
            assert isinstance(result, str)


# Strings read eight bytes at a time: pieces that end a plain run (escapes,
# quotation marks) or widen it (non-ASCII) land at every offset of a word.
run_pieces = st.sampled_from(["a", "abcdefgh", "é", "€", "😀", '"', "\\", "/", "\n", "\t", "\x01"])


@settings(max_examples=400, deadline=None)
@given(st.lists(run_pieces, max_size=30).map("".join))
def test_json_strings_read_whole_at_every_offset(text):
    for ensure_ascii in (True, False):
        written = json.dumps({text: text}, ensure_ascii=ensure_ascii)
        assert kirv_native.from_json(written) == kirv_native.stringify({text: text})


@settings(max_examples=200, deadline=None)
@given(st.text("abcdefghé", max_size=30), st.sampled_from(["\x00", "\t", "\x1f"]))
def test_raw_control_character_is_reported_where_it_is(before, control):
    head = '{"k": "' + before
    with pytest.raises(ValueError) as raised:
        kirv_native.from_json(head + control + 'tail"}')
    column = len(head.encode()) + 1
    assert str(raised.value) == (
        f"control character (\\u0000-\\u001F) found while parsing a string at line 1 column {column}"
    )
