"""The module frame: registration, the stub's agreement with the module (names, signatures,
docstrings) and argument errors."""

import ast
import builtins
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
STUB_TREE = ast.parse(STUB.read_text(encoding="utf-8"))
STUB_CLASSES = {node.name: node for node in STUB_TREE.body if isinstance(node, ast.ClassDef)}


def public(name):
    return not name.startswith("_")


def stub_names():
    """Public names the stub defines at its top level."""
    names = set()
    for node in STUB_TREE.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names.add(node.target.id)
        elif isinstance(node, ast.Assign):
            names.update(target.id for target in node.targets if isinstance(target, ast.Name))
    return {name for name in names if public(name)}


def stub_members(cls):
    """Public methods and properties of a stub class, with those of its stub-only bases."""
    members = {}
    for base in cls.bases:
        if isinstance(base, ast.Name) and base.id in STUB_CLASSES:
            members |= stub_members(STUB_CLASSES[base.id])
    return members | {node.name: node for node in cls.body if isinstance(node, ast.FunctionDef) and public(node.name)}


def stub_definitions():
    """Every public function, class, method and property of the stub, by dotted name."""
    for node in STUB_TREE.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)) and public(node.name):
            yield node.name, node
            if isinstance(node, ast.ClassDef):
                for name, member in stub_members(node).items():
                    yield f"{node.name}.{name}", member


STUB_DEFINITIONS = dict(stub_definitions())


def runtime_object(dotted):
    owner, _, member = dotted.rpartition(".")
    return vars(getattr(kirv_native, owner))[member] if owner else getattr(kirv_native, dotted)


def test_stub_lists_the_module_names():
    module_names = {name for name in vars(kirv_native) if public(name)}
    assert stub_names() == module_names
    classes = [name for name in module_names if isinstance(getattr(kirv_native, name), type)]
    module_members = {
        f"{name}.{member}" for name in classes for member in vars(getattr(kirv_native, name)) if public(member)
    }
    assert {dotted for dotted in STUB_DEFINITIONS if "." in dotted} == module_members


def shown(default):
    """A default by its repr, so that False and 0 differ; no default as is."""
    return default if default is inspect.Parameter.empty else repr(default)


def stub_parameters(function):
    """(name, kind, default) of each parameter the stub declares, as `inspect` names them."""
    args, empty = function.args, inspect.Parameter.empty
    positional = [*args.posonlyargs, *args.args]
    defaults = [empty] * (len(positional) - len(args.defaults)) + [ast.literal_eval(node) for node in args.defaults]
    kinds = [inspect.Parameter.POSITIONAL_ONLY] * len(args.posonlyargs)
    kinds += [inspect.Parameter.POSITIONAL_OR_KEYWORD] * len(args.args)
    parameters = [(arg.arg, kind, shown(default)) for arg, kind, default in zip(positional, kinds, defaults)]
    if args.vararg:
        parameters.append((args.vararg.arg, inspect.Parameter.VAR_POSITIONAL, empty))
    for arg, default in zip(args.kwonlyargs, args.kw_defaults):
        value = empty if default is None else ast.literal_eval(default)
        parameters.append((arg.arg, inspect.Parameter.KEYWORD_ONLY, shown(value)))
    if args.kwarg:
        parameters.append((args.kwarg.arg, inspect.Parameter.VAR_KEYWORD, empty))
    return parameters


def runtime_parameters(function):
    return [(p.name, p.kind, shown(p.default)) for p in inspect.signature(function).parameters.values()]


def is_property(node):
    return any(isinstance(decorator, ast.Name) and decorator.id == "property" for decorator in node.decorator_list)


