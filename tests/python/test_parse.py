"""Reading KIRV text into dicts: structure, lists, block strings, scalars."""

import json

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import kirv_native


def parse(text):
    return kirv_native.parse(text)


@pytest.mark.parametrize(
    "text, expected",
    [
        ("server\n  host a\n  port 80\n", {"server": {"host": "a", "port": 80}}),
        ("server\nhost a\nport 80\n", {"server": {}, "host": "a", "port": 80}),
        ("a 1\n  b 2\n", {"a": 1, "b": 2}),
        ("a 1\na 2\n", {"a": 2}),
        ("__proto__ 1\nprototype\n  x 1\nconstructor 2\n", {"x": 1}),
        ("a\n  b\n    c 1\n  d 2\ne 3\n", {"a": {"b": {"c": 1}, "d": 2}, "e": 3}),
        ("a\r\n  b 1\r\n", {"a": {"b": 1}}),
        ("\ufeffk 1\n", {"k": 1}),
        ("x\n\n\n  y 1\n", {"x": {"y": 1}}),
        ("a\n\tb 1\n", {"a": {"b": 1}}),
        ("a\n\u3000b 1\n", {"a": {"b": 1}}),
    ],
    ids=["nested", "flat", "value-opens-nothing", "last-wins", "reserved", "dedent", "crlf", "bom", "blank-lines",
         "tab-indent", "unicode-indent"],
)
def test_structure(text, expected):
    assert parse(text) == expected


@pytest.mark.parametrize(
    "text, expected",
    [
        ("items\n  - a\n  - b\n", {"items": ["a", "b"]}),
        ("items\n- a\n- b\n", {"items": []}),
        ("servers\n  - name web\n    port 80\n", {"servers": [{"name": "web", "port": 80}]}),
        ("l\n  - name web\n  - x\n", {"l": ["name web", "x"]}),
        ("l\n  - note # x\n  - # x\n  -\n  - 1\n", {"l": ["note", "# x", 1]}),
        ("l\n  - plain\n    # comment\n", {"l": ["plain"]}),
        ("l\n  - [note]\n    b\n", {"l": [{"_val": "[note]", "b": {}}]}),
        ("l\n  - k(int) 7.5\n    z 1\n", {"l": [{"k": 0, "z": 1}]}),
        ("l\n  - k\n    z 1\n", {"l": [{"k": {}, "z": 1}]}),
        ("l\n  - __proto__ 1\n    z 1\n", {"l": [{"z": 1}]}),
        ("a\n  - 1\nb 2\n  - 3\n", {"a": [1], "b": 2}),
        ("o\n  l\n    - 1\n  k 2\n", {"o": {"l": [1], "k": 2}}),
        (
            "outer\n  - x 1\n    inner\n      - 2\n  - 3\n",
            {"outer": [{"x": 1, "inner": [2]}]},
        ),
        ("tags:unique\n  - a\n", {"tags": ["a"]}),
        ("tags:join a,b\n", {"tags": "a,b"}),
        ("pick:random\n  weights 1\n", {"pick": [], "weights": 1}),
        ("l\n  - x\n  l 5\n  - y\n", {"l": 5}),
        ("l\n  - x\n  a 1\n  b 2\n  c 3\n  d 4\n  e 5\n  - y\n", {"l": ["x", "y"], "a": 1, "b": 2, "c": 3, "d": 4, "e": 5}),
        # A "- " with nothing after it is no item, trailing blanks or not.
        ("n\n  - \n  b 1\n", {"n": {"b": 1}}),
        ("l\n  - a\n    - \t\n    b 1\n", {"l": [{"a": {}, "b": 1}]}),
    ],
    ids=["scalars", "same-indent-lost", "record", "last-record-is-text", "comments-in-items", "comment-after-item",
         "item-without-key", "typed-item", "empty-item-key", "reserved-item-key", "list-closes", "nested-list-in-object",
         "inner-list-drops-outer-items", "marker-list", "marker-with-value", "marker-list-without-items", "list-key-replaced", "container-grows-while-list-open",
         "blank-dash-opens-no-list", "blank-dash-opens-no-item-object"],
)
def test_lists(text, expected):
    assert parse(text) == expected


@pytest.mark.parametrize(
    "text, expected",
    [
        ("text |\n  one\n    two\n", "one\ntwo"),
        ("text |+\n  one\n    two\n", "one\n  two"),
        ("text |+\n    one\n  two\n", "one\ntwo"),
        ("text |\n  one\n\n  two\n", "one\ntwo"),
        ("text |\n  ###\n  # not a comment\n", "###\n# not a comment"),
        ("text |\n", ""),
        ("text |+\n  a  \n", "a"),
    ],
    ids=["trimmed", "keep-relative", "less-than-base", "blank-skipped", "comment-like-content", "empty", "trailing-ws"],
)
def test_block_strings(text, expected):
    assert parse(text + "after 1\n") == {"text": expected, "after": 1}


