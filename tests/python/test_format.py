"""The canonical formatter: its layout, the documents whose meaning a plain
line-based layout would change, and its properties on generated messy
documents."""

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import kirv_native

format_kirv = kirv_native.format


LAYOUT = [
    pytest.param("b 2\nA 1\na 0\n", "A 1\na 0\nb 2\n", id="sorted-case-insensitively"),
    pytest.param("# title\n!active\n\nx 1\n", "!active\n\nx 1\n", id="header-then-blank-line"),
    pytest.param(
        "server\n    port 80\n    host a\nz 1\n",
        "server\n  host a\n  port 80\n\nz 1\n",
        id="nested-reindented",
    ),
    pytest.param("list\n  - b\n  - a\n", "list\n  - b\n  - a\n", id="list-items-keep-order"),
    pytest.param(
        "note |\n      line one\n      line two\n",
        "note |\n  line one\n  line two\n",
        id="block-content-at-two-spaces",
    ),
    pytest.param("", "\n", id="empty"),
    pytest.param("\n \n# only a comment\n", "\n", id="comments-only"),
    pytest.param("\ufeffb 1\r\na 2\r\n", "a 2\nb 1\n", id="bom-and-crlf"),
    pytest.param("  x   1  \n\n\n\ty 2\t\n", "x   1\ny 2\n", id="lines-trimmed"),
    pytest.param("a\n  c\n      d 1\n  b 2\n", "a\n  b 2\n  c\n    d 1\n", id="nested-levels-sorted"),
    pytest.param("!llm\n!tool\n// c\nk v # note\n", "!llm\n!tool\n\nk v # note\n", id="comments-dropped"),
    pytest.param(
        "limit[min:1, max:10]:clamp 50\nage(int) 3\n",
        "age(int) 3\nlimit[min:1, max:10]:clamp 50\n",
        id="hints-constraints-markers-kept",
    ),
    pytest.param(
        # A NaN bound reads as itself: the output is checked against the input
        # and must not be taken for a change.
        "!active\nb[max:nan] 1\na[min:nan] 2\n",
        "!active\n\na[min:nan] 2\nb[max:nan] 1\n",
        id="nan-bounds",
    ),
    pytest.param("z\n  - 1\nb\n  k v\na 1\n", "a 1\nb\n  k v\n\nz\n  - 1\n", id="blank-line-after-top-level-blocks"),
    pytest.param(
        "!include x.kirv\n!use @p/q\nb 1\n",
        "!include x.kirv\n!use @p/q\nb 1\n",
        id="package-and-include-lines-first",
    ),
    pytest.param("éb 1\nÉa 2\nİz 3\niz 4\n", "iz 4\nİz 3\nÉa 2\néb 1\n", id="unicode-lower-case-key"),
    pytest.param(
        "p\n  x(int) 1\n  X 2\n  x:env X\n",
        "p\n  X 2\n  x(int) 1\n  x:env X\n",
        id="same-key-lines-keep-their-order",
    ),
]

