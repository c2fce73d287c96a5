"""Readers tell what they cut: KirvDataLossWarning once per call, ValueError when strict."""

import glob
import os
import warnings

import pytest

import kirv_native

Loss = kirv_native.KirvDataLossWarning

MIB = 1024 * 1024


def nested_keys(count):
    """count empty-valued keys, each one space deeper than the one before."""
    return "".join(" " * i + f"k{i}\n" for i in range(count))


def path_of(count):
    return ".".join(f"k{i}" for i in range(count))


NESTING = "lines past the 128-level nesting limit flattened into the level above"
GONE = "line dropped because its container has gone"
OUTSIDE = "list item outside an open list dropped"
UNREADABLE = "line that is no key line dropped"

# Each kind of input the parser cuts or discards: the text, what was lost and
# where.
PARSER_LOSSES = [
    pytest.param(
        "\n" * 2_000_000 + "a 1\n",
        "lines past the 2,000,000-line limit dropped", " at line 2000001",
        id="line-count",
    ),
    pytest.param(
        "t |\n  " + "x" * (MIB + 10) + "\n  more\n",
        "block string cut at the 1 MiB block string limit", " at key 't' (line 2)",
        id="block-string-size",
    ),
    pytest.param(
        "l\n" + "  - 1\n" * (MIB + 2),
        "list items past the 1,048,576-item list limit dropped", " at key 'l' (line 1048578); 2 places in all",
        id="list-size",
    ),
    pytest.param(
        nested_keys(128) + " " * 128 + "v 1\n",
        NESTING, f" at key '{path_of(128)}' (line 128)",
        id="nesting-key",
    ),
    pytest.param(
        nested_keys(127) + " " * 127 + "l\n" + " " * 128 + "- a 1\n" + " " * 130 + "b 2\n",
        NESTING,
        f" at key '{path_of(127)}.l' (line 129)",
        id="nesting-list-item",
    ),
    pytest.param(
        "t\n - a\n k\n  w 2\n - r 1\n  w 1\n",
        GONE, " at key 'k.t[1].w' (line 6)",
        id="container-gone",
    ),
    pytest.param(
        "l\n  - x\n  l 5\n  - y\n",
        GONE, " at key 'l' (line 4)",
        id="list-replaced",
    ),
    pytest.param(
        "items\n- a\n- b\n",
        OUTSIDE, " at line 2; 2 places in all",
        id="items-at-key-indentation",
    ),
    pytest.param(
        "a\n  - 1\nb 2\n  - 3\n",
        OUTSIDE, " at line 4",
        id="item-after-list-closed",
    ),
    pytest.param(
        "a\n  __proto__ 1\n",
        "reserved key dropped", " at key 'a.__proto__' (line 2)",
        id="reserved-key",
    ),
    pytest.param(
        "l\n  - constructor 1\n    z 1\n",
        "reserved key dropped", " at key 'l' (line 2)",
        id="reserved-item-key",
    ),
    pytest.param(
        "a 1\n(x) 2\n:y 3\n[z]\n",
        UNREADABLE, " at line 2; 3 places in all",
        id="unreadable-lines",
    ),
    pytest.param(
        "l\n  - a\n  -\n",
        UNREADABLE, " at line 3",
        id="dash-without-item",
    ),
    pytest.param(
        "!use pkg/x\na 1\n",
        "!use line without an @package dropped", " at line 1",
        id="use-without-package",
    ),
    pytest.param(
        "".join(f"!include f{i}.kirv\n" for i in range(4097)),
        "!include line past the 4096-include limit dropped", " at line 4097",
        id="include-count",
    ),
    pytest.param(
        "!active\nk" + ":x" * 513 + " 1\n",
        "marker chain cut at the 512-marker limit", " at key 'k' (line 2)",
        id="marker-count",
    ),
]


