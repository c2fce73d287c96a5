"""Hand-built .kirvb files for the decoder tests."""

import struct
import zlib

MAGIC = b"KIRVB"


def varint(n):
    out = bytearray()
    while n >= 0x80:
        out.append(n & 0x7F | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out)


def table(*texts):
    """A string table holding the given texts (str or raw bytes)."""
    out = varint(len(texts))
    for text in texts:
        raw = text.encode() if isinstance(text, str) else text
        out += varint(len(raw)) + raw
    return out


def deflate(body):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(body) + compressor.flush()


def kirvb(body, flags=0, declared=None, version=1, payload=None):
    """A file around body; declared and payload override the honest length and stream."""
    declared = len(body) if declared is None else declared
    payload = deflate(body) if payload is None else payload
    return MAGIC + bytes([version, flags]) + struct.pack("<I", declared) + payload


def inflate(data):
    """The body of a file, with the header checked against it."""
    body = zlib.decompress(data[11:], -15)
    assert struct.unpack("<I", data[7:11])[0] == len(body)
    return body
