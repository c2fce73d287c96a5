"""Structural diff at the top level: dicts through diff, texts through
diff_json."""

import json
import math

import pytest

import kirv_native


@pytest.mark.parametrize(
    "a, b, expected",
    [
        (
            {"b": 1, "a": [1, 2]},
            {"a": [1, 2], "b": 1},
            {"added": {}, "removed": {}, "changed": {}, "unchanged": ["a", "b"]},
        ),
        ({"n": 1}, {"n": 1.0}, {"added": {}, "removed": {}, "changed": {"n": {"from": 1, "to": 1.0}}, "unchanged": []}),
        (
            {"db": {"host": "a", "port": 1}},
            {"db": {"port": 1, "host": "b"}},
            {
                "added": {},
                "removed": {},
                "changed": {"db": {"from": {"host": "a", "port": 1}, "to": {"port": 1, "host": "b"}}},
                "unchanged": [],
            },
        ),
        ({}, {"x": 1, "y": None}, {"added": {"x": 1, "y": None}, "removed": {}, "changed": {}, "unchanged": []}),
        (
            {"gone": True, "kept": "k"},
            {"kept": "k"},
            {"added": {}, "removed": {"gone": True}, "changed": {}, "unchanged": ["kept"]},
        ),
        ([1, 2], {"a": 1}, {"added": {"a": 1}, "removed": {}, "changed": {}, "unchanged": []}),
        ({"a": 1}, "text", {"added": {}, "removed": {"a": 1}, "changed": {}, "unchanged": []}),
        ({"s": "1"}, {"s": 1}, {"added": {}, "removed": {}, "changed": {"s": {"from": "1", "to": 1}}, "unchanged": []}),
        (
            {"l": [1, 2]},
            {"l": (2, 1)},
            {"added": {}, "removed": {}, "changed": {"l": {"from": [1, 2], "to": [2, 1]}}, "unchanged": []},
        ),
        (
            {"z": 0.0, "é": 1, "Z": 2, "a": 3},
            {"a": 3, "Z": 2, "é": 1, "z": -0.0},
            {"added": {}, "removed": {}, "changed": {}, "unchanged": ["Z", "a", "z", "é"]},
        ),
    ],
    ids=[
        "identical",
        "int-to-float",
        "nested-object-reported-whole",
        "empty-first",
        "removed-and-unchanged",
        "list-is-an-empty-document",
        "scalar-is-an-empty-document",
        "text-is-not-a-number",
        "arrays-compare-in-order",
        "unchanged-sorted-by-bytes",
    ],
)
def test_diff(a, b, expected):
    result = kirv_native.diff(a, b)
    assert result == expected
    assert list(result) == ["added", "removed", "changed", "unchanged"]


def test_nan_differs_from_itself():
    result = kirv_native.diff({"x": math.nan}, {"x": math.nan})
    assert list(result["changed"]) == ["x"] and result["unchanged"] == []


@pytest.mark.parametrize(
    "text_a, text_b, expected",
    [
        ("b 1\na 2\n", "a 2\nb 1\n", '{"added":{},"changed":{},"removed":{},"unchanged":["a","b"]}'),
        (
            "port 80\nhost a\nold x\n",
            "port 8080\nhost a\nnew\n  k 1\n",
            '{"added":{"new":{"k":1}},"changed":{"port":{"from":80,"to":8080}},'
            '"removed":{"old":"x"},"unchanged":["host"]}',
        ),
        ("!active\nv:env V\n", "v V\n", '{"added":{},"changed":{},"removed":{},"unchanged":["v"]}'),
        ("", "", '{"added":{},"changed":{},"removed":{},"unchanged":[]}'),
    ],
    ids=["unchanged-sorted", "added-changed-removed", "markers-not-resolved", "empty"],
)
def test_diff_json(text_a, text_b, expected):
    assert kirv_native.diff_json(text_a, text_b) == expected
    assert kirv_native.diff_json(text_b=text_b, text_a=text_a) == expected


def test_diff_json_agrees_with_diff():
    a, b = "x 1\nl\n  - 1\n  - 2\ns |\n  p\n  q\n", "x 1.0\nl\n  - 1\ns |\n  p\n  q\nt true\n"
    assert json.loads(kirv_native.diff_json(a, b)) == kirv_native.diff(kirv_native.parse(a), kirv_native.parse(b))


@pytest.mark.parametrize(
    "call, exception, message",
    [
        (lambda: kirv_native.diff({}), TypeError, "diff() missing 1 required positional argument: 'b'"),
        (lambda: kirv_native.diff({}, {}, {}), TypeError, "diff() takes 2 positional arguments but 3 were given"),
        (lambda: kirv_native.diff({1: 2}, {}), TypeError, None),
        (lambda: kirv_native.diff({}, {"s": {1, 2}}), TypeError, "cannot convert set to a KIRV value"),
        (lambda: kirv_native.diff({"n": 2**63}, {}), ValueError, "integer is outside the i64 range KIRV can represent"),
        (lambda: kirv_native.diff_json("a"), TypeError, "diff_json() missing 1 required positional argument: 'text_b'"),
        (
            lambda: kirv_native.diff_json("a", 1),
            TypeError,
            "argument 'text_b': 'int' object is not an instance of 'str'",
        ),
        (lambda: kirv_native.diff_json(a="x", b="y"), TypeError, "diff_json() got an unexpected keyword argument 'a'"),
    ],
)
def test_errors(call, exception, message):
    with pytest.raises(exception) as raised:
        call()
    if message is not None:
        assert str(raised.value).startswith(message)
