"""The module frame: registration, docstrings, signatures and argument errors."""

import ast
import inspect
import pathlib

import pytest

import kirv_native

DOCUMENT_FUNCTIONS = [
    "parse",
    "parse_to_json",
    "parse_active_to_json",
    "parse_tool_to_json",
    "stringify_json",
    "compile_hex",
    "decompile_hex",
    "is_kirvb_hex",
    "parse_active",
    "parse_tool",
    "stringify",
    "format",
    "compile",
    "decompile",
    "is_kirvb",
    "to_prompt_block",
    "diff",
    "diff_json",
    "load",
    "load_active",
    "save",
    "from_json",
]


def test_module_docstring():
    assert kirv_native.__doc__ == "KIRV Python module."


def test_functions_are_registered_in_their_fixed_order():
    registered = [name for name in vars(kirv_native) if name in DOCUMENT_FUNCTIONS]
    assert registered == [name for name in DOCUMENT_FUNCTIONS if hasattr(kirv_native, name)]
    assert {"parse", "load", "stringify", "save", "to_prompt_block"} <= set(registered)
    assert {"parse_tool_to_json", "parse_tool", "format", "diff", "diff_json"} <= set(registered)


STUB = pathlib.Path(__file__).parents[2] / "python" / "kirv_native.pyi"


def stub_names():
    """Public names the stub defines at its top level."""
    names = set()
    for node in ast.parse(STUB.read_text(encoding="utf-8")).body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names.add(node.target.id)
        elif isinstance(node, ast.Assign):
            names.update(target.id for target in node.targets if isinstance(target, ast.Name))
    return {name for name in names if not name.startswith("_")}


def test_stub_lists_the_module_names():
    module_names = {name for name in vars(kirv_native) if not name.startswith("_")}
    assert stub_names() == module_names


@pytest.mark.parametrize(
    "name, signature, doc",
    [
        ("parse", "(text, *, strict=False)", "Parse a KIRV string and return a Python dict."),
        ("stringify", "(obj, *, strict=False)", "Convert a Python dict/list/value back to a KIRV string."),
        ("load", "(file_path, *, strict=False)", "Load and parse a .kirv file. Returns a Python dict."),
        (
            "parse_tool",
            "(text, env=None, base_path=None, *, strict=False)",
            'Parse a `!tool` KIRV string. Returns `{ tool: "name", params: { ... } }` for calls,\n'
            "or `{ tools: [ { name, params } ] }` for schema definitions.\n"
            "If the text is also `!active`, markers are resolved before reshaping.",
        ),
        (
            "parse_tool_to_json",
            "(text, env=None, base_path=None, *, strict=False)",
            "Same as `parse_tool` but returns **canonical JSON** string.",
        ),
        ("format", "(text, *, strict=False)", "Reformat a KIRV string into canonical form (sorted keys, normalized indentation)."),
        (
            "diff",
            "(a, b, *, strict=False)",
            "Structural diff between two parsed KIRV dicts.\n"
            'Returns `{ "added": {...}, "removed": {...}, "changed": {...}, "unchanged": [...] }`.',
        ),
        ("diff_json", "(text_a, text_b, *, strict=False)", "Structural diff between two KIRV strings. Returns JSON."),
        ("save", "(file_path, obj, *, strict=False)", "Serialize a Python dict and save to a .kirv file."),
        (
            "to_prompt_block",
            '(text, label="Memory")',
            "Wrap raw KIRV text in a labeled code block suitable for LLM system prompts.\n\n"
            "Returns a string like:\n  Core memory (KIRV):\n  ```kirv\n  <text>\n  ```",
        ),
    ],
)
def test_signatures_and_docstrings(name, signature, doc):
    function = getattr(kirv_native, name)
    assert function.__text_signature__ == signature
    assert function.__doc__ == doc
    assert function.__module__ == "kirv_native"
    assert list(inspect.signature(function).parameters) == [
        p.strip().split("=")[0] for p in signature.strip("()").split(",") if p.strip() != "*"
    ]


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: kirv_native.parse(), "parse() missing 1 required positional argument: 'text'"),
        (lambda: kirv_native.save(), "save() missing 2 required positional arguments: 'file_path' and 'obj'"),
        (lambda: kirv_native.save("p"), "save() missing 1 required positional argument: 'obj'"),
        (lambda: kirv_native.save(obj=1), "save() missing 1 required positional argument: 'file_path'"),
        (lambda: kirv_native.parse("a", "b"), "parse() takes 1 positional arguments but 2 were given"),
        (lambda: kirv_native.save("a", 1, 2), "save() takes 2 positional arguments but 3 were given"),
        (
            lambda: kirv_native.to_prompt_block("a", "b", "c"),
            "to_prompt_block() takes from 1 to 2 positional arguments but 3 were given",
        ),
        (lambda: kirv_native.parse(txt="a"), "parse() got an unexpected keyword argument 'txt'"),
        (lambda: kirv_native.parse("a", text="b"), "parse() got multiple values for argument 'text'"),
        (lambda: kirv_native.parse(1), "argument 'text': 'int' object is not an instance of 'str'"),
        (lambda: kirv_native.parse(None), "argument 'text': 'None' is not an instance of 'str'"),
        (lambda: kirv_native.parse(b"x"), "argument 'text': 'bytes' object is not an instance of 'str'"),
        (lambda: kirv_native.load(3.5), "argument 'file_path': 'float' object is not an instance of 'str'"),
        (
            lambda: kirv_native.to_prompt_block("x", label=None),
            "argument 'label': 'None' is not an instance of 'str'",
        ),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as error:
        call()
    assert str(error.value) == message


def test_keyword_arguments_and_str_subclasses():
    class Text(str):
        pass

    assert kirv_native.parse(text=Text("k 1")) == {"k": 1}
    assert kirv_native.to_prompt_block(label="L", text="x") == "L (KIRV):\n```kirv\nx\n```"


@pytest.mark.parametrize(
    "args, expected",
    [
        (("\n\n  a 1\n  b 2  \n\n",), "Memory (KIRV):\n```kirv\na 1\n  b 2\n```"),
        (("x", "Core memory"), "Core memory (KIRV):\n```kirv\nx\n```"),
        (("",), "Memory (KIRV):\n```kirv\n\n```"),
    ],
)
def test_to_prompt_block(args, expected):
    assert kirv_native.to_prompt_block(*args) == expected
