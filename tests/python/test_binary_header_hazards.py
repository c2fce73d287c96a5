"""Decoder hazards in the 11-byte header: truncation, wrong magic or version, and a declared body
length past the limit, each refused before anything is inflated."""

import struct

import pytest

import kirv_native
from kirvb_files import kirvb, table

VALID = kirv_native.compile("a 1")


def refused(data):
    with pytest.raises(ValueError) as error:
        kirv_native.decompile(data)
    return str(error.value)


@pytest.mark.parametrize("length", range(11))
def test_truncated_header(length):
    assert refused(VALID[:length]) == "file too small for .kirvb header"


@pytest.mark.parametrize("magic", [b"KIRVA", b"kirvb", b"\x00KIRV", b"JSON{"])
def test_wrong_magic(magic):
    assert refused(magic + VALID[5:]) == "invalid .kirvb magic (expected KIRVB)"


def test_a_short_file_is_too_small_before_its_magic_is_read():
    assert refused(b"XXXXXXXXXX") == "file too small for .kirvb header"


@pytest.mark.parametrize("version", [0, 2, 10, 255])
def test_unsupported_version(version):
    assert refused(VALID[:5] + bytes([version]) + VALID[6:]) == f"unsupported .kirvb version: {version} (expected 1)"


@pytest.mark.parametrize("declared", [268435457, 2**31, 2**32 - 1])
def test_declared_length_past_the_limit_is_refused_before_inflating(declared):
    # The payload is not a DEFLATE stream: reaching inflation would give another message.
    data = VALID[:7] + struct.pack("<I", declared) + b"\xff" * 8
    assert refused(data) == f"declared size {declared} exceeds limit 268435456"


def test_declared_length_at_the_limit_is_inflated():
    # Accepted by the header check, so the lie surfaces as a size mismatch without reserving the limit.
    body = table() + b"\x07\x00"
    assert refused(kirvb(body, declared=268435456)) == f"size mismatch: expected 268435456, got {len(body)}"


@pytest.mark.parametrize("flags", [0x80, 0x08, 0x88])
def test_ignored_flag_bits(flags):
    assert kirv_native.decompile(kirvb(table("a") + b"\x07\x01\x00\x03\x02", flags=flags)) == "a 1\n"
