"""The engine's functions at the module boundary: arguments, static
documents and the JSON form."""

import json

import pytest

import kirv_native

DOC = "b 1\na\n  x 2.5\n"


@pytest.mark.parametrize("function", [kirv_native.parse_active, kirv_native.parse_active_to_json])
def test_static_documents_read_as_parse_does(function):
    text = "port:env PORT\nl\n  - 1\n" + DOC
    result = function(text, env={"PORT": "1"})
    expected = kirv_native.parse(text)
    assert (json.loads(result) if isinstance(result, str) else result) == expected


def test_active_json_is_canonical():
    text = "!active\nz:env Z\n" + DOC
    assert kirv_native.parse_active_to_json(text, {"Z": "9"}) == '{"a":{"x":2.5},"b":1,"z":9}'
    assert kirv_native.parse_active_to_json(text) == kirv_native.parse_active_to_json(text, None, None)


def test_mode_line_switches_resolution():
    assert kirv_native.parse_active("#!mode: active\nv:env V\n", env={"V": "x"}) == {"v": "x"}
    assert kirv_native.parse_active("!active\n#!mode: static\nv:env V\n", env={"V": "x"}) == {"v": "V"}


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: kirv_native.parse_active(), "parse_active() missing 1 required positional argument: 'text'"),
        (lambda: kirv_native.parse_active(1), "argument 'text': 'int' object is not an instance of 'str'"),
        (lambda: kirv_native.parse_active("", []), "argument 'env': 'list' object is not an instance of 'dict'"),
        (lambda: kirv_native.parse_active("", {"a": 1}), "argument 'env': 'int' object is not an instance of 'str'"),
        (lambda: kirv_native.parse_active("", {1: "a"}), "argument 'env': 'int' object is not an instance of 'str'"),
        (lambda: kirv_native.parse_active("", None, 5), "argument 'base_path': 'int' object is not an instance of 'str'"),
        (
            lambda: kirv_native.parse_active("", None, None, 1),
            "parse_active() takes from 1 to 3 positional arguments but 4 were given",
        ),
        (
            lambda: kirv_native.parse_active_to_json("", envv={}),
            "parse_active_to_json() got an unexpected keyword argument 'envv'",
        ),
        (lambda: kirv_native.load_active(), "load_active() missing 1 required positional argument: 'file_path'"),
        (lambda: kirv_native.load_active("x", env={}), "load_active() got an unexpected keyword argument 'env'"),
        (lambda: kirv_native.load_active(b"x"), "argument 'file_path': 'bytes' object is not an instance of 'str'"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message

