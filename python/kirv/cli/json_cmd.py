"""kirv json: a document as canonical JSON."""

from __future__ import annotations

import argparse

import kirv_native

from . import active
from .common import EXIT_OK, CliError, add_input_argument, add_output_argument, read_text, write_output


def register(commands: argparse._SubParsersAction[argparse.ArgumentParser]) -> None:
    parser = commands.add_parser(
        "json",
        help="print a document as canonical JSON",
        description="Print a document as canonical JSON (compact, keys in byte order). "
        "With --active, an !active document is resolved first.",
    )
    parser.add_argument("--active", action="store_true", help="resolve markers, placeholders, includes and constraints")
    active.add_arguments(parser)
    add_output_argument(parser)
    add_input_argument(parser)
    parser.set_defaults(run=run, prog=parser.prog)


def run(args: argparse.Namespace) -> int:
    if not args.active and (args.env or args.env_file or args.base is not None):
        raise CliError("--env, --env-file and --base apply only with --active")
    text = read_text(args.file)
    if args.active:
        json = kirv_native.parse_active_to_json(
            text, env=active.environment(args), base_path=active.base_path(args, args.file)
        )
    else:
        json = kirv_native.parse_to_json(text)
    write_output(json + "\n", args.output)
    return EXIT_OK
