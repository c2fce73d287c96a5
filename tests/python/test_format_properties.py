"""The formatter's promise on any text: it is idempotent, the parse of its
output equals the parse of its input, and an active document resolves to the
same values. The documents are drawn line by line from the shapes that move
the parser's stack: comments and blank lines between items, keys between
items, items deeper than the item before, odd indentation, directives
anywhere and byte order marks."""

import os
import warnings

from hypothesis import given, settings
from hypothesis import strategies as st

import kirv_native

EXAMPLES = int(os.environ.get("KIRV_FORMAT_EXAMPLES", "400"))

LINES = [
    "a", "a 1", "b 2", "k", "w 1", "x:env V", "y(int) 3", "z:env:default", "t |", "t |+", "l:random",
    "- a", "- r 1", "- k", "- x 1", "- # c", "- ", "-", "# c", "// c", "###", "!active", "#!mode: active",
    "#!mode: static", "!lock", "!tool", "!include a.kirv x", "!include b.kirv x", "!use @p/q", "!note 1",
    "__proto__ 1", "(skip", "i", "n nan", "\ufeffa 1", "",
]


@st.composite
def line_soups(draw):
    lines = []
    for _ in range(draw(st.integers(1, 14))):
        indent = draw(st.sampled_from(["", "", " ", "  ", "   ", "    ", "\t", "      "]))
        lines.append(indent + draw(st.sampled_from(LINES)))
    text = draw(st.sampled_from(["\n", "\r\n"])).join(lines)
    return draw(st.sampled_from(["", "\ufeff", "\n\ufeff"])) + text + draw(st.sampled_from(["", "\n"]))


def assert_keeps_meaning(text):
    once = kirv_native.format(text)
    assert kirv_native.format(once) == once
    assert kirv_native.parse_to_json(once) == kirv_native.parse_to_json(text)
    # A random marker resolves to one of its options by chance on each call,
    # so resolutions of texts holding one are not compared.
    if ":random" in text:
        return
    env = {"V": "from-env"}
    assert kirv_native.parse_active_to_json(once, env=env) == kirv_native.parse_active_to_json(text, env=env)


@settings(max_examples=EXAMPLES, deadline=None)
@given(line_soups())
def test_format_keeps_meaning_of_line_soup(text):
    assert_keeps_meaning(text)


# Inputs a coverage-guided search found, where a layout that trusts
# indentation alone changes the meaning or does not settle.
FOUND = [
    "list\n  - one\n  obj\n  # note\n  - two\n    inner 1\n",
    "t\n - a\n k\n  w 2\n - r 1\n  w 1\n",
    "o\n - x 1\n   i\n # c\n - 3\n",
    "l\n  - x\n    z\n      p 1\n    a 1\n  - b 1\n    q 2\n",
    "l\n - a\n   k 1\n   - b\n     w 1\n",
    "l\n  - a\n    (skip\n  - b\n",
    "\n\ufeffa 1\n",
    "!include a.kirv x\n!include b.kirv x\n!include a.kirv x\n",
    "p:env V\n!active\nq:env V\n",
]


def test_found_inputs_keep_meaning():
    for text in FOUND:
        assert_keeps_meaning(text)


def test_late_includes_keep_their_order():
    text = "!include b.kirv x\nk 1\n!include a.kirv x\n"
    once = kirv_native.format(text)
    assert once.index("!include b.kirv") < once.index("!include a.kirv")


# Documents of top-level keys alone, which the formatter shows to read the
# same from the reading of its input, without parsing its output. What could
# make that showing wrong: lines the parser reads otherwise than where they
# stand suggests (inside a block comment, deeper under a key with a value,
# after a byte order mark), lines of one key, keys of one lower case, keys it
# drops, and losses that must still be reported.
TOP_LEVEL_LINES = [
    "a 1", "A 2", "b two words", "b 3", "\u00e9 4", "\u00c9 5", "n nan", "x 1.0", "id(int) 7", "z  9  ",
    "constructor 1", "__proto__ 2", "k 1 # c", "w:env V", "ab 1", "aB 2", "k\t3",
]
TOP_LEVEL_NOISE = ["", "# c", "// c", "###", "\ufeffq 1"]


@st.composite
def top_level_documents(draw):
    lines = []
    for _ in range(draw(st.integers(0, 12))):
        indent = draw(st.sampled_from(["", "", " ", "  ", "\t"]))
        lines.append(indent + draw(st.sampled_from(TOP_LEVEL_LINES + TOP_LEVEL_NOISE)))
    text = draw(st.sampled_from(["\n", "\r\n"])).join(lines)
    return draw(st.sampled_from(["", "\ufeff"])) + text + draw(st.sampled_from(["", "\n"]))


def loss_messages(function, text):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        getattr(kirv_native, function)(text)
    return [str(w.message).removeprefix(f"{function}: ") for w in caught]


@settings(max_examples=EXAMPLES, deadline=None)
@given(top_level_documents())
def test_documents_of_top_level_keys_keep_meaning_and_losses(text):
    assert_keeps_meaning(text)
    assert loss_messages("format", text) == loss_messages("parse", text)
