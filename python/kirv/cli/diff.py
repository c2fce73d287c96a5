"""kirv diff: the top-level keys added, removed and changed between two documents."""

from __future__ import annotations

import argparse
import json
from typing import Any

import kirv_native

from .common import EXIT_FINDINGS, EXIT_OK, CliError, read_text, write_stdout


def register(commands: argparse._SubParsersAction[argparse.ArgumentParser]) -> None:
    parser = commands.add_parser(
        "diff",
        help="compare two documents",
        description="Compare the top-level keys of two documents (read, not resolved). "
        "Prints '+ key: value' for added keys, '- key: value' for removed ones and "
        "'~ key: old -> new' for changed ones; exits 1 when they differ.",
    )
    parser.add_argument("--json", action="store_true", help="print the diff as canonical JSON instead")
    parser.add_argument("a", metavar="A", help="the old document (a file, or - for stdin)")
    parser.add_argument("b", metavar="B", help="the new document (a file, or - for stdin)")
    parser.set_defaults(run=run, prog=parser.prog)


def shown(value: Any) -> str:
    # Values come from parsed documents: JSON can show all of them but NaN
    # and the infinities, which it spells the way Python does.
    return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))


def run(args: argparse.Namespace) -> int:
    if args.a == "-" and args.b == "-":
        raise CliError("only one of A and B can be stdin")
    text_a, text_b = read_text(args.a), read_text(args.b)
    if args.json:
        json_text = kirv_native.diff_json(text_a, text_b)
        write_stdout(json_text + "\n")
        result = json.loads(json_text)
    else:
        result = kirv_native.diff(kirv_native.parse(text_a), kirv_native.parse(text_b))
        lines = [f"+ {key}: {shown(value)}" for key, value in result["added"].items()]
        lines += [f"- {key}: {shown(value)}" for key, value in result["removed"].items()]
        lines += [f"~ {key}: {shown(change['from'])} -> {shown(change['to'])}" for key, change in result["changed"].items()]
        write_stdout("".join(line + "\n" for line in lines))
    differs = result["added"] or result["removed"] or result["changed"]
    return EXIT_FINDINGS if differs else EXIT_OK
