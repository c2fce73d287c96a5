"""compile then decompile on generated documents: the directive lines, then the serializer's text
of the very tree that was compiled, which parses back to the tree; metadata and includes are
carried in between and pass the decoder's checks."""

import struct

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import kirv_native
from kirvb_files import inflate
from test_stringify import keys, plain_text, trees

DIRECTIVES = ["!tool", "!schema", "!llm", "!active", "!lock"]

marker_lines = st.lists(
    st.tuples(
        st.lists(st.sampled_from(["env", "default", "upper", "ref", "calc", "trim"]), min_size=1, max_size=3),
        st.sampled_from(["", "(int)", "(float)", "(string)"]),
        st.sampled_from(["", "[required]", "[min:1, max:9]", "[enum:a|b, pattern:^a, type:string, readonly]"]),
        plain_text,
    ),
    max_size=4,
)
include_lines = st.lists(st.tuples(plain_text, st.one_of(st.just(""), plain_text)), max_size=3)


@st.composite
def documents(draw):
    directives = draw(st.lists(st.sampled_from(DIRECTIVES), unique=True))
    tree = draw(trees)
    lines = list(directives)
    lines += [f"!include {path}.kirv {alias}".rstrip() for path, alias in draw(include_lines)]
    lines.append(kirv_native.stringify(tree))
    for i, (markers, hint, constraints, value) in enumerate(draw(marker_lines)):
        lines.append(f"marked{'ABCD'[i]}{hint}{constraints}:{':'.join(markers)} {value}")
    return directives, "\n".join(lines)


@settings(max_examples=150, deadline=None)
@given(documents())
def test_decompile_gives_directives_then_the_serialized_tree(document):
    directives, text = document
    data = kirv_native.compile(text)
    parsed = kirv_native.parse(text)
    decompiled = kirv_native.decompile(data)
    header = "".join(f"{d}\n" for d in DIRECTIVES if d in directives)
    assert decompiled == (header + "\n" if header else "") + kirv_native.stringify(parsed)
    assert kirv_native.parse(decompiled) == parsed
    has_markers = "!active" in directives and "marked" in text
    assert bool(data[6] & 0x04) == has_markers


@settings(max_examples=100, deadline=None)
@given(trees)
def test_compile_is_deterministic_and_never_larger_than_the_body(tree):
    text = kirv_native.stringify(tree)
    data = kirv_native.compile(text)
    assert kirv_native.compile(text) == data
    body = inflate(data)
    # A level-9 stream costs at most a few bytes per 64 KiB over a stored copy.
    assert len(data) - 11 <= len(body) + 5 * (len(body) // 65535 + 1)


@pytest.mark.parametrize(
    "value",
    [0.0, -0.0, 5e-324, 1.7976931348623157e308, float("inf"), float("-inf")],
)
def test_float_bits_survive(value):
    body = inflate(kirv_native.compile(f"f(float) {value!r}"))
    assert struct.unpack("<d", body[-8:])[0] == value
    assert struct.pack("<d", value) == body[-8:]


def test_nan_decompiles():
    data = kirv_native.compile("f(float) nan")
    assert kirv_native.decompile(data) == "f NaN.0\n"

