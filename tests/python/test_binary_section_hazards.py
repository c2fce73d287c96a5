"""Decoder hazards in the metadata and include sections (flag bit 2): cut records, cut constraint
fields, out-of-range indices, and the order in which an include's two indices are checked."""

import struct

import pytest

import kirv_native
from kirvb_files import kirvb, table

SECTIONS = 0x04
STRINGS = table("a", "", "env", "int")
ROOT = b"\x07\x01\x00\x03\x02"  # {a: 1}
KEY = b"\x01\x01\x01" + b"\x00\x01\x02\x00"  # parent "", one key a, marker env, no args
NO_HINT, NO_CONSTRAINTS, NO_INCLUDES = b"\x00", b"\x00", b"\x00"


def decompiled(sections, flags=SECTIONS):
    return kirv_native.decompile(kirvb(STRINGS + ROOT + sections, flags=flags))


def refused(sections):
    with pytest.raises(ValueError) as error:
        decompiled(sections)
    return str(error.value)


def test_sections_are_validated_but_not_written():
    full = KEY + b"\x01\x03" + b"\x01\x7f" + struct.pack("<dd", 1, 2) + b"\x03\x00\x02\x01\x02" + b"\x01\x01\x02"
    assert decompiled(full) == "a 1\n"


@pytest.mark.parametrize(
    "sections, message",
    [
        (b"", "unexpected end of data in varint"),
        (b"\x01", "unexpected end of data in varint"),
        (b"\x01\x09", "string index 9 out of bounds (size 4)"),
        (b"\x01\x01\x05\x00", "unexpected end of data in varint"),
        (b"\x01\x01\x01\x00\x02\x02", "unexpected end of data in varint"),
        (b"\x01\x01\x01\x00\x01\x07", "string index 7 out of bounds (size 4)"),
        (b"\x01\x01\x01\x00\x00\x01\x08", "string index 8 out of bounds (size 4)"),
        (KEY, "unexpected end in meta"),
        (KEY + NO_HINT, "unexpected end in meta"),
        (KEY + b"\x01", "unexpected end of data in varint"),
        (KEY + b"\x05\x06", "string index 6 out of bounds (size 4)"),
        (KEY + NO_HINT + b"\x01", "unexpected end of data in constraints"),
        (KEY + NO_HINT + b"\x01\x01" + b"\x00" * 7, "truncated min"),
        (KEY + NO_HINT + b"\x01\x02" + b"\x00" * 7, "truncated max"),
        (KEY + NO_HINT + b"\x01\x03" + b"\x00" * 15, "truncated max"),
        (KEY + NO_HINT + b"\x01\x04\x09", "string index 9 out of bounds (size 4)"),
        (KEY + NO_HINT + b"\x01\x20", "unexpected end of data in varint"),
        (KEY + NO_HINT + b"\x01\x40\x02\x00", "unexpected end of data in varint"),
        (KEY + NO_HINT + NO_CONSTRAINTS, "unexpected end of data in varint"),
        (KEY + NO_HINT + NO_CONSTRAINTS + b"\x01\x00", "unexpected end of data in varint"),
        (KEY + NO_HINT + NO_CONSTRAINTS + b"\x01\x00\x09", "string index 9 out of bounds (size 4)"),
    ],
    ids=["no-parent-count", "no-parent", "parent-index", "lying-key-count", "cut-marker-list", "marker-index",
         "arg-index", "no-type-hint-byte", "no-constraints-byte", "cut-type-hint", "type-hint-index",
         "no-presence-byte", "cut-min", "cut-max", "cut-max-after-min", "type-name-index", "cut-pattern",
         "cut-enum-list", "no-include-count", "cut-alias", "alias-index"],
)
def test_cut_or_out_of_range_sections(sections, message):
    assert refused(sections) == message


def test_include_reads_both_indices_before_looking_either_up():
    assert refused(KEY + NO_HINT + NO_CONSTRAINTS + b"\x01\x63\x80") == "unexpected end of data in varint"
    assert refused(KEY + NO_HINT + NO_CONSTRAINTS + b"\x01\x63\x64") == "string index 99 out of bounds (size 4)"


def test_nonzero_presence_bytes_mean_present():
    assert decompiled(KEY + b"\x07\x03" + b"\xff" + struct.pack("<dd", 1, 2) + b"\x03\x03\x00" + b"\x00") == "a 1\n"


def test_lying_counts_in_sections_reserve_nothing():
    assert refused(b"\xff\xff\xff\xff\x0f") == "unexpected end of data in varint"
    assert refused(b"\x01\x01\xff\xff\xff\xff\xff\xff\xff\x7f") == "unexpected end of data in varint"


def test_without_flag_bit_2_nothing_after_the_root_is_read():
    assert decompiled(b"\x09\xff\x80", flags=0) == "a 1\n"


def test_bytes_after_the_include_section_are_not_examined():
    assert decompiled(KEY + NO_HINT + NO_CONSTRAINTS + NO_INCLUDES + b"\xff\xff") == "a 1\n"


def test_repeated_parent_paths_and_keys_decode():
    record = b"\x01\x00\x00\x00\x00\x00"  # key a, no markers, args, hint or constraints
    sections = b"\x02" + b"\x01\x02" + record * 2 + b"\x01\x01" + record + NO_INCLUDES
    assert decompiled(sections) == "a 1\n"
