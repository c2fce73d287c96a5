"""Tool mode: call and schema documents reshaped, with and without !tool,
resolved first when active."""

import json

import pytest

import kirv_native


@pytest.mark.parametrize(
    "text, expected",
    [
        ("!tool\nsearch\n  query kirv\n  limit 5\n", {"tool": "search", "params": {"query": "kirv", "limit": 5}}),
        ("search\n  query kirv\n", {"tool": "search", "params": {"query": "kirv"}}),
        ("!tool\nzeta\n  a 1\nalpha\n  b 2\n", {"tool": "alpha", "params": {"b": 2}}),
        ("!tool\nping 5\n", {"tool": "ping", "params": {}}),
        ("!tool\nl\n  - 1\n", {"tool": "l", "params": {}}),
        ("!tool\n", {"tool": None, "params": {}}),
        ("B\n  x 1\na\n  y 2\n", {"tool": "B", "params": {"x": 1}}),
        (
            "!schema\nb\n  q string\na 5\n",
            {"tools": [{"name": "a", "params": 5}, {"name": "b", "params": {"q": "string"}}]},
        ),
        ("!tool\n!schema\nlist\n  - x\n", {"tools": [{"name": "list", "params": ["x"]}]}),
        ("!schema\n", {"tools": []}),
        ("x 1\n!schema\n", {"tools": [{"name": "x", "params": 1}]}),
    ],
    ids=[
        "call",
        "call-without-tool-line",
        "first-key-by-bytes",
        "scalar-params-empty",
        "list-params-empty",
        "empty-call",
        "upper-case-sorts-first",
        "schema-sorted",
        "schema-keeps-lists",
        "empty-schema",
        "late-schema-line",
    ],
)
def test_reshape(text, expected):
    assert kirv_native.parse_tool(text) == expected
    assert json.loads(kirv_native.parse_tool_to_json(text)) == expected


def test_json_is_canonical():
    assert kirv_native.parse_tool_to_json("!schema\nb 1\na\n  z 1\n  y 2\n") == (
        '{"tools":[{"name":"a","params":{"y":2,"z":1}},{"name":"b","params":1}]}'
    )


def test_active_documents_resolve_before_reshaping(tmp_path):
    text = "!tool\n!active\n_base\n  limit 10\nquery:inherit:_base\n  q:env Q\n  n:calc 2 * 3\n  cap {query.limit}\n"
    expected = {"tool": "query", "params": {"limit": 10, "q": "kirv", "n": 6, "cap": "10"}}
    assert kirv_native.parse_tool(text, env={"Q": "kirv"}, base_path=str(tmp_path)) == expected
    assert json.loads(kirv_native.parse_tool_to_json(text, {"Q": "kirv"}, str(tmp_path))) == expected
    assert kirv_native.parse_tool("!tool\nquery\n  q:env Q\n", env={"Q": "kirv"}) == {
        "tool": "query",
        "params": {"q": "Q"},
    }


@pytest.mark.parametrize("function", [kirv_native.parse_tool, kirv_native.parse_tool_to_json])
@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((), {}, "{f}() missing 1 required positional argument: 'text'"),
        (("t", None, None, 1), {}, "{f}() takes from 1 to 3 positional arguments but 4 were given"),
        (("t",), {"env": {"a": 1}}, "argument 'env': 'int' object is not an instance of 'str'"),
        (("t",), {"env": []}, "argument 'env': 'list' object is not an instance of 'dict'"),
        (("t",), {"base_path": 1}, "argument 'base_path': 'int' object is not an instance of 'str'"),
        (("t",), {"mode": 1}, "{f}() got an unexpected keyword argument 'mode'"),
    ],
)
def test_argument_errors(function, args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        function(*args, **kwargs)
    assert str(raised.value) == message.format(f=function.__name__)