def test_block_string_in_nested_object_closes_on_dedent():
    text = "a\n  t |\n    x\n    y\n  b 1\nc 2\n"
    assert parse(text) == {"a": {"t": "x\ny", "b": 1}, "c": 2}


@pytest.mark.parametrize(
    "text, expected",
    [
        ("# c\n// c\nk 1 // c\n", {"k": 1}),
        ("###\na 1\n###\nb 2\n", {"b": 2}),
        ("!active\n!lock\n!use @p/x\n!include f.kirv\n#!mode: static\nk 1\n", {"k": 1}),
        ("!note hello\n", {"!note": "hello"}),
        ("(a) 1\n:x 2\n[y] 3\n/z 4\n", {}),
    ],
    ids=["comments", "block-comment", "directives", "unknown-bang-line", "non-key-lines"],
)
def test_comments_and_directives(text, expected):
    assert parse(text) == expected


@pytest.mark.parametrize(
    "value, expected",
    [
        ("8080", 8080),
        ("0.5", 0.5),
        (".5", ".5"),
        ("1.", "1."),
        ("007", 7),
        ("-9223372036854775808", -(2**63)),
        ("9223372036854775808", "9223372036854775808"),
        ("'Ann'", "Ann"),
        ("'Ann\"", "'Ann\""),
        ("true", True),
        ("null", None),
        ("True", "True"),
        ("a//b // c", "a//b"),
    ],
)
def test_scalars(value, expected):
    result = parse(f"k {value}\n")["k"]
    assert result == expected and type(result) is type(expected)


@pytest.mark.parametrize(
    "line, expected",
    [
        ("count(int) 3.7", 0),
        ("flag(bool) TRUE", False),
        ("id(string) 007", "007"),
        ("x(float) 1e3", 1000.0),
        ("key(int 5", "int 5"),
    ],
)
def test_type_hints(line, expected):
    result = next(iter(parse(line).values()))
    assert result == expected and type(result) is type(expected)


def test_float_hint_infinity():
    assert parse("x(float) inf\n")["x"] == float("inf")


def test_random_hints_give_their_types():
    doc = parse("a(random) x\nb(random:bool) x\nc(random:float) x\n")
    assert isinstance(doc["a"], int) and 0 <= doc["a"] < 2147483647
    assert isinstance(doc["b"], bool)
    assert isinstance(doc["c"], float) and 0.0 <= doc["c"] < 1.0


def test_active_text_is_not_resolved():
    assert parse("!active\nport:env PORT\n") == {"port": "PORT"}


@pytest.mark.parametrize("other", ["é", "€", "😀", "\x7f"])
def test_texts_of_every_length_keep_their_characters(other):
    # ASCII texts take a shortcut into Python strings: a character past it at
    # any position, and texts of every length around a word, must still
    # arrive whole and compare equal to the decoder's strings.
    for length in range(0, 20):
        for at in range(length):
            text = "x" * at + other + "y" * (length - at - 1)
            got = kirv_native.parse(f"k \"{text}\"\nv{text} 1\n")
            assert got == {"k": text, f"v{text}": 1}
            assert got["k"].isascii() == text.isascii()


# Pieces of every width a str takes (Latin-1, two bytes, four bytes) with
# ASCII runs shorter and longer than a word between them: texts that are not
# all ASCII are measured first and filled at their final width.
wide_pieces = st.sampled_from(["a", "abcdefghij", "\x80", "é", "ÿ", "Ā", "€", "\uffff", "😀", "\U0010ffff"])


@settings(max_examples=500, deadline=None)
@given(st.lists(wide_pieces, min_size=1, max_size=30).map("".join))
def test_texts_of_every_width_arrive_whole(text):
    got = kirv_native.parse(f"k \"{text}\"\nv{text} 1\n")
    assert got == {"k": text, f"v{text}": 1}
    assert kirv_native.stringify({"k": text}) == f"k {text}\n"
    assert kirv_native.parse_to_json(f"k \"{text}\"\n") == json.dumps({"k": text}, ensure_ascii=False, separators=(",", ":"))


