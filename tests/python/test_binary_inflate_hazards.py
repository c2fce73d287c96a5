"""Decoder hazards in the compressed body: empty, corrupt or truncated streams, lengths that lie
in either direction, a DEFLATE bomb past the 256 MiB bound, and bytes after the stream's end."""

import zlib

import pytest

import kirv_native
from kirvb_files import deflate, kirvb, table

BODY = table("alpha", "beta", "gamma" * 20) + b"\x07\x02\x00\x05\x02\x01\x05\x02"
LIMIT = 268435456


def refused(data):
    with pytest.raises(ValueError) as error:
        kirv_native.decompile(data)
    return str(error.value)


@pytest.mark.parametrize(
    "payload",
    [b"", b"\xff", b"\xff\xff\xff\xff", deflate(BODY)[:-3], deflate(BODY)[:1], b"\x00\x05\x00\x00\x00abc"],
    ids=["empty", "reserved-block-type", "garbage", "truncated", "first-byte-only", "bad-stored-length"],
)
def test_unusable_stream(payload):
    message = refused(kirvb(BODY, payload=payload))
    assert message.startswith("decompression failed: ")
    assert len(message) > len("decompression failed: ")


@pytest.mark.parametrize("lie", [-1, 1, -len(BODY), 1000])
def test_declared_length_that_differs_from_the_stream(lie):
    declared = len(BODY) + lie
    assert refused(kirvb(BODY, declared=declared)) == f"size mismatch: expected {declared}, got {len(BODY)}"


def test_stream_far_longer_than_declared_is_measured_in_full():
    body = table() + b"\x06\x00" + b"\x00" * 3_000_000
    assert refused(kirvb(body, declared=2)) == f"size mismatch: expected 2, got {len(body)}"


def test_bytes_after_the_stream_are_not_examined():
    data = kirvb(BODY) + b"\xde\xad\xbe\xef" * 4
    assert kirv_native.decompile(data) == kirv_native.decompile(kirvb(BODY))


def test_any_valid_stream_is_accepted():
    for level in (0, 1, 6):
        compressor = zlib.compressobj(level, zlib.DEFLATED, -15)
        payload = compressor.compress(BODY) + compressor.flush()
        assert kirv_native.decompile(kirvb(BODY, payload=payload)) == "alpha " + "gamma" * 20 + "\nbeta " + "gamma" * 20 + "\n"


@pytest.fixture(scope="module")
def bomb():
    """A stream that inflates to one byte more than the limit, a few hundred kilobytes long."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    chunk = bytes(1 << 20)
    parts = [compressor.compress(chunk) for _ in range(LIMIT >> 20)]
    parts += [compressor.compress(b"\x00"), compressor.flush()]
    return b"".join(parts)


@pytest.mark.parametrize("declared", [LIMIT, 100])
def test_deflate_bomb_stops_at_the_limit(bomb, declared):
    message = refused(kirvb(b"", declared=declared, payload=bomb))
    assert message == f"decompression failed: output exceeds the limit of {LIMIT} bytes"
