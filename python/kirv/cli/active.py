"""The options of commands that resolve `!active` documents: --env, --env-file, --base."""

from __future__ import annotations

import argparse
import os

from .common import STDIN, CliError, read_text


def add_arguments(parser: argparse.ArgumentParser) -> None:
    parser.add_argument(
        "--env",
        action="append",
        default=[],
        metavar="KEY=VALUE",
        help="set a variable for :env markers, over the process environment (repeatable)",
    )
    parser.add_argument(
        "--env-file",
        action="append",
        default=[],
        metavar="FILE",
        help="read KEY=VALUE lines (blank lines and # comments skipped) before the --env options (repeatable)",
    )
    parser.add_argument(
        "--base",
        metavar="DIR",
        help="directory that includes, watched files and packages are read from "
        "(default: the document's own directory; the current one for stdin)",
    )


def split_assignment(item: str, where: str) -> tuple[str, str]:
    key, equals, value = item.partition("=")
    if not equals or not key:
        raise CliError(f"{where}: expected KEY=VALUE, got {item!r}")
    return key, value


def read_env_file(path: str) -> dict[str, str]:
    env: dict[str, str] = {}
    for number, line in enumerate(read_text(path).splitlines(), start=1):
        stripped = line.strip()
        if stripped and not stripped.startswith("#"):
            key, value = split_assignment(stripped, f"{path}:{number}")
            env[key] = value
    return env


def environment(args: argparse.Namespace) -> dict[str, str] | None:
    """None (the module reads the process environment itself) unless an
    option adds variables; then the process environment with them on top."""
    if not args.env and not args.env_file:
        return None
    env = dict(os.environ)
    for path in args.env_file:
        env.update(read_env_file(path))
    for item in args.env:
        key, value = split_assignment(item, "--env")
        env[key] = value
    return env


def base_path(args: argparse.Namespace, path: str) -> str | None:
    if args.base is not None:
        return str(args.base)
    if path == STDIN:
        return None
    return os.path.dirname(path) or "."