# Documents a layout driven by indentation alone would change or would not
# leave alone on a second run.
MENDS = [
    pytest.param(
        "servers\n  - name web\n    port 80\n  - name db\n    port 5432\n",
        "servers\n  - name web\n    port 80\n  - name db\n    port 5432\n",
        id="object-under-list-item",
    ),
    pytest.param("t |+\n    a\n      b\n   c\n", "t |+\n  a\n    b\n  c\n", id="keep-indentation-block"),
    pytest.param(
        "x |\n  # not a comment\n  !tool\n",
        "x |\n  # not a comment\n  !tool\n",
        id="block-content-that-looks-like-comment-or-directive",
    ),
    pytest.param("x\t|\n  b\n  a\n", "x\t|\n  b\n  a\n", id="block-marker-after-tab"),
    pytest.param("x | # why\n  b\n  a\n", "x | # why\n  b\n  a\n", id="block-marker-before-comment"),
    pytest.param("###\nhidden 1\n  deeper 2\n###\nshown 3\n", "shown 3\n", id="block-comment-stays-hidden"),
    pytest.param("a\n# column-0 comment\n  b 1\n", "a\n  b 1\n", id="column-0-comment-inside-body"),
    pytest.param("k 1\n#!mode: active\n", "#!mode: active\n\nk 1\n", id="mode-line-with-space-after-content"),
    pytest.param(
        "!active\nk 1\n#!mode: static\n",
        "!active\n#!mode: static\n\nk 1\n",
        id="late-mode-line-keeps-its-order",
    ),
    pytest.param("b 1\n!lock\na 2\n", "!lock\n\na 2\nb 1\n", id="late-flag-directive-to-header"),
    pytest.param("  x 1\ny 2\n", "x 1\ny 2\n", id="indented-first-line"),
    pytest.param("items\n- a\n", "items\n- a\n", id="empty-list-from-unindented-items"),
    pytest.param("a 1\nb 2\na 3\n", "a 1\na 3\nb 2\n", id="duplicate-key-last-wins"),
    # Keys equal but for case keep their order of first appearance, whether
    # their sort keys come from the keys alone or from marker words.
    pytest.param("a 0\nA 1\n", "a 0\nA 1\n", id="case-twins-by-first-appearance"),
    pytest.param("a 1\nA 2\na 3\nB 0\n", "a 1\na 3\nA 2\nB 0\n", id="case-twins-with-a-duplicate"),
    pytest.param("k\n  b 1\n  B 2\n  b 3\n  a 0\n", "k\n  a 0\n  b 1\n  b 3\n  B 2\n", id="case-twins-nested"),
    pytest.param("Éa 1\néa 2\nÉa 3\n", "Éa 1\nÉa 3\néa 2\n", id="unicode-case-twins"),
    pytest.param("a:env X\nA 1\na 2\n", "A 1\na:env X\na 2\n", id="duplicate-sorts-by-its-first-line"),
    pytest.param("x 1\na-b 2\na:upper y\na 3\n", "a-b 2\na:upper y\na 3\nx 1\n", id="marker-line-groups-its-key"),
    pytest.param("l\n  - x\n    # c\n    k 1\n", "k 1\nl\n  - x\n", id="comment-makes-item-scalar"),
    pytest.param("__proto__\n  a 1\n(skipped\n", "a 1\n", id="ignored-lines-left-out"),
    pytest.param(
        "l\n  - a 1\n    z\n    b 2\n  - c 3\n",
        "l\n  - a 1\n    z\n    b 2\n  - c 3\n",
        id="empty-object-does-not-end-an-item",
    ),
    pytest.param(
        "l\n  - a 1\n    b 2\n    z\n  - c 3\n",
        "l\n  - a 1\n    b 2\n    z\n    - c 3\n",
        id="empty-list-ending-an-item-keeps-its-opener",
    ),
    pytest.param("n\n- \nm\n  -  \n  b 1\n", "m\n  b 1\n\nn\n", id="blank-dash-opens-no-list"),
]


@pytest.mark.parametrize("text, expected", LAYOUT + MENDS)
def test_format(text, expected):
    assert format_kirv(text) == expected
    assert kirv_native.parse_to_json(expected) == kirv_native.parse_to_json(text)
    assert format_kirv(expected) == expected


def test_mode_lines_keep_active_resolution():
    text = "v:env V\n#!mode: active\nw:env V\n"
    formatted = format_kirv(text)
    env = {"V": "x"}
    assert kirv_native.parse_active(formatted, env=env)["w"] == kirv_native.parse_active(text, env=env)["w"] == "x"
    static = "!active\nv:env V\n#!mode:static\n"
    assert kirv_native.parse_active(format_kirv(static), env=env) == {"v": "V"}


