"""Puts the stubs' typed signatures on the API reference.

The module is compiled, so autodoc only sees its docstrings and untyped
signature lines; python/kirv_native.pyi has the types. This reads the stub
once and hands autodoc each function's and method's typed signature."""

import ast
import pathlib

STUB = pathlib.Path(__file__).resolve().parents[2] / "python" / "kirv_native.pyi"


def typed_signatures(source):
    """{"name" or "Class.method": ("(args)", "return")} from stub source."""
    found = {}

    def add(node, prefix):
        arguments = node.args
        if prefix:  # a method: the reader does not pass self
            if arguments.posonlyargs:
                arguments.posonlyargs = arguments.posonlyargs[1:]
            else:
                arguments.args = arguments.args[1:]
        returns = ast.unparse(node.returns) if node.returns is not None else None
        found[prefix + node.name] = (f"({ast.unparse(arguments)})", returns)

    for node in ast.parse(source).body:
        if isinstance(node, ast.FunctionDef):
            add(node, "")
        elif isinstance(node, ast.ClassDef):
            for member in node.body:
                if isinstance(member, ast.FunctionDef) and not any(
                    isinstance(d, ast.Name) and d.id == "property" for d in member.decorator_list
                ):
                    add(member, f"{node.name}.")
    return found


SIGNATURES = typed_signatures(STUB.read_text(encoding="utf-8"))


def process_signature(app, what, name, obj, options, signature, return_annotation):
    return SIGNATURES.get(name.removeprefix("kirv_native."))


def setup(app):
    app.connect("autodoc-process-signature", process_signature)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
