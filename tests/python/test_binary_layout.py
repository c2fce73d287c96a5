"""The exact bytes compile writes: header, string table, value encoding, metadata and includes.

The DEFLATE stream itself is the codec's business, so bodies are compared after inflating them."""

import struct

import pytest

import kirv_native
from kirvb_files import MAGIC, inflate, table, varint


def body_of(text, resolved=False):
    return inflate(kirv_native.compile(text, resolved))


@pytest.mark.parametrize(
    "text, body",
    [
        ("", b"\x00\x07\x00"),
        ("a 1", table("a") + b"\x07\x01\x00\x03\x02"),
        ("n -1", table("n") + b"\x07\x01\x00\x03\x01"),
        ("n -9223372036854775808", table("n") + b"\x07\x01\x00\x03" + b"\xff" * 9 + b"\x01"),
        ("n 300", table("n") + b"\x07\x01\x00\x03\xd8\x04"),
        ("b 1\na 2\nab 3", table("a", "ab", "b") + b"\x07\x03\x00\x03\x04\x01\x03\x06\x02\x03\x02"),
        ("f 2.5", table("f") + b"\x07\x01\x00\x04" + struct.pack("<d", 2.5)),
        ("t true\nf false\nz null", table("f", "t", "z") + b"\x07\x03\x00\x01\x01\x02\x02\x00"),
        ("l\n  - 1\n  - x\n  - x", table("l", "x") + b"\x07\x01\x00\x06\x03\x03\x02\x05\x01\x05\x01"),
        ("o\n  k v\nk v", table("k", "o", "v") + b"\x07\x02\x00\x05\x02\x01\x07\x01\x00\x05\x02"),
        ("s |\n  p\n  q", table("s", "p\nq") + b"\x07\x01\x00\x05\x01"),
        ("é ü", table("é", "ü") + b"\x07\x01\x00\x05\x01"),
    ],
    ids=["empty", "int", "minus-one", "int64-min", "two-byte-varint", "sorted-keys", "float", "bool-null",
         "array", "nested-object-shares-texts", "block-string", "utf8"],
)
def test_body_of_static_documents(text, body):
    data = kirv_native.compile(text)
    assert data[:7] == MAGIC + b"\x01\x00"
    assert inflate(data) == body


def test_empty_document_file():
    data = kirv_native.compile("")
    assert data[:11] == b"KIRVB\x01\x00\x03\x00\x00\x00"


def test_metadata_and_include_sections():
    text = "!active\na(int)[min:1, required]:env:default 7\n!include inc/x.kirv\n"
    expected = (
        table("a", "", "env", "default", "int", "inc/x.kirv", "x")
        + b"\x07\x01\x00\x03\x0e"  # root {a: 7}
        + b"\x01\x01\x01"  # one parent path "", one key
        + b"\x00\x02\x02\x03\x00"  # key a, markers env default, no args
        + b"\x01\x04"  # type hint int
        + b"\x01\x09" + struct.pack("<d", 1.0)  # constraints: min, required
        + b"\x01\x05\x06"  # one include: path, alias
    )
    data = kirv_native.compile(text)
    assert data[6] == 0x05
    assert inflate(data) == expected


def test_nested_parent_path_and_include_alias_with_spaces():
    text = "!active\nb\n  c:upper x\n!include p al ias\n"
    expected = table("b", "c", "x", "upper", "p", "al ias") + (
        b"\x07\x01\x00\x07\x01\x01\x05\x02"  # {b: {c: x}}
        + b"\x01\x00\x01\x01\x01\x03\x00\x00\x00"  # parent b, key c, marker upper, no args/hint/constraints
        + b"\x01\x04\x05"
    )
    assert body_of(text) == expected


def test_every_constraint_field():
    text = "!active\nk[enum:r|g, pattern:^a, type:string, max:2.5, readonly] v\n"
    expected = table("k", "v", "", "string", "^a", "r", "g") + (
        b"\x07\x01\x00\x05\x01"
        + b"\x01\x02\x01\x00\x00\x00\x00\x01"
        + b"\x76" + struct.pack("<d", 2.5) + b"\x03\x04\x02\x05\x06"
        + b"\x00"  # no includes
    )
    assert body_of(text) == expected


def test_metadata_records_are_sorted():
    text = "!active\nz:upper a\ny\n  k:upper b\nx:upper c\n"
    strings = ["x", "y", "k", "z", "b", "c", "a", "", "upper"]
    index = {s: i for i, s in enumerate(strings)}
    marker = bytes([1, index["upper"], 0, 0, 0])
    body = body_of(text)
    assert body.startswith(table(*strings))
    assert body.endswith(
        b"\x02"
        + bytes([index[""], 2, index["x"]]) + marker + bytes([index["z"]]) + marker
        + bytes([index["y"], 1, index["k"]]) + marker
        + b"\x00"
    )


@pytest.mark.parametrize(
    "text, resolved, flags",
    [
        ("a 1", False, 0x00),
        ("a 1", True, 0x08),
        ("!active\n!lock\nport:env PORT 80", False, 0x07),
        ("!active\nport:env PORT 80", True, 0x09),
        ("!active\n!lock\nport 80", False, 0x03),
        ("!tool\n!schema\n!llm\na 1", False, 0x70),
        ("!include x.kirv\na 1", False, 0x00),
        ("!active\n!include x.kirv\na 1", False, 0x01),
    ],
)
def test_header_flags(text, resolved, flags):
    data = kirv_native.compile(text, resolved=resolved)
    assert data[6] == flags
    if not flags & 0x04:
        assert inflate(data) == body_of(text.replace("!include x.kirv\n", ""), resolved)


def test_resolved_active_document_stores_resolved_values_without_metadata():
    text = "!active\nx:calc 2 * 3\nname app\n"
    body = body_of(text, resolved=True)
    assert body == table("name", "x", "app") + b"\x07\x02\x00\x05\x02\x01\x03" + varint(12)


def test_varint_lengths_of_long_texts():
    long = "x" * 300
    assert body_of(f"k {long}") == b"\x02\x01k\xac\x02" + long.encode() + b"\x07\x01\x00\x05\x01"


def test_string_table_groups_texts_by_where_they_stand():
    # Keys first, as met; then the values under each key, the keys in byte order ("a" < "ab" < "k")
    # and the values as met ("z" before "Z"); a text keeps the place it was first met in ("é", a value
    # before it is a key); then the metadata's and includes' texts.
    text = "é x\nab\n  - z\n  - Z\na é\n!active\nk:upper v\n!include inc al\n"
    body = body_of(text)
    expected = ["a", "ab", "k", "é", "z", "Z", "v", "x", "", "upper", "inc", "al"]
    assert body.startswith(table(*expected))
    reordered = "a é\n!active\nk:upper v\nab\n  - z\n  - Z\n!include inc al\né x\n"
    assert kirv_native.compile(reordered) == kirv_native.compile(text)