# Signature lines and docstrings whose wording is fixed, checked word for word on
# top of the stub agreement (a change made to the stub and the module together
# still shows here). None: the object has no text signature or no docstring.
FIXED_TEXTS = {
    "parse": ("(text, *, strict=False)", "Parse a KIRV string and return a Python dict."),
    "parse_to_json": (
        "(text, *, strict=False)",
        "Parse a KIRV string as JSON. Returns a JSON string (faster for large files).",
    ),
    "parse_active_to_json": (
        "(text, env=None, base_path=None, *, strict=False)",
        "Same as `parse_active` but returns **canonical JSON** (sorted keys) \u2014 eases non-Python callers "
        "(e.g. Mojo via `Python.import_module`).",
    ),
    "parse_tool_to_json": (
        "(text, env=None, base_path=None, *, strict=False)",
        "Same as `parse_tool` but returns **canonical JSON** string.",
    ),
    "stringify_json": (
        "(json_text, *, strict=False)",
        "JSON text \u2192 KIRV text (boundary helper for string-only interop).",
    ),
    "compile_hex": (
        "(text, resolved=False, *, strict=False)",
        "`.kirvb` bytes as lowercase hex (no `0x` prefix) for environments without raw bytes "
        "(e.g. Mojo \u2194 Python string bridge).",
    ),
    "decompile_hex": ("(hex, *, strict=False)", None),
    "is_kirvb_hex": (
        "(hex)",
        "True if decoding the **hex prefix** (up to 16 hex chars \u2192 8 bytes) yields a `.kirvb` magic header.",
    ),
    "parse_active": (
        "(text, env=None, base_path=None, *, strict=False)",
        "Parse with engine resolution (!active mode).\n"
        "Accepts optional env dict and base_path for :env and :include resolution.",
    ),
    "parse_tool": (
        "(text, env=None, base_path=None, *, strict=False)",
        'Parse a `!tool` KIRV string. Returns `{ tool: "name", params: { ... } }` for calls,\n'
        "or `{ tools: [ { name, params } ] }` for schema definitions.\n"
        "If the text is also `!active`, markers are resolved before reshaping.",
    ),
    "stringify": ("(obj, *, strict=False)", "Convert a Python dict/list/value back to a KIRV string."),
    "format": (
        "(text, *, strict=False)",
        "Reformat a KIRV string into canonical form (sorted keys, normalized indentation).",
    ),
    "compile": (
        "(text, resolved=False, *, strict=False)",
        "Compile a KIRV string into compact binary .kirvb format.\n"
        "If `resolved` is true, metadata/includes are stripped and values are resolved.",
    ),
    "decompile": ("(data, *, strict=False)", "Decompile a .kirvb binary back into a KIRV string."),
    "is_kirvb": ("(data)", "Check whether bytes start with the .kirvb magic header."),
    "to_prompt_block": (
        '(text, label="Memory")',
        "Wrap raw KIRV text in a labeled code block suitable for LLM system prompts.\n\n"
        "Returns a string like:\n  Core memory (KIRV):\n  ```kirv\n  <text>\n  ```",
    ),
    "diff": (
        "(a, b, *, strict=False)",
        "Structural diff between two parsed KIRV dicts.\n"
        'Returns `{ "added": {...}, "removed": {...}, "changed": {...}, "unchanged": [...] }`.',
    ),
    "diff_json": ("(text_a, text_b, *, strict=False)", "Structural diff between two KIRV strings. Returns JSON."),
    "load": ("(file_path, *, strict=False)", "Load and parse a .kirv file. Returns a Python dict."),
    "load_active": (
        "(file_path, base_path=None, *, strict=False)",
        "Load, parse and resolve a .kirv file with !active engine. Returns a Python dict.",
    ),
    "save": ("(file_path, obj, *, strict=False)", "Serialize a Python dict and save to a .kirv file."),
    "from_json": ("(json_text, *, strict=False)", "Convert a JSON string to KIRV text."),
    "KirvlError": (None, "KIRVL hard error (KIRVL-1 \u00a711.1). Carries `kind`, `line` and `message`."),
    "KirvlDocument.version": (None, "Format version from the prologue (\u00a74.1)."),
    "KirvlStream.trailing_diagnostics": (
        None,
        "Diagnostics found after the last record \u2014 `OrphanBlockLine` at end of\n"
        "input (\u00a711.2). Empty until iteration finishes.",
    ),
    "kirvl_parse": (
        "(text, *, validate=False, strict=False)",
        "Parse a whole KIRVL document (\u00a74\u2013\u00a710).\n\n"
        "`validate=True` turns on the \u00a78.4 validating mode, which reports declared\n"
        "constraint violations as `ConstraintViolation` diagnostics.\n"
        "Raises `KirvlError` on any \u00a711.1 hard error.",
    ),
    "kirvl_load": (
        "(file_path, *, validate=False, strict=False)",
        "Read a `.kirvl` file and parse it (\u00a74\u2013\u00a710).",
    ),
    "kirvl_stream": (
        "(text, *, validate=False, strict=False)",
        "Stream records without materialising the document (\u00a715.1).\n\n"
        "Returns an iterator of record dicts: `for record in kirvl_stream(text): ...`",
    ),
    "kirvl_stream_records": (
        "(text, *, validate=False, strict=False)",
        "Like `kirvl_stream`, but yields `KirvlRecord` objects, which add `index`,\n"
        "`line`, `field_list` and per-record `diagnostics` (\u00a711.2).",
    ),
    "kirvl_stream_file": (
        "(file_path, *, validate=False, strict=False)",
        "Stream records straight off disk, without loading the file (\u00a715.1).\n\n"
        "Live memory is one record, bounded by `MAX_KIRVL_RECORD_BYTES` (\u00a713) \u2014 use\n"
        "this instead of `kirvl_load` for datasets that do not fit in memory. A\n"
        "malformed document raises `KirvlError`; a read failure raises `OSError`.",
    ),
    "kirvl_stream_file_records": (
        "(file_path, *, validate=False, strict=False)",
        "Like `kirvl_stream_file`, but yields `KirvlRecord` objects, which add\n"
        "`index`, `line`, `field_list` and per-record `diagnostics` (\u00a711.2).",
    ),
    "kirvl_to_json": (
        "(text, *, validate=False, strict=False)",
        "KIRVL text \u2192 canonical JSON array (\u00a712.1).",
    ),
    "kirvl_to_ndjson": (
        "(text, *, validate=False, strict=False)",
        "KIRVL text \u2192 canonical NDJSON (\u00a712.2), one object per line.",
    ),
}


def test_fixed_texts_name_stub_definitions():
    assert FIXED_TEXTS.keys() <= STUB_DEFINITIONS.keys()


@pytest.mark.parametrize("dotted, node", STUB_DEFINITIONS.items(), ids=list(STUB_DEFINITIONS))
def test_signature_and_docstring_agree_with_the_stub(dotted, node):
    obj = runtime_object(dotted)
    assert obj.__doc__ == ast.get_docstring(node)
    if "." not in dotted:
        assert obj.__module__ == "kirv_native"
    if isinstance(node, ast.ClassDef):
        assert isinstance(obj, type)
        for base in node.bases:
            if isinstance(base, ast.Name) and hasattr(builtins, base.id):
                assert issubclass(obj, getattr(builtins, base.id))
    elif is_property(node):
        assert inspect.isdatadescriptor(obj)
    else:
        method = "." in dotted  # a method's first parameter is its instance, whatever it is called
        assert runtime_parameters(obj)[method:] == stub_parameters(node)[method:]
    if dotted in FIXED_TEXTS:
        assert (getattr(obj, "__text_signature__", None), obj.__doc__) == FIXED_TEXTS[dotted]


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
