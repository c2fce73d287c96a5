"""Decoder hazards that aim at the stack and the heap: nesting past 1024 levels, and a few bytes
that repeat a long text until the copies would dwarf the file."""

import pytest

import kirv_native
from kirvb_files import kirvb, table, varint

LIMIT = 268435456


def nested(levels, open_tag, scalar=b"\x00"):
    return table("k") + open_tag * levels + scalar


@pytest.mark.parametrize("open_tag", [b"\x06\x01", b"\x07\x01\x00"], ids=["arrays", "objects"])
def test_nesting_bound(open_tag):
    kirv_native.decompile(kirvb(nested(1024, open_tag)))
    with pytest.raises(ValueError) as error:
        kirv_native.decompile(kirvb(nested(1025, open_tag)))
    assert str(error.value) == "nesting exceeds 1024 — refusing to decode"


def test_deep_arrays_decompile_to_their_bracketed_form():
    assert kirv_native.decompile(kirvb(nested(1024, b"\x06\x01", b"\x03\x02"))) == "[" * 1024 + "1" + "]" * 1024


def test_deep_objects_are_cut_by_the_serializer():
    text = kirv_native.decompile(kirvb(nested(1024, b"\x07\x01\x00")))
    assert text.endswith(" " * 256 + "k\n[kirv:max-depth]\n")


def test_nesting_far_past_the_bound_is_refused():
    with pytest.raises(ValueError, match="^nesting exceeds 1024"):
        kirv_native.decompile(kirvb(nested(200_000, b"\x06\x01")))


@pytest.mark.parametrize(
    "copy",
    [b"\x05\x00", b"\x08\x00"],
    ids=["strings", "secrets"],
)
def test_repeated_references_to_a_long_text_are_capped(copy):
    megabyte = "x" * (1 << 20)
    copies = LIMIT // len(megabyte) + 1
    body = table(megabyte) + b"\x06" + varint(copies) + copy * copies
    with pytest.raises(ValueError) as error:
        kirv_native.decompile(kirvb(body))
    assert str(error.value) == f"decoded text exceeds limit {LIMIT}"


def test_repeated_long_keys_are_capped():
    megabyte = "k" * (1 << 20)
    copies = LIMIT // len(megabyte) + 1
    body = table(megabyte) + b"\x06" + varint(copies) + b"\x07\x01\x00\x00" * copies
    with pytest.raises(ValueError, match=f"^decoded text exceeds limit {LIMIT}$"):
        kirv_native.decompile(kirvb(body))


def test_copies_below_the_cap_decode():
    text = "y" * 1000
    body = table("k", text) + b"\x07\x01\x00\x06\x64" + b"\x05\x01" * 100
    assert kirv_native.decompile(kirvb(body)) == "k\n" + f"  - {text}\n" * 100


def test_one_byte_values_are_capped():
    # 29 KB of file, 30 million nulls: each costs a node, not just a byte.
    nulls = 30_000_000
    body = table("a") + b"\x06" + varint(nulls) + b"\x00" * nulls
    with pytest.raises(ValueError, match=f"^decoded text exceeds limit {LIMIT}$"):
        kirv_native.decompile(kirvb(body))


def test_nested_counts_reserve_no_more_than_a_few_slots():
    # A thousand levels each claiming every byte left would reserve about a
    # thousand times the body; the decode instead reads on to the real fault.
    body = table("a") + (b"\x06" + varint(2**40)) * 1000 + b"\x00" * 2_000_000
    with pytest.raises(ValueError, match="^unexpected end of data$"):
        kirv_native.decompile(kirvb(body))
