"""The ``kirv`` command line: one module per subcommand, standard library only.

Exit status: 0 when all went well, 1 when the command found something (a
file that would change, a difference, an error in a document), 2 on a usage
or input/output error. Every failure is one line on stderr, never a traceback.
"""

from __future__ import annotations

import argparse
import os
import sys
import warnings
from collections.abc import Sequence

import kirv_native

from . import check, compile, decompile, diff, fmt, from_json, json_cmd, kirvl
from .common import EXIT_USAGE, CliError, OneLineParser, describe_os_error

SUBCOMMANDS = (fmt, json_cmd, from_json, check, diff, compile, decompile, kirvl)


def build_parser() -> argparse.ArgumentParser:
    parser = OneLineParser(
        prog="kirv",
        description="Format, check, convert and compare KIRV documents and KIRVL line records.",
    )
    parser.add_argument("--version", action="version", version=f"kirv {kirv_native.__version__}")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", parser_class=OneLineParser)
    commands.required = True
    for module in SUBCOMMANDS:
        module.register(commands)
    return parser


def one_line_warnings(prog: str) -> None:
    """Warnings (a data-loss warning from a writer, say) as one line each,
    without the source line Python would show."""

    def show(message: Warning | str, category: type[Warning], *_: object, **__: object) -> None:
        print(f"{prog}: warning: {message}", file=sys.stderr)

    warnings.showwarning = show


def main(argv: Sequence[str] | None = None) -> int:
    args = build_parser().parse_args(argv)
    one_line_warnings(args.prog)
    try:
        return int(args.run(args))
    except CliError as error:
        print(f"{args.prog}: {error}", file=sys.stderr)
        return error.status
    except BrokenPipeError:
        # The reader went away (`kirv json big.kirv | head`): not an error of
        # ours. Point stdout at nothing so the interpreter's final flush stays quiet.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 0
    except OSError as error:
        where = f"{error.filename}: " if error.filename else ""
        print(f"{args.prog}: {where}{describe_os_error(error)}", file=sys.stderr)
        return EXIT_USAGE
    except KeyboardInterrupt:
        print(f"{args.prog}: interrupted", file=sys.stderr)
        return 130
    except MemoryError:
        print(f"{args.prog}: out of memory", file=sys.stderr)
        return EXIT_USAGE
    except Exception as error:  # a fault of ours: still one line, never a traceback
        print(f"{args.prog}: internal error: {type(error).__name__}: {error}", file=sys.stderr)
        return EXIT_USAGE
