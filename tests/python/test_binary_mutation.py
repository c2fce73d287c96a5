"""The decoder on mutated valid files (bit flips, truncations, lying lengths, damaged bodies):
every outcome is a text or a ValueError, never a crash or any other exception."""

import struct

from hypothesis import given, settings
from hypothesis import strategies as st

import kirv_native
from kirvb_files import deflate, inflate

SOURCES = [
    "a 1\nb two\nc 2.5\nd true\ne null\n",
    "!active\n!lock\nport(int)[min:1, max:65535, required]:env:default PORT 8080\n"
    "db\n  host:upper local\n  tags[enum:a|b, pattern:^x]:split a,b\n!include shared/x.kirv lim\n",
    "!tool\nitems\n  - 1\n  - x\n  - name n\n    v 2\ntext |\n  p\n  q\nnested\n  deeper\n    deepest 1\n",
]
FILES = [kirv_native.compile(text) for text in SOURCES]


def outcome(data):
    try:
        return kirv_native.decompile(data)
    except ValueError as error:
        return error


def assert_text_or_refusal(result):
    """A decoded text is a document in its own right, which compiles back to the same meaning; a
    refusal is a plain ValueError with a one-line reason (no decoding error of Python's own)."""
    if isinstance(result, str):
        assert kirv_native.parse(kirv_native.decompile(kirv_native.compile(result))) == kirv_native.parse(result)
    else:
        assert type(result) is ValueError, repr(result)
        assert str(result).strip() == str(result) != "" and "\n" not in str(result), repr(result)


files = st.sampled_from(FILES)


@settings(max_examples=300, deadline=None)
@given(files, st.data())
def test_bit_flips_in_the_file(data, draw):
    flips = draw.draw(st.lists(st.integers(0, len(data) * 8 - 1), min_size=1, max_size=4))
    mutated = bytearray(data)
    for bit in flips:
        mutated[bit // 8] ^= 1 << (bit % 8)
    assert_text_or_refusal(outcome(bytes(mutated)))


@settings(max_examples=100, deadline=None)
@given(files, st.data())
def test_truncated_files(data, draw):
    assert isinstance(outcome(data[: draw.draw(st.integers(0, len(data) - 1))]), ValueError)


@settings(max_examples=150, deadline=None)
@given(files, st.integers(0, 2**32 - 1))
def test_declared_lengths(data, declared):
    result = outcome(data[:7] + struct.pack("<I", declared) + data[11:])
    if declared == len(inflate(data)):
        assert isinstance(result, str)
    else:
        assert isinstance(result, ValueError)


body_edits = st.lists(
    st.tuples(st.sampled_from(["flip", "cut", "insert", "delete"]), st.integers(0, 10**6), st.integers(0, 255)),
    min_size=1,
    max_size=4,
)


@settings(max_examples=400, deadline=None)
@given(files, body_edits)
def test_damaged_bodies_with_honest_lengths(data, edits):
    body = bytearray(inflate(data))
    for kind, where, byte in edits:
        at = where % (len(body) + 1)
        if kind == "flip" and at < len(body):
            body[at] ^= 1 << (byte % 8)
        elif kind == "cut":
            del body[at:]
        elif kind == "insert":
            body[at:at] = bytes([byte])
        elif kind == "delete":
            del body[at : at + 1]
    mutated = data[:7] + struct.pack("<I", len(body)) + deflate(bytes(body))
    assert_text_or_refusal(outcome(mutated))
