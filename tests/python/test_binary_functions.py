"""The binary functions at the module boundary: compile, compile_hex, decompile, decompile_hex,
is_kirvb and is_kirvb_hex."""

import re

import pytest

import kirv_native
from kirvb_files import kirvb, table


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: kirv_native.compile(), "compile() missing 1 required positional argument: 'text'"),
        (
            lambda: kirv_native.compile("a", True, 1),
            "compile() takes from 1 to 2 positional arguments but 3 were given",
        ),
        (lambda: kirv_native.compile("a", 1), "argument 'resolved': 'int' object is not an instance of 'bool'"),
        (lambda: kirv_native.compile_hex("a", None), "argument 'resolved': 'None' is not an instance of 'bool'"),
        (lambda: kirv_native.compile(b"a"), "argument 'text': 'bytes' object is not an instance of 'str'"),
        (
            lambda: kirv_native.decompile(bytearray(b"KIRVB")),
            "argument 'data': 'bytearray' object is not an instance of 'bytes'",
        ),
        (
            lambda: kirv_native.is_kirvb(memoryview(b"KIRVB")),
            "argument 'data': 'memoryview' object is not an instance of 'bytes'",
        ),
        (lambda: kirv_native.is_kirvb("KIRVB"), "argument 'data': 'str' object is not an instance of 'bytes'"),
        (lambda: kirv_native.decompile_hex(b"00"), "argument 'hex': 'bytes' object is not an instance of 'str'"),
        (lambda: kirv_native.is_kirvb_hex(hex="00", data=1), "is_kirvb_hex() got an unexpected keyword argument 'data'"),
        (lambda: kirv_native.decompile(b"", data=b""), "decompile() got multiple values for argument 'data'"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as error:
        call()
    assert str(error.value) == message


def test_keywords_and_subclasses():
    class Data(bytes):
        pass

    data = kirv_native.compile(text="a 1", resolved=False)
    assert kirv_native.decompile(data=Data(data)) == "a 1\n"
    assert kirv_native.is_kirvb(data=Data(data))


@pytest.mark.parametrize("text", ["", "a 1", "!active\nport:env PORT 8080\nx\n  y 2.5\n", "é ✓"])
@pytest.mark.parametrize("resolved", [False, True])
def test_compile_hex_is_compile_in_lowercase_hex(text, resolved):
    data = kirv_native.compile(text, resolved)
    hex_text = kirv_native.compile_hex(text, resolved)
    assert hex_text == data.hex()
    assert len(hex_text) == 2 * len(data)
    assert re.fullmatch("[0-9a-f]+", hex_text)
    assert kirv_native.decompile_hex(hex_text) == kirv_native.decompile(data)


@pytest.mark.parametrize(
    "text, expected",
    [
        ("", ""),
        ("b 1\na\n  x null\n  y true", "a\n  x null\n  y true\nb 1\n"),
        ("!active\nport:env PORT 8080\n", "!active\n\nport PORT 8080\n"),
        ("!lock\n!llm\n!schema\n!tool\n!active\na 1", "!tool\n!schema\n!llm\n!active\n!lock\n\na 1\n"),
        ("#!mode: active\na 1", "!active\n\na 1\n"),
        ("!include x.kirv\n!use @s/p\na 1", "a 1\n"),
    ],
)
def test_decompile_writes_directives_then_values(text, expected):
    assert kirv_native.decompile(kirv_native.compile(text)) == expected


def test_resolved_compile_keeps_the_active_line_but_no_markers():
    data = kirv_native.compile("!active\nx:calc 2 * 3\n", resolved=True)
    assert kirv_native.decompile(data) == "!active\n\nx 6\n"
    assert kirv_native.decompile(kirv_native.compile("!active\nx:calc 2 * 3\n")) == "!active\n\nx 2 * 3\n"


def test_resolved_does_not_resolve_static_documents():
    assert kirv_native.decompile(kirv_native.compile("x:calc 2 * 3\n", resolved=True)) == "x 2 * 3\n"


def test_decompile_of_a_non_object_root_writes_the_bare_value():
    assert kirv_native.decompile(kirvb(table("hi") + b"\x05\x00")) == "hi"
    assert kirv_native.decompile(kirvb(table() + b"\x06\x02\x00\x03\x02")) == "[null, 1]"


def test_secret_text_is_stored_but_rendered_hidden():
    data = kirvb(table("k", "hunter2") + b"\x07\x01\x00\x08\x01")
    assert kirv_native.decompile(data) == "k [SECRET]\n"


@pytest.mark.parametrize(
    "data, expected",
    [(b"KIRVB", True), (b"KIRVBxyz", True), (b"KIRV", False), (b"", False), (b"kirvb", False), (b"XKIRVB", False)],
)
def test_is_kirvb(data, expected):
    assert kirv_native.is_kirvb(data) is expected


MAGIC_HEX = b"KIRVB".hex()


@pytest.mark.parametrize(
    "text, expected",
    [
        (MAGIC_HEX, True),
        (MAGIC_HEX.upper(), True),
        (f"  {MAGIC_HEX}\n\t", True),
        (MAGIC_HEX[:8], False),
        (MAGIC_HEX[:9], False),
        ("zz" * 4, False),
        ("4a495256420100", False),
        (MAGIC_HEX + "010" + "z", None),
        (MAGIC_HEX + "010700", True),
        ("00" * 8 + "zz", False),
        (MAGIC_HEX + "000000" + "zz", True),
    ],
)
def test_is_kirvb_hex(text, expected):
    if expected is None:
        with pytest.raises(ValueError, match="^invalid hex digit$"):
            kirv_native.is_kirvb_hex(text)
    else:
        assert kirv_native.is_kirvb_hex(text) is expected


@pytest.mark.parametrize(
    "text, message",
    [
        (MAGIC_HEX + "0", "hex string must have even length"),
        (MAGIC_HEX[:8] + "zz", "invalid hex digit"),
        (MAGIC_HEX + "0é0", "invalid hex digit"),
        (MAGIC_HEX + "00000é", "invalid hex digit"),  # the prefix cuts the é in half
        ("4b495256 42", "hex string must have even length"),
    ],
)
def test_is_kirvb_hex_raises_for_a_bad_prefix(text, message):
    with pytest.raises(ValueError) as error:
        kirv_native.is_kirvb_hex(text)
    assert str(error.value) == message


@pytest.mark.parametrize(
    "text, message",
    [
        ("abc", "hex string must have even length"),
        ("zz", "invalid hex digit"),
        ("", "file too small for .kirvb header"),
        ("4b4952564201", "file too small for .kirvb header"),
        ("00" * 11, "invalid .kirvb magic (expected KIRVB)"),
    ],
)
def test_decompile_hex_failures(text, message):
    with pytest.raises(ValueError) as error:
        kirv_native.decompile_hex(text)
    assert str(error.value) == message


def test_decompile_hex_accepts_upper_case_and_surrounding_space():
    data = kirv_native.compile("a 1")
    assert kirv_native.decompile_hex(f"\n {data.hex().upper()} \t") == "a 1\n"