def test_deep_nesting_is_bounded():
    text = "".join(" " * i + f"k{i}\n" for i in range(300)) + " " * 300 + "leaf 1\n"
    formatted = format_kirv(text)
    assert kirv_native.parse_to_json(formatted) == kirv_native.parse_to_json(text)
    assert format_kirv(formatted) == formatted


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: format_kirv(), "format() missing 1 required positional argument: 'text'"),
        (lambda: format_kirv("a", "b"), "format() takes 1 positional arguments but 2 were given"),
        (lambda: format_kirv(text=1), "argument 'text': 'int' object is not an instance of 'str'"),
        (lambda: format_kirv(txt="a"), "format() got an unexpected keyword argument 'txt'"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


# --- generated messy documents ----------------------------------------------

KEYS = ["a", "A", "b", "port", "Port", "x_1", "école", "Zeta", "id(int)", "lim[min:1]", "v:env", "w:env:default", "é"]
SCALARS = ["1", "V", "2.5", "-3", "true", "null", "'q'", "two words", "x # note", "a//b", "007", "1.", "é"]
INDENTS = [" ", "  ", "   ", "    ", "\t", " \t"]


@st.composite
def noise(draw):
    """Lines the parser skips wherever they stand."""
    return draw(st.sampled_from(["", "   ", "# comment", "  // note", "###\njunk 1\n  - x\n###"]))


@st.composite
def body(draw, prefix, depth):
    """Key lines of one object, each with its nested lines."""
    lines = []
    for _ in range(draw(st.integers(1, 4))):
        key = draw(st.sampled_from(KEYS))
        step = draw(st.sampled_from(INDENTS))
        shape = draw(st.sampled_from(["scalar", "scalar", "object", "list", "block", "keep"]))
        if shape == "object" and depth < 4:
            lines.append(prefix + key)
            lines.extend(draw(body(prefix + step, depth + 1)))
        elif shape == "list" and depth < 4:
            lines.append(prefix + key)
            for _ in range(draw(st.integers(1, 3))):
                item_prefix = prefix + step
                value = None
                if draw(st.booleans()):
                    lines.append(f"{item_prefix}- {draw(st.sampled_from(SCALARS))}")
                else:
                    lines.append(f"{item_prefix}- name {draw(st.sampled_from(SCALARS))}")
                    inner = item_prefix + draw(st.sampled_from(INDENTS))
                    for _ in range(draw(st.integers(0, 2))):
                        value = draw(st.sampled_from(SCALARS + [""]))  # "": an empty object
                        lines.append(f"{inner}{draw(st.sampled_from(KEYS))} {value}".rstrip())
                # Noise right after an empty object's key that ends an item is
                # what keeps it an object; with the noise removed the next "- "
                # line follows it and makes it a list. No layout without the
                # noise can keep that, so it is left out here.
                if value != "" and draw(st.integers(0, 3)) == 0:
                    lines.append(draw(noise()))
        elif shape in ("block", "keep"):
            lines.append(prefix + key + (" |" if shape == "block" else " |+"))
            for _ in range(draw(st.integers(1, 3))):
                extra = draw(st.sampled_from(["", "", "  ", "\t"]))
                lines.append(prefix + step + extra + draw(st.sampled_from(SCALARS + ["# hash", "- dash"])))
        else:
            lines.append(f"{prefix}{key} {draw(st.sampled_from(SCALARS))}")
        if draw(st.integers(0, 4)) == 0:
            lines.append(draw(noise()))
    return lines


@st.composite
def messy_documents(draw):
    header = draw(st.lists(st.sampled_from(["!llm", "!tool", "!lock", "# title", ""]), max_size=3))
    lines = header + draw(body("", 0))
    if draw(st.booleans()):
        # A late directive, before a top-level key (as the noise, it must not
        # separate an item's empty object from the next item).
        top_level = [i for i, line in enumerate(lines) if line[:1] not in ("", " ", "\t")] + [len(lines)]
        lines.insert(draw(st.sampled_from(top_level)), draw(st.sampled_from(["!schema", "!lock", "!tool"])))
    newline = draw(st.sampled_from(["\n", "\r\n"]))
    return newline.join(lines) + draw(st.sampled_from(["", newline, newline * 2]))


@settings(max_examples=300, deadline=None)
@given(messy_documents())
def test_format_keeps_what_parse_reads(text):
    formatted = format_kirv(text)
    assert kirv_native.parse_to_json(formatted) == kirv_native.parse_to_json(text)


@settings(max_examples=150, deadline=None)
@given(messy_documents())
def test_format_keeps_what_the_engine_resolves(text):
    active = "!active\n" + text
    env = {"V": "from-env"}
    assert kirv_native.parse_active_to_json(format_kirv(active), env=env) == kirv_native.parse_active_to_json(
        active, env=env
    )


@settings(max_examples=300, deadline=None)
@given(messy_documents())
def test_format_is_idempotent(text):
    once = format_kirv(text)
    assert format_kirv(once) == once


@settings(max_examples=300, deadline=None)
@given(st.lists(st.sampled_from(list("ab:|+-#!/ \t\n[]()é\r\u3000") + ["###", "- ", "!tool"])).map("".join))
def test_arbitrary_text_formats_and_stays_formatted(text):
    once = format_kirv(text)
    assert once.endswith("\n")
    assert format_kirv(once) == once