@pytest.mark.parametrize(
    "keys",
    [
        ["a", "b", "ab", "ba", "aab", "aba", "abb"],
        ["abcd", "abce", "abcde", "abxde", "abcdefg", "abcxefg"],
        ["head_xx_" + m + "_tail_xx" for m in ("m", "n", "mm", "mn", "nm", "m" * 30, "m" * 29 + "n")],
    ],
    ids=["up-to-three-bytes", "up-to-seven-bytes", "same-ends-and-length"],
)
def test_keys_that_differ_in_one_byte_stay_apart(keys):
    # Keys share their str objects through a cache that tells keys apart by
    # their length and end bytes: keys alike in all but one byte, anywhere,
    # must not take each other's place, however often they repeat.
    text = "".join(f"{k} {i}\n" for i, k in enumerate(keys)) * 2
    assert parse(text) == {k: i for i, k in enumerate(keys)}
    items = "".join(f"  - {k} {i}\n    {keys[-1 - i]} x\n" for i, k in enumerate(keys))
    assert parse("l\n" + items)["l"] == [{k: i, keys[-1 - i]: "x"} for i, k in enumerate(keys)]


def test_dicts_keep_document_order():
    assert list(parse("z 1\na 2\nm\n  y 1\n  b 2\n")) == ["z", "a", "m"]
    assert list(parse("m\n  y 1\n  b 2\n")["m"]) == ["y", "b"]


def test_deep_indentation_stays_within_the_stack_limit():
    text = "".join(" " * i + f"k{i}\n" for i in range(200))
    level = parse(text)
    depth = 0
    while level:
        assert len(level) in (1, 73)
        level = level.get(f"k{depth}", {})
        depth += 1
    assert depth == 128


@pytest.mark.parametrize(
    "text",
    [
        "a" * (17 * 1024 * 1024),
        "\n" * 2_100_000,
        "l\n" + " - x\n" * 1_100_000,
        "b |\n" + ("  " + "y" * 4000 + "\n") * 300,
        "".join(" " * i + "k\n" for i in range(3000)),
        "\ufeff",
        "\r\n\r",
        "- x\n  - y\n",
    ],
    ids=["huge-line", "many-lines", "many-items", "huge-block", "deep", "bom-only", "cr-only", "orphan-items"],
)
def test_hostile_input_is_bounded(text):
    result = parse(text)
    assert isinstance(result, dict)


# Lines that exercise every structural rule; documents are random sequences
# of them at random indentation.
LINES = [
    "a", "b 1", "a 2", "- x", "- k v", "- k", "- [n]", "- 3", "-", "l:random", "l:unique 1", "t |", "t |+",
    "###", "# c", "// c", "!active", "k(int) 5", "k(string) 07", "f 1.5", "__proto__ 1", "a:env X",
    "x y # z", "q 'z'", "n null", "b true", "\u3000c 1", "k[min:1]:clamp 3",
]
documents = st.lists(
    st.tuples(st.integers(0, 8), st.sampled_from(LINES)).map(lambda line: " " * line[0] + line[1]), max_size=40
).map("\n".join)


@settings(max_examples=400, deadline=None)
@given(documents)
def test_direct_dicts_match_the_value_tree(text):
    # parse builds dicts straight from the parser; parse_to_json goes through
    # the core's value tree. Both must describe the same document.
    assert kirv_native.parse(text) == json.loads(kirv_native.parse_to_json(text))


def key_lines_with_tabs(text):
    # A tab after the key reads like the space it replaces, but takes every
    # key line off the short road for plain `key value` lines.
    out = []
    for line in text.split("\n"):
        content = line.lstrip(" ")
        if not content.startswith("-"):
            line = line[: len(line) - len(content)] + content.replace(" ", "\t", 1)
        out.append(line)
    return "\n".join(out)


# Block strings keep their lines' bytes, tabs included: left out here.
documents_without_blocks = st.lists(
    st.tuples(st.integers(0, 8), st.sampled_from([line for line in LINES if "|" not in line])).map(
        lambda line: " " * line[0] + line[1]
    ),
    max_size=40,
).map("\n".join)


@settings(max_examples=400, deadline=None)
@given(documents_without_blocks)
def test_plain_lines_read_as_the_general_path_reads_them(text):
    assert kirv_native.parse(text) == kirv_native.parse(key_lines_with_tabs(text))


# Number texts as documents write them: digits with at most one inner point,
# from the short ones that fit a double exactly to the long ones that do not.
number_texts = st.builds(
    lambda sign, whole, fraction: sign + whole + ("." + fraction if fraction is not None else ""),
    st.sampled_from(["", "-"]),
    st.text("0123456789", min_size=1, max_size=30),
    st.none() | st.text("0123456789", min_size=1, max_size=30),
)


@settings(max_examples=1000, deadline=None)
@given(number_texts)
def test_numbers_read_as_python_reads_them(text):
    result = parse(f"k {text}\n")["k"]
    if "." in text:
        expected = float(text)
        assert type(result) is float and (result, repr(result)) == (expected, repr(expected))
    elif -(2**63) <= int(text) < 2**63:
        assert type(result) is int and result == int(text)
    else:
        assert result == text
