"""What the writers keep: each loss of the default writers is told with one
KirvDataLossWarning, and strict=True writes text that reads back exactly or
refuses with a ValueError."""

import json
import math
import os
import warnings

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import kirv_native
from kirv_native import KirvDataLossWarning

# Local runs draw 2,000 values per property; CI a fixed, smaller set.
EXAMPLES = 300 if os.environ.get("HYPOTHESIS_PROFILE") == "ci" else 2000


def same(a, b):
    """Equality that tells bool from int, 0.0 from -0.0 and lets NaN equal NaN."""
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b))
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def stringify_quietly(value, **kwargs):
    """The text and the loss warnings of one stringify call."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        text = kirv_native.stringify(value, **kwargs)
    return text, [str(w.message) for w in caught if w.category is KirvDataLossWarning]


NESTED_128 = {"a": 1}
for _ in range(127):
    NESTED_128 = {"n": NESTED_128}

# value, the warning stringify gives
STRINGIFY_LOSSES = [
    ({"v": "1.0"}, "text '1.0' reads back as a float at key 'v'"),
    ({"v": "42"}, "text '42' reads back as an int at key 'v'"),
    ({"v": "true"}, "text 'true' reads back as a bool at key 'v'"),
    ({"v": "null"}, "text 'null' reads back as null at key 'v'"),
    ({"v": '"q"'}, "text '\"q\"' loses its quotes at key 'v'"),
    ({"v": ""}, "empty text does not read back as text at key 'v'"),
    ({"v": "|"}, "text '|' opens a block string at key 'v'"),
    ({"v": "x # y"}, "text 'x # y' is cut at its comment marker at key 'v'"),
    ({"v": "a // b"}, "text 'a // b' is cut at its comment marker at key 'v'"),
    ({"v": " x"}, "text ' x' loses its leading or trailing white space at key 'v'"),
    ({"v": "x\u00a0"}, "text 'x\u00a0' loses its leading or trailing white space at key 'v'"),
    ({"v": "a\n\nb"}, "multi-line text loses its blank lines at key 'v'"),
    ({"v": "a\n"}, "multi-line text loses its blank lines at key 'v'"),
    ({"v": "a\n  b"}, "multi-line text loses the white space at the ends of its lines at key 'v'"),
    ({"v": "a\r\nb"}, "multi-line text loses the white space at the ends of its lines at key 'v'"),
    ({"v": "x" * 1_048_577 + "\ny"}, "multi-line text longer than 1 MiB is cut at key 'v'"),
    ({"v": float("nan")}, "NaN reads back as text at key 'v'"),
    ({"v": float("-inf")}, "infinity reads back as text at key 'v'"),
    ({"v": []}, "empty list reads back as an empty object at key 'v'"),
    ({"v": [[1, 2]]}, "list inside a list is written as text at key 'v[0]'"),
    ({"v": [{"a": 1, "b": {"c": 1}}]}, "object inside a list item is written as text at key 'v[0].b'"),
    ({"v": [{"a": 1, "b": [1]}]}, "list inside a list item is written as text at key 'v[0].b'"),
    ({"v": [{}]}, "empty object in a list is dropped at key 'v[0]'"),
    ({"v": [{"a": 1}]}, "object with one entry in a list reads back as text at key 'v[0]'"),
    ({"v": [1, ""]}, "empty text does not read back as text at key 'v[1]'"),
    ({"v": ["a\nb"]}, "multi-line text in a list item is split into lines at key 'v[0]'"),
    ({"v": ["\u00a0x"]}, "text '\u00a0x' loses its leading or trailing white space at key 'v[0]'"),
    ({"v": [{"a": 1, "b": ""}]}, "empty text does not read back as text at key 'v[0].b'"),
    ({"v": [{"a": 1, "b": "|"}]}, "text '|' opens a block string at key 'v[0].b'"),
    ({"v": [{"a": "#x", "b": 1}]}, "text '#x' is cut at its comment marker at key 'v[0].a'"),
    ({"v": [{"a": 1, "#b": 2}]}, "key '#b' starting with '#' does not read back at key 'v[0].#b'"),
    ({"a b": 1}, "key 'a b' with a space does not read back at key 'a b'"),
    ({"a\tb": 1}, "key 'a\tb' with a tab does not read back at key 'a\tb'"),
    ({"a:b": 1}, "key 'a:b' with ':' does not read back at key 'a:b'"),
    ({"a(b)": 1}, "key 'a(b)' with '(' does not read back at key 'a(b)'"),
    ({"a[0]": 1}, "key 'a[0]' with '[' does not read back at key 'a[0]'"),
    ({"a\nb": 1}, "key 'a\nb' with a line feed does not read back at key 'a\nb'"),
    ({"#a": 1}, "key '#a' starting with '#' does not read back at key '#a'"),
    ({"-a": 1}, "key '-a' starting with '-' does not read back at key '-a'"),
    ({"/a": 1}, "key '/a' starting with '/' does not read back at key '/a'"),
    ({"": 1}, "empty key does not read back"),
    ({"__proto__": 1}, "reserved key '__proto__' is dropped at key '__proto__'"),
    ({"\u00a0a": 1}, "key '\u00a0a' loses its leading or trailing white space at key '\u00a0a'"),
    ({"a\u00a0": {}}, "key 'a\u00a0' loses its leading or trailing white space at key 'a\u00a0'"),
    ({"!active": {}}, "key '!active' reads back as a directive at key '!active'"),
    ({"!use": "@pkg/x"}, "key '!use' reads back as a directive at key '!use'"),
    ({"\ufeffa": 1}, "key starting with a byte order mark loses it"),
    ([1, 2], "top-level value that is not an object does not read back"),
    ("text", "top-level value that is not an object does not read back"),
    ({"a": "1", "b": {"c": [[]], "d": "x # y"}}, "text '1' reads back as an int at key 'a'; 3 places in all"),
    # The message is whole past a NUL in what it quotes.
    ({"a\x00b": "1.0"}, "text '1.0' reads back as a float at key 'a\x00b'"),
]


@pytest.mark.parametrize("value, reason", STRINGIFY_LOSSES)
def test_each_loss_is_told_once(value, reason):
    text, told = stringify_quietly(value)
    assert told == ["stringify: " + reason]
    assert not same(kirv_native.parse(text), value)


# Values the default writer keeps: no warning.
KEPT = [
    {},
    {"a": 1, "b": -2.5, "c": True, "d": None, "e": "text", "f": "a#b", "g": "a//b", "h": "# not a comment"},
    {"i": 9223372036854775807, "j": -9223372036854775808, "k": -0.0, "l": 1e21, "m": 5e-324},
    {"n": "9223372036854775808", "o": "1.", "p": ".5", "q": "1e5", "r": "True", "s": "|x", "t": "\u00a0x"},
    {"list": [1, "two", 3.0, None, "# x"], "records": [{"a": 1, "b": "x"}, {"d": "|", "c": 2}]},
    {"block": "line one\nline two", "nested": {"deeper": {"x": "y"}}},
    {"!note": "hello", "a!b": 1, "k)": 2, "k]": 3, "k=": 4, "\u00e9": 5},
    NESTED_128,
]


@pytest.mark.parametrize("value", KEPT)
def test_nothing_lost_nothing_told(value):
    text, told = stringify_quietly(value)
    assert told == []
    assert same(kirv_native.parse(text), value)


def test_from_json_tells_of_integers_past_64_bits():
    with pytest.warns(KirvDataLossWarning) as caught:
        text = kirv_native.from_json('{"a": {"b": [1, 123456789012345678901234567890]}}')
    assert [str(w.message) for w in caught] == [
        "from_json: integer '123456789012345678901234567890' past 64 bits becomes a float at key 'a.b[1]'"
    ]
    assert kirv_native.parse(text) == {"a": {"b": [1, 1.2345678901234568e29]}}


@pytest.mark.parametrize("function", ["from_json", "stringify_json"])
def test_json_writers_tell_the_writer_losses(function):
    with pytest.warns(KirvDataLossWarning) as caught:
        getattr(kirv_native, function)('{"version": "1.0", "tags": []}')
    assert [str(w.message) for w in caught] == [
        f"{function}: empty list reads back as an empty object at key 'tags'; 2 places in all"
    ]


def test_save_tells_and_writes_the_same_text(tmp_path):
    path = tmp_path / "out.kirv"
    with pytest.warns(KirvDataLossWarning) as caught:
        kirv_native.save(str(path), {"version": "1.0"})
    assert [str(w.message) for w in caught] == ["save: text '1.0' reads back as a float at key 'version'"]
    assert path.read_text() == "version 1.0\n"


def test_a_warning_made_an_error_fails_the_call(tmp_path):
    path = tmp_path / "out.kirv"
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(KirvDataLossWarning, match="stringify: text '42' reads back as an int"):
            kirv_native.stringify({"v": "42"})
        with pytest.raises(KirvDataLossWarning, match="from_json: empty text"):
            kirv_native.from_json('{"v": ""}')
        with pytest.raises(KirvDataLossWarning, match="save: "):
            kirv_native.save(str(path), {"v": []})
    assert not path.exists()


# value, the exact text strict mode writes
STRICT_FORMS = [
    ({"v": "1.0", "w": "", "x": " x ", "y": "|"}, 'v "1.0"\nw ""\nx " x "\ny "|"\n'),
    ({"v": "x # y"}, "v |\n  x # y\n"),
    ({"v": "a\n  b"}, "v |+\n  a\n    b\n"),
    ({"v": float("nan"), "w": float("inf"), "x": float("-inf")}, "v(float) nan\nw(float) inf\nx(float) -inf\n"),
    ({"v": []}, "v:join\n"),
    ({"v": [{}, "", "42"]}, 'v\n  - __proto__\n    __proto__\n  - ""\n  - "42"\n'),
    ({"v": [{"a": 1}]}, "v\n  - a 1\n    a 1\n"),
    ({"v": [{"a": "#x"}, {"a": "|"}]}, 'v\n  - a "#x"\n    a #x\n  - a |\n    a "|"\n'),
    ({"v": [{"o": {"p": {}}, "s": "t"}, 1]}, "v\n  - s t\n    o\n      p\n    s t\n  - 1\n"),
    ({"v": [{"a": 1}, {"o": {"p": [1]}}]}, "v\n  - a 1\n    a 1\n  - o\n    o\n      p\n        - 1\n"),
    ({"\ufeffa": 1}, "\n\ufeffa 1\n"),
]


@pytest.mark.parametrize("value, text", STRICT_FORMS)
def test_strict_forms(value, text):
    written, told = stringify_quietly(value, strict=True)
    assert written == text
    assert told == []
    assert same(kirv_native.parse(written), value)


# value, the ValueError strict mode raises
STRICT_REFUSALS = [
    ({"a b": 1}, "key 'a b' with a space does not read back at key 'a b'"),
    ({"v": {"#x": {}}}, "key '#x' starting with '#' does not read back at key 'v.#x'"),
    ({"v": " a # b"}, "text ' a # b' loses its leading or trailing white space at key 'v'"),
    ({"v": "a\n\nb"}, "multi-line text loses its blank lines at key 'v'"),
    ({"v": "\n a"}, "multi-line text loses its blank lines at key 'v'"),
    ({"v": " a\nb"}, "multi-line text loses the white space at the ends of its lines at key 'v'"),
    ({"v": [[1]]}, "list inside a list is written as text at key 'v[0]'"),
    ({"v": [float("nan")]}, "NaN reads back as text at key 'v[0]'"),
    ({"v": ["a # b"]}, "text 'a # b' is cut at its comment marker at key 'v[0]'"),
    ({"v": ["a\nb"]}, "multi-line text in a list item is split into lines at key 'v[0]'"),
    ({"v": [{"a": [1]}, 2]}, "list inside a list item is written as text at key 'v[0].a'; 2 places in all"),
    (
        {"v": [{"a": {"b": 1}}, 2]},
        "object in a list item, with no entry that fits on a line, followed by another item has no exact form "
        "at key 'v[0]'",
    ),
    ([1], "top-level value that is not an object does not read back"),
    ({"a": "x\n", "b b": 1}, "multi-line text loses its blank lines at key 'a'; 2 places in all"),
    ({"a\x00 b": 1}, "key 'a\x00 b' with a space does not read back at key 'a\x00 b'"),
]


@pytest.mark.parametrize("value, reason", STRICT_REFUSALS)
def test_strict_refusals(value, reason, tmp_path):
    with pytest.raises(ValueError) as raised:
        kirv_native.stringify(value, strict=True)
    assert str(raised.value) == "stringify: " + reason
    path = tmp_path / "kept.kirv"
    path.write_text("old\n")
    with pytest.raises(ValueError) as raised:
        kirv_native.save(str(path), value, strict=True)
    assert str(raised.value) == "save: " + reason
    assert path.read_text() == "old\n"
    assert [p.name for p in tmp_path.iterdir()] == ["kept.kirv"]


def test_strict_from_json_refuses_integers_past_64_bits():
    with pytest.raises(ValueError) as raised:
        kirv_native.from_json('{"a": [18446744073709551616]}', strict=True)
    assert str(raised.value) == "from_json: integer '18446744073709551616' past 64 bits becomes a float at key 'a[0]'"


@pytest.mark.parametrize("strict", [False, True])
def test_bad_input_fails_as_before_and_touches_no_file(strict, tmp_path):
    cycle = {}
    cycle["self"] = cycle
    path = tmp_path / "never.kirv"
    with pytest.raises(ValueError, match="reference cycle"):
        kirv_native.save(str(path), cycle, strict=strict)
    with pytest.raises(TypeError):
        kirv_native.save(str(path), {1: "x"}, strict=strict)
    assert not path.exists()
    with pytest.raises(TypeError, match="strict"):
        kirv_native.stringify({}, strict="yes")
    with pytest.raises(TypeError):
        kirv_native.stringify({}, True)


def test_strict_save_replaces_the_file_whole(tmp_path):
    path = tmp_path / "data.kirv"
    path.write_text("old 1\n")
    kirv_native.save(str(path), {"v": "42", "w": []}, strict=True)
    assert kirv_native.load(str(path)) == {"v": "42", "w": []}
    assert [p.name for p in tmp_path.iterdir()] == ["data.kirv"]
    with pytest.raises(FileNotFoundError):
        kirv_native.save(str(tmp_path / "missing" / "x.kirv"), {"a": 1}, strict=True)
    assert [p.name for p in tmp_path.iterdir()] == ["data.kirv"]


# --- properties -------------------------------------------------------------

TRICKY_TEXTS = st.sampled_from(
    ["", " ", "42", "-7", "1.0", "true", "null", "|", "|+", '"q"', "'q'", "# x", "x # y", "a // b", " lead",
     "trail ", "\u00a0", "\t", "a\nb", "a\n\nb", "\n", "a\n  b", "a\r\nb", "- x", "!active", "###", "x:y",
     "__proto__", "\ufeff", "[Object]", "a b", "0.1", "007", "9223372036854775808"]
)
TEXTS = st.one_of(st.text(), TRICKY_TEXTS)
# Keys mostly of characters a key can hold, so that most values have an
# exact form and the properties test writing rather than refusing.
READABLE_KEYS = st.text(
    st.characters(exclude_characters=" \t\n([:", exclude_categories=("Cs", "Cc", "Zs", "Zl", "Zp")), min_size=1, max_size=8
)
ANY_KEYS = st.one_of(READABLE_KEYS, st.text(), TRICKY_TEXTS, st.text(alphabet="abcxyz_!#-:()[] \u00a0", max_size=4))


def documents(integers, floats):
    scalars = st.one_of(st.none(), st.booleans(), integers, floats, TEXTS)

    def with_keys(keys, lists_in_lists):
        def containers(inner):
            objects = st.dictionaries(keys, inner, max_size=4)
            items = inner if lists_in_lists else st.one_of(scalars, objects)
            return st.one_of(st.lists(items, max_size=4), objects)

        return st.dictionaries(keys, st.recursive(scalars, containers, max_leaves=24), max_size=6)

    # Mostly values that have an exact form, so that the properties test
    # writing more than refusing.
    return st.one_of(with_keys(READABLE_KEYS, False), with_keys(READABLE_KEYS, False), with_keys(ANY_KEYS, True))


DOCUMENTS = documents(st.integers(-(2**63), 2**63 - 1), st.floats())
# What JSON holds: integers of any size, no NaN or infinity.
JSON_DOCUMENTS = documents(
    st.one_of(st.integers(-(2**63), 2**63 - 1), st.integers()), st.floats(allow_nan=False, allow_infinity=False)
)


def deep(value, levels):
    for _ in range(levels):
        value = {"k": value}
    return value


DEEP_DOCUMENTS = st.builds(deep, DOCUMENTS, st.integers(0, 126))


def strict_or_refused(write):
    """The text strict mode writes, or None when it refuses with a ValueError."""
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        try:
            return write()
        except ValueError as refused:
            assert not isinstance(refused, Warning)
            return None


@settings(max_examples=EXAMPLES, deadline=None)
@given(st.one_of(DOCUMENTS, DEEP_DOCUMENTS))
def test_strict_text_reads_back_exactly(value):
    text = strict_or_refused(lambda: kirv_native.stringify(value, strict=True))
    if text is not None:
        assert same(kirv_native.parse(text), value), text


@settings(max_examples=EXAMPLES, deadline=None)
@given(DOCUMENTS)
def test_default_text_reads_back_unless_told(value):
    text, told = stringify_quietly(value)
    assert len(told) <= 1
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert same(kirv_native.parse(text), value) == (told == []), (text, told)


@settings(max_examples=EXAMPLES, deadline=None)
@given(JSON_DOCUMENTS, st.booleans())
def test_strict_from_json_reads_back_as_json_loads(value, indent):
    json_text = json.dumps(value, ensure_ascii=False, indent=2 if indent else None)
    text = strict_or_refused(lambda: kirv_native.from_json(json_text, strict=True))
    if text is not None:
        assert same(kirv_native.parse(text), json.loads(json_text)), text


@settings(max_examples=EXAMPLES // 4, deadline=None)
@given(DOCUMENTS)
def test_strict_save_loads_back_exactly(tmp_path_factory, value):
    path = tmp_path_factory.mktemp("save") / "doc.kirv"

    def save():
        kirv_native.save(str(path), value, strict=True)
        return True

    if strict_or_refused(save):
        assert same(kirv_native.load(str(path)), value)
    else:
        assert not path.exists()


class Converted(dict):
    """A dict subclass: stringify converts a tree under one into values before
    writing it, where plain dicts, lists and scalars are written as they are."""


def written_or_refused(write):
    """The text and the loss warnings of a call, or the error it raised."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            text = write()
        except (ValueError, TypeError) as error:
            return type(error), str(error)
    return text, [str(w.message) for w in caught]


@settings(max_examples=EXAMPLES, deadline=None)
@given(st.one_of(DOCUMENTS, DEEP_DOCUMENTS, JSON_DOCUMENTS), st.booleans())
def test_plain_trees_are_written_as_their_converted_values(value, strict):
    direct = written_or_refused(lambda: kirv_native.stringify(value, strict=strict))
    converted = written_or_refused(lambda: kirv_native.stringify(Converted(value), strict=strict))
    assert direct == converted
