"""kirv compile: a document as `.kirvb` bytes."""

from __future__ import annotations

import argparse
import sys

import kirv_native

from .common import EXIT_OK, CliError, add_input_argument, read_text, write_output


def register(commands: argparse._SubParsersAction[argparse.ArgumentParser]) -> None:
    parser = commands.add_parser(
        "compile",
        help="compile a document to the binary .kirvb form",
        description="Compile a document to .kirvb bytes. With --resolved an !active document is resolved "
        "first (against the process environment and the current directory) and only its values are kept.",
    )
    parser.add_argument("--resolved", action="store_true", help="resolve an !active document before compiling")
    parser.add_argument("-o", "--output", metavar="FILE", help="write here instead of stdout")
    add_input_argument(parser)
    parser.set_defaults(run=run, prog=parser.prog)


def run(args: argparse.Namespace) -> int:
    if args.output is None and sys.stdout.isatty():
        raise CliError("refusing to write binary data to a terminal; use -o FILE or a pipe")
    data = kirv_native.compile(read_text(args.file), resolved=args.resolved)
    write_output(data, args.output)
    return EXIT_OK
