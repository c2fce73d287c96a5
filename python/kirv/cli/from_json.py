"""kirv from-json: JSON text as a KIRV document."""

from __future__ import annotations

import argparse

import kirv_native

from .common import EXIT_FINDINGS, EXIT_OK, CliError, add_input_argument, add_output_argument, display_name, read_text, write_output


def register(commands: argparse._SubParsersAction[argparse.ArgumentParser]) -> None:
    parser = commands.add_parser(
        "from-json",
        help="convert JSON to KIRV",
        description="Print a JSON document as KIRV text (keys sorted, two spaces per level). "
        "Invalid JSON is reported with its line and column and exits 1.",
    )
    add_output_argument(parser)
    add_input_argument(parser)
    parser.set_defaults(run=run, prog=parser.prog)


def run(args: argparse.Namespace) -> int:
    text = read_text(args.file)
    try:
        kirv = kirv_native.from_json(text)
    except ValueError as error:
        raise CliError(f"{display_name(args.file)}: {error}", EXIT_FINDINGS) from None
    write_output(kirv, args.output)
    return EXIT_OK
