"""kirv fmt: rewrite documents in canonical form, or list those that would change."""

from __future__ import annotations

import argparse
import difflib
import sys

import kirv_native

from .common import EXIT_FINDINGS, EXIT_OK, STDIN, add_input_argument, read_text, replace_file, write_stdout


def register(commands: argparse._SubParsersAction[argparse.ArgumentParser]) -> None:
    parser = commands.add_parser(
        "fmt",
        help="format documents in place",
        description="Rewrite each file in canonical form (directives first, keys sorted, two spaces per level). "
        "A file is replaced atomically and only when it changes; - formats stdin to stdout.",
    )
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--check", action="store_true", help="change nothing; list the files that would change, exit 1 if any")
    mode.add_argument("--diff", action="store_true", help="change nothing; print a unified diff, exit 1 if any file would change")
    add_input_argument(parser, nargs="+")
    parser.set_defaults(run=run, prog=parser.prog)


def run(args: argparse.Namespace) -> int:
    changed = 0
    for path in args.files:
        text = read_text(path)
        formatted = kirv_native.format(text)
        if formatted == text:
            if path == STDIN and not (args.check or args.diff):
                write_stdout(formatted)
            continue
        changed += 1
        if args.check:
            print(f"would reformat {path}", file=sys.stderr)
        elif args.diff:
            name = "<stdin>" if path == STDIN else path
            lines = difflib.unified_diff(
                text.splitlines(keepends=True), formatted.splitlines(keepends=True), f"{name}", f"{name} (formatted)"
            )
            write_stdout("".join(line if line.endswith("\n") else line + "\n\\ No newline at end of file\n" for line in lines))
        elif path == STDIN:
            write_stdout(formatted)
        else:
            replace_file(path, formatted.encode("utf-8"))
            print(f"reformatted {path}", file=sys.stderr)
    if args.check or args.diff:
        return EXIT_FINDINGS if changed else EXIT_OK
    return EXIT_OK
