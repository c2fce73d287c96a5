"""kirv decompile: `.kirvb` bytes back to KIRV text."""

from __future__ import annotations

import argparse

import kirv_native

from .common import (
    EXIT_FINDINGS,
    EXIT_OK,
    CliError,
    add_input_argument,
    add_output_argument,
    display_name,
    read_bytes,
    write_output,
)


def register(commands: argparse._SubParsersAction[argparse.ArgumentParser]) -> None:
    parser = commands.add_parser(
        "decompile",
        help="turn .kirvb bytes back into KIRV text",
        description="Print the KIRV text of a .kirvb file. A malformed file is reported with the fault found and exits 1.",
    )
    add_output_argument(parser)
    add_input_argument(parser)
    parser.set_defaults(run=run, prog=parser.prog)


def run(args: argparse.Namespace) -> int:
    data = read_bytes(args.file)
    try:
        text = kirv_native.decompile(data)
    except ValueError as error:
        raise CliError(f"{display_name(args.file)}: {error}", EXIT_FINDINGS) from None
    write_output(text, args.output)
    return EXIT_OK