def loss_of(call):
    """The one warning a call issues, as text."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        call()
    messages = [str(w.message) for w in caught if issubclass(w.category, Loss)]
    assert len(messages) == 1, messages
    return messages[0]


@pytest.mark.parametrize("text, reason, place", PARSER_LOSSES)
def test_each_parser_loss_is_named(text, reason, place):
    assert loss_of(lambda: kirv_native.parse(text)) == f"parse: {reason}{place}"
    with pytest.raises(ValueError) as raised:
        kirv_native.parse(text, strict=True)
    assert str(raised.value) == f"parse: {reason}{place}"


@pytest.mark.parametrize("text, reason, place", PARSER_LOSSES)
def test_the_three_sinks_report_alike(text, reason, place):
    # parse fills dicts, parse_to_json a light tree, diff_json the value tree:
    # the loss comes from the one assembly they share.
    assert loss_of(lambda: kirv_native.parse_to_json(text)) == f"parse_to_json: {reason}{place}"
    assert loss_of(lambda: kirv_native.diff_json("", text)) == f"diff_json: {reason} in text_b{place}"


def test_input_past_16_mib_is_named():
    text = "a 1\nb " + "x" * (16 * MIB)
    assert loss_of(lambda: kirv_native.parse(text)) == "parse: text past the 16 MiB input size limit dropped at line 2"


DROPPED = "a 1\n(x) 2\n"


def reader_calls(tmp_path):
    """Every function that reads KIRV text, on a text whose line `line` it drops: (name, call, line)."""
    static = tmp_path / "doc.kirv"
    static.write_text(DROPPED)
    active = tmp_path / "active.kirv"
    active.write_text("!active\n" + DROPPED)
    return [
        ("parse", lambda **kw: kirv_native.parse(DROPPED, **kw), 2),
        ("parse_to_json", lambda **kw: kirv_native.parse_to_json(DROPPED, **kw), 2),
        ("load", lambda **kw: kirv_native.load(str(static), **kw), 2),
        ("parse_active", lambda **kw: kirv_native.parse_active(DROPPED, **kw), 2),
        ("parse_active_to_json", lambda **kw: kirv_native.parse_active_to_json(DROPPED, **kw), 2),
        ("load_active", lambda **kw: kirv_native.load_active(str(static), **kw), 2),
        # Active documents go through the engine rather than the direct sinks.
        ("parse_active", lambda **kw: kirv_native.parse_active("!active\n" + DROPPED, **kw), 3),
        ("parse_active_to_json", lambda **kw: kirv_native.parse_active_to_json("!active\n" + DROPPED, **kw), 3),
        ("load_active", lambda **kw: kirv_native.load_active(str(active), **kw), 3),
        ("format", lambda **kw: kirv_native.format(DROPPED, **kw), 2),
        ("compile", lambda **kw: kirv_native.compile(DROPPED, **kw), 2),
        ("compile", lambda **kw: kirv_native.compile("!active\n" + DROPPED, resolved=True, **kw), 3),
        ("compile_hex", lambda **kw: kirv_native.compile_hex(DROPPED, resolved=True, **kw), 2),
        ("diff_json", lambda **kw: kirv_native.diff_json(DROPPED, "", **kw), 2),
        ("parse_tool", lambda **kw: kirv_native.parse_tool("!tool\n" + DROPPED, **kw), 3),
        ("parse_tool_to_json", lambda **kw: kirv_native.parse_tool_to_json("!tool\n" + DROPPED, **kw), 3),
    ]


@pytest.mark.parametrize("index", range(16))
def test_every_reader_warns_once_and_refuses_when_strict(tmp_path, index):
    name, call, line = reader_calls(tmp_path)[index]
    place = " in text_a" if name == "diff_json" else ""
    expected = f"{name}: line that is no key line dropped{place} at line {line}"
    if name.startswith("parse_tool"):
        expected += "; 2 places in all"  # "a" is the tool; "a 1" has no object params
    assert loss_of(call) == expected
    with pytest.raises(ValueError) as raised:
        call(strict=True)
    assert str(raised.value) == expected


@pytest.mark.parametrize("index", range(16))
def test_a_warning_made_an_error_propagates(tmp_path, index):
    _, call, _ = reader_calls(tmp_path)[index]
    with warnings.catch_warnings():
        warnings.simplefilter("error", Loss)
        with pytest.raises(Loss):
            call()


@pytest.mark.parametrize("index", range(16))
def test_strict_must_be_a_bool(tmp_path, index):
    _, call, _ = reader_calls(tmp_path)[index]
    with pytest.raises(TypeError, match="'strict'"):
        call(strict=1)


def test_strict_is_keyword_only():
    with pytest.raises(TypeError):
        kirv_native.parse("a 1\n", True)
    with pytest.raises(TypeError):
        kirv_native.compile("a 1\n", False, True)


def test_losses_of_included_documents_reach_the_caller(tmp_path):
    (tmp_path / "inc.kirv").write_text("x 1\n(y) 2\n")
    text = "!active\n!include inc.kirv\nk:include inc.kirv\n"
    expected = "parse_active: line that is no key line dropped in 'inc.kirv' at line 2; 2 places in all"
    assert loss_of(lambda: kirv_native.parse_active(text, base_path=str(tmp_path))) == expected


def test_watch_tells_what_the_parse_of_its_file_cut(tmp_path):
    (tmp_path / "w.kirv").write_text("a\n  b 1\n(y) 2\n")
    (tmp_path / "w.json").write_text('{"a": {"b": 1}}')
    read = "!active\nv:watch:a.b w.kirv\n"
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", Loss)
        assert kirv_native.parse_active(read, base_path=str(tmp_path)) == {"v": 1}
    expected = "parse_active: line that is no key line dropped in 'w.kirv' at line 3"
    assert loss_of(lambda: kirv_native.parse_active(read, base_path=str(tmp_path))) == expected
    with pytest.raises(ValueError) as raised:
        kirv_native.parse_active(read, base_path=str(tmp_path), strict=True)
    assert str(raised.value) == expected
    # Without a member the file is kept as text, and JSON is no KIRV read.
    for text in ("!active\nv:watch w.kirv\n", "!active\nv:watch:a.b w.json\n"):
        with warnings.catch_warnings():
            warnings.simplefilter("error", Loss)
            kirv_native.parse_active(text, base_path=str(tmp_path))


def test_strict_decompile_writes_the_exact_form():
    text = "a\n  e ''\n  n '1.5'\n  s '42'\n  t true\n"
    with warnings.catch_warnings():
        warnings.simplefilter("error", Loss)
        written = kirv_native.decompile(kirv_native.compile(text), strict=True)
    assert written == 'a\n  e ""\n  n "1.5"\n  s "42"\n  t true\n'
    assert kirv_native.parse(written) == kirv_native.parse(text)
    # What no text holds still refuses.
    with pytest.raises(ValueError, match="^decompile: markers, type hints and constraints dropped"):
        kirv_native.decompile(kirv_native.compile("!active\nn(int) '1'\n"), strict=True)


OTHER_LOSSES = [
    pytest.param(
        lambda: kirv_native.compile("!use @s/p\na 1\n"),
        "compile: !use lines dropped: the binary form keeps no packages",
        id="compile-use",
    ),
    pytest.param(
        lambda: kirv_native.compile("!include x.kirv\na 1\n"),
        "compile: !include lines dropped: the binary form keeps them only beside markers",
        id="compile-include-without-markers",
    ),
    pytest.param(
        lambda: kirv_native.decompile(kirv_native.compile("!active\nport:env PORT 8080\nn(int) 1\n")),
        # The file keeps its keys in byte order.
        "decompile: markers, type hints and constraints dropped: the text holds values only at key 'n'; "
        "2 places in all",
        id="decompile-metadata",
    ),
    pytest.param(
        lambda: kirv_native.decompile_hex(kirv_native.compile_hex("!active\n!include x.kirv\nk:env K\n")),
        "decompile_hex: markers, type hints and constraints dropped: the text holds values only at key 'k'; "
        "2 places in all",
        id="decompile-hex-metadata-and-include",
    ),
    pytest.param(
        lambda: kirv_native.decompile(kirv_native.compile("s '42'\n")),
        "decompile: text '42' reads back as an int at key 's'",
        id="decompile-text-read-as-int",
    ),
    pytest.param(
        lambda: kirv_native.decompile_hex(kirv_native.compile_hex("a\n  e ''\n  l\n    - x\n  n '1.5'\n")),
        "decompile_hex: empty text does not read back as text at key 'a.e'; 2 places in all",
        id="decompile-hex-empty-text-and-float-text",
    ),
    pytest.param(
        lambda: kirv_native.decompile(kirv_native.compile("!active\nn(int) 1\ns 'true'\n")),
        "decompile: markers, type hints and constraints dropped: the text holds values only at key 'n'; "
        "2 places in all",
        id="decompile-metadata-then-text-read-as-bool",
    ),
    pytest.param(
        lambda: kirv_native.diff([1], {"a": 1}),
        "diff: argument 'a' is no dict: compared as an empty document",
        id="diff-list",
    ),
    pytest.param(
        lambda: kirv_native.diff(None, 5),
        "diff: argument 'a' is no dict: compared as an empty document; 2 places in all",
        id="diff-neither",
    ),
    pytest.param(
        lambda: kirv_native.parse_tool("!tool\nzeta 1\nalpha\n  q 1\n"),
        "parse_tool: key beside the tool of a call dropped at key 'zeta'",
        id="tool-other-key",
    ),
    pytest.param(
        lambda: kirv_native.parse_tool_to_json("!tool\nsearch 5\n"),
        "parse_tool_to_json: value of the tool dropped: its params must be an object at key 'search'",
        id="tool-scalar-params",
    ),
    pytest.param(
        lambda: kirv_native.format("items\n- a\n"),
        "format: list item outside an open list dropped at line 2",
        id="format-dropped-item",
    ),
]


@pytest.mark.parametrize("call, loss", OTHER_LOSSES)
def test_other_losses_are_named(call, loss):
    assert loss_of(call) == loss


ORDINARY = [
    "a 1\n",
    "server\n  host a\n  port 80\n# note\n// note\n###\nhidden\n###\n",
    "l\n  - a\n  - b 1\n    c 2\n",
    "t |\n  one\n  two\n",
    "!active\n!lock\nport:env:default:80 PORT\n",
    "!tool\nsearch\n  q kirv\n",
    "!schema\nsearch\n  q string\nrefund\n  id string\n",
    "",
]


def ordinary_calls(text, decompiles_exactly=True):
    return [
        lambda: kirv_native.parse(text),
        lambda: kirv_native.parse_to_json(text),
        lambda: kirv_native.parse_active(text, env={}),
        lambda: kirv_native.parse_active_to_json(text, env={}),
        lambda: kirv_native.format(text),
        lambda: kirv_native.diff_json(text, text),
        lambda: kirv_native.compile(text, resolved=True),
        lambda: kirv_native.diff(kirv_native.parse(text), {}),
    ] + ([lambda: kirv_native.decompile(kirv_native.compile(text, resolved=True))] if decompiles_exactly else []) + (
        [lambda: kirv_native.parse_tool(text, env={})] if "!tool" in text or "!schema" in text else []
    )


EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


def example(name):
    with open(os.path.join(EXAMPLES, name), encoding="utf-8") as f:
        return f.read()


# The text writer cannot write back what these examples resolve to: their
# decompile warns, with the texts of test_decompile_passes_on_the_writers_losses.
LOSSY_DECOMPILE = {"active/app.kirv", "tools/messy.kirv"}
EXAMPLE_NAMES = sorted(
    os.path.relpath(p, EXAMPLES) for p in glob.glob(os.path.join(EXAMPLES, "**", "*.kirv"), recursive=True)
)


@pytest.mark.parametrize(
    "name, loss",
    [
        ("active/app.kirv", "decompile: text '00042' reads back as an int at key 'build_tag'; 2 places in all"),
        ("tools/messy.kirv", "decompile: multi-line text loses the white space at the ends of its lines at key 'banner'"),
    ],
)
def test_decompile_passes_on_the_writers_losses(name, loss):
    assert name in LOSSY_DECOMPILE
    assert loss_of(lambda: kirv_native.decompile(kirv_native.compile(example(name), resolved=True))) == loss


@pytest.mark.parametrize(
    "text, decompiles_exactly",
    [(t, True) for t in ORDINARY] + [(example(n), n not in LOSSY_DECOMPILE) for n in EXAMPLE_NAMES],
)
def test_no_warning_on_ordinary_inputs(text, decompiles_exactly):
    with warnings.catch_warnings():
        warnings.simplefilter("error", Loss)
        for call in ordinary_calls(text, decompiles_exactly):
            call()
