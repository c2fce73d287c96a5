"""Decoder hazards inside the inflated body: truncated reads, overlong varints, string lengths and
indices that point past the data, invalid UTF-8, unknown tags, and counts that lie about what
follows (refused without reserving what they claim)."""

import pytest

import kirv_native
from kirvb_files import kirvb, table, varint

ROOT_A = b"\x07\x01\x00"  # an object of one entry keyed by string 0, its value follows


def decoded(body, flags=0):
    return kirv_native.decompile(kirvb(body, flags=flags))


def refused(body, flags=0):
    with pytest.raises(ValueError) as error:
        decoded(body, flags)
    return str(error.value)


@pytest.mark.parametrize(
    "body, message",
    [
        (b"", "unexpected end of data in varint"),
        (b"\x80", "unexpected end of data in varint"),
        (table(), "unexpected end of data"),
        (table("a") + ROOT_A, "unexpected end of data"),
        (table("a") + b"\x07\x02\x00\x00", "unexpected end of data in varint"),
        (table() + b"\x06\x03\x00\x00", "unexpected end of data"),
        (table("a") + ROOT_A + b"\x03\xff", "unexpected end of data in varint"),
        (table("a") + ROOT_A + b"\x04" + b"\x00" * 7, "unexpected end of data in float"),
        (table("a") + ROOT_A + b"\x05", "unexpected end of data in varint"),
        (b"\x01\x05abc", "unexpected end of data in string table"),
        (b"\x02\x01a\x01", "unexpected end of data in string table"),
        (b"\x01" + varint(2**64 - 1) + b"abc", "unexpected end of data in string table"),
    ],
    ids=["no-table", "cut-count", "no-root", "no-value", "cut-key", "short-array", "cut-int", "cut-float",
         "cut-index", "short-string", "missing-string", "length-overflows-position"],
)
def test_truncation(body, message):
    assert refused(body) == message


@pytest.mark.parametrize(
    "count, text",
    [
        (b"\x80" * 9 + b"\x00", ""),  # ten bytes holding 0
        (b"\x80" * 9 + b"\x7e", ""),  # the tenth byte's bits 1 to 6 are ignored
        (b"\x81\x80\x80\x80\x80\x80\x80\x80\x80\x00", "a 1\n"),  # a padded 1
    ],
)
def test_ten_byte_varints(count, text):
    strings = b"\x01a" if text else b""
    assert decoded(count + strings + (ROOT_A + b"\x03\x02" if text else b"\x07\x00")) == text


def test_varint_with_an_eleventh_byte_overflows():
    assert refused(b"\xff" * 9 + b"\x80\x00") == "varint overflow"


@pytest.mark.parametrize(
    "raw, detail",
    [
        (b"a\xff", "invalid utf-8 sequence of 1 bytes from index 1"),
        (b"\xc0\x80", "invalid utf-8 sequence of 1 bytes from index 0"),
        (b"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"),
        (b"ok\xe2\x82a", "invalid utf-8 sequence of 2 bytes from index 2"),
        (b"\xf0\x9f\x98a", "invalid utf-8 sequence of 3 bytes from index 0"),
        (b"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"),
        (b"ab\xe2\x82", "incomplete utf-8 byte sequence from index 2"),
        (b"\xf0\x9f\x98", "incomplete utf-8 byte sequence from index 0"),
        (b"\xc3", "incomplete utf-8 byte sequence from index 0"),
    ],
)
def test_invalid_utf8_in_the_string_table(raw, detail):
    body = table("fine", raw) + b"\x07\x00"
    assert refused(body) == f"invalid UTF-8 in string table: {detail}"


@pytest.mark.parametrize(
    "body, message",
    [
        (table("a", "b", "c") + ROOT_A + b"\x05\x03", "string index 3 out of bounds (size 3)"),
        (table("a", "b", "c") + b"\x07\x01\x09\x00", "string index 9 out of bounds (size 3)"),
        (table() + b"\x08\x00", "string index 0 out of bounds (size 0)"),
        (table("a") + ROOT_A + b"\x05" + varint(2**32 + 3), "string index 3 out of bounds (size 1)"),
        (table("a") + ROOT_A + b"\x05" + varint(2**64 - 1), "string index 4294967295 out of bounds (size 1)"),
    ],
)
def test_string_index_out_of_bounds(body, message):
    assert refused(body) == message


def test_string_index_keeps_its_low_32_bits():
    assert decoded(table("a", "b", "c") + ROOT_A + b"\x05" + varint(2**32 + 1)) == "a b\n"


@pytest.mark.parametrize("tag", [0x09, 0x0A, 0x7F, 0x80, 0xFF])
def test_unknown_type_tag(tag):
    assert refused(table("a") + ROOT_A + bytes([tag])) == f"unknown type tag: 0x{tag:02x}"


@pytest.mark.parametrize(
    "body, message",
    [
        (table() + b"\x06" + varint(2**62) + b"\x00\x00", "unexpected end of data"),
        (table("a") + b"\x07" + varint(2**63) + b"\x00\x00", "unexpected end of data in varint"),
        (varint(2**64 - 1) + b"\x01a", "unexpected end of data in varint"),
        (table("a") + ROOT_A + b"\x06" + varint(10**12) + b"\x02" * 1000, "unexpected end of data"),
    ],
    ids=["array", "object", "string-table", "array-of-a-thousand"],
)
def test_counts_larger_than_the_bytes_left(body, message):
    assert refused(body) == message


def test_repeated_key_keeps_the_later_value():
    body = table("k") + b"\x07\x03\x00\x03\x02\x00\x03\x04\x00\x03\x06"
    assert decoded(body) == "k 3\n"


def test_unused_strings_and_bytes_after_the_root_are_ignored():
    body = table("a", "unused") + ROOT_A + b"\x00" + b"\xff\xff\xff"
    assert decoded(body) == "a null\n"
