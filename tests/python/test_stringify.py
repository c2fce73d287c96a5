"""Python values to KIRV text, and the conversion rules behind it."""

import math

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import kirv_native


@pytest.mark.parametrize(
    "obj, expected",
    [
        ({"b": 1, "a": {"y": True, "x": None}}, "a\n  x null\n  y true\nb 1\n"),
        ({"list": [1, "two", 3.0]}, "list\n  - 1\n  - two\n  - 3.0\n"),
        ({"s": "p\nq"}, "s |\n  p\n  q\n"),
        ({"r": [{"n": 1, "m": {"k": "v"}}, {}]}, "r\n  - n 1\n    m [Object]\n"),
        ({"f": 1e21, "g": -0.0, "h": 2.5}, "f 1000000000000000000000.0\ng -0.0\nh 2.5\n"),
        ({"n": math.nan, "i": math.inf}, "i inf.0\nn NaN.0\n"),
        ({"e": "", "l": []}, "e \nl\n"),
        ([1, [2, 3], {}], "[1, [2, 3], [Object]]"),
        ((1, "a"), "[1, a]"),
        ("plain", "plain"),
        (42, "42"),
        (None, "null"),
        ({}, ""),
    ],
)
def test_stringify(obj, expected):
    assert kirv_native.stringify(obj) == expected
    assert kirv_native.stringify(obj=obj) == expected


class Index:
    def __index__(self):
        return 7


class Real:
    def __float__(self):
        return 2.5


class Key(str):
    pass


@pytest.mark.parametrize(
    "obj, expected",
    [
        ({"i": Index()}, "i 7\n"),
        ({"f": Real()}, "f 2.5\n"),
        ({"b": True, "i": 1}, "b true\ni 1\n"),
        ({Key("k"): Key("v")}, "k v\n"),
        ({"min": -(2**63)}, "min -9223372036854775808\n"),
        ({"t": (1, (2,))}, "t\n  - 1\n  - [2]\n"),
    ],
)
def test_conversion_accepts(obj, expected):
    assert kirv_native.stringify(obj) == expected


def nested_lists(levels):
    value = 1
    for _ in range(levels):
        value = [value]
    return value


def test_nesting_limit():
    assert kirv_native.stringify(nested_lists(128)).startswith("[" * 128 + "1")
    with pytest.raises(ValueError) as error:
        kirv_native.stringify(nested_lists(129))
    assert str(error.value) == "value nests deeper than 128 levels, or contains a reference cycle"


def test_reference_cycle():
    cycle = []
    cycle.append(cycle)
    with pytest.raises(ValueError, match=r"^value nests deeper than 128 levels, or contains a reference cycle$"):
        kirv_native.stringify(cycle)
    mapping = {}
    mapping["self"] = mapping
    with pytest.raises(ValueError, match="reference cycle"):
        kirv_native.stringify(mapping)


@pytest.mark.parametrize(
    "obj, error, message",
    [
        (2**63, ValueError, "integer is outside the i64 range KIRV can represent"),
        ({"big": [-(2**63) - 1]}, ValueError, "integer is outside the i64 range KIRV can represent"),
        ({1: "x"}, TypeError, "'int' object is not an instance of 'str'"),
        (
            {1, 2},
            TypeError,
            "cannot convert set to a KIRV value; pass a str, int, float, bool, None, list, tuple or dict",
        ),
        (
            {"b": b"x"},
            TypeError,
            "cannot convert bytes to a KIRV value; pass a str, int, float, bool, None, list, tuple or dict",
        ),
        (
            [object()],
            TypeError,
            "cannot convert object to a KIRV value; pass a str, int, float, bool, None, list, tuple or dict",
        ),
    ],
)
def test_conversion_refuses(obj, error, message):
    with pytest.raises(error) as raised:
        kirv_native.stringify(obj)
    assert str(raised.value) == message


def test_list_shrinking_during_conversion_ends_early():
    items = ["a", None, "c"]

    class Shrinker:
        def __index__(self):
            del items[2:]
            return 5

    items[1] = Shrinker()
    assert kirv_native.stringify({"l": items}) == "l\n  - a\n  - 5\n"


class SameTextKey(str):
    """A key equal only to itself: a dict holds it beside an equal str."""

    def __hash__(self):
        return 1

    def __eq__(self, other):
        return self is other


def refilled(key, value):
    """A dict whose first value, once converted, puts its own key back at
    the end of the dict, which hands that key out a second time."""
    d = {}

    class Refill:
        def __index__(self):
            del d[key]
            d[key] = value
            return 3

    d[key] = Refill()
    d["b"] = 1
    return d


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: {SameTextKey("a"): 1, "a": 2}, "a 2\n"),
        (lambda: {"a": 1, SameTextKey("a"): 2}, "a 2\n"),
        (lambda: {"z": 0, SameTextKey("a"): 1, "a": 2}, "a 2\nz 0\n"),
        (lambda: refilled("a", 5), "a 5\nb 1\n"),
        (lambda: {"x": refilled("a", 5)}, "x\n  a 5\n  b 1\n"),
    ],
)
def test_keys_of_equal_text_keep_the_last_value(make, expected):
    assert kirv_native.stringify(make()) == expected


# Scalars whose text form reads back as the same value.
plain_text = st.text(alphabet="abcdefghijklmnopqrstuvwxyz_", min_size=1, max_size=12).filter(
    lambda s: s not in ("true", "false", "null")
)
keys = st.text(alphabet="abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", min_size=1, max_size=8).filter(
    lambda k: k not in ("prototype", "constructor")
)
scalars = st.one_of(
    st.integers(min_value=-(2**63), max_value=2**63 - 1),
    st.booleans(),
    st.none(),
    plain_text,
    st.floats(allow_nan=False, allow_infinity=False).filter(lambda f: f == 0 or abs(f) > 1e-300),
)
trees = st.recursive(
    st.dictionaries(keys, scalars, min_size=1, max_size=5),
    lambda children: st.dictionaries(keys, st.one_of(scalars, children, st.lists(scalars, min_size=1, max_size=4)),
                                     min_size=1, max_size=5),
    max_leaves=30,
)


@settings(max_examples=200, deadline=None)
@given(trees)
def test_stringify_then_parse_round_trips(tree):
    assert kirv_native.parse(kirv_native.stringify(tree)) == tree


@settings(max_examples=300, deadline=None)
@given(st.text(alphabet=st.sampled_from(list(" \t\n-|#:![]()/'\"abk019.\u3000\u00a0\r")), max_size=200))
def test_parse_never_fails(text):
    assert isinstance(kirv_native.parse(text), dict)
