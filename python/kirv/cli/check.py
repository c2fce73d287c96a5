"""kirv check: every problem a document holds, one line each."""

from __future__ import annotations

import argparse
import re
import sys
import warnings
from collections.abc import Iterator
from typing import Any, NamedTuple

import kirv_native

from . import active, locate
from .common import EXIT_FINDINGS, EXIT_OK, add_input_argument, display_name, read_text

# Resolution stores every failure as a text with one of these prefixes.
ERROR_VALUE = re.compile(r"(?:CONSTRAINT|TYPE|INCLUDE|WATCH|CALC|ALIAS|SPAM|WASM|NESTING)_ERR:|SECURITY:")

# KirvDataLossWarning's text: "function: reason[ at key 'path'][ (line N)| at line N][; N places in all]".
LOSS = re.compile(
    r"\w+: (?P<reason>.*?)(?: at key '(?P<path>.*)')?(?: \(line (?P<keyed_line>\d+)\)| at line (?P<line>\d+))?"
    r"(?P<more>; \d+ places in all)?"
)


class Finding(NamedTuple):
    path: tuple[str | int, ...]
    message: str
    line: int | None = None


def register(commands: argparse._SubParsersAction[argparse.ArgumentParser]) -> None:
    parser = commands.add_parser(
        "check",
        help="report errors, failed constraints and cut input",
        description="Read each document, resolve it when it is !active, and print every error value, "
        "failed constraint, limit cut and data-loss warning as 'file:line: key.path: message'. "
        "Exits 1 when there is any.",
    )
    active.add_arguments(parser)
    add_input_argument(parser, nargs="+")
    parser.set_defaults(run=run, prog=parser.prog)


def error_values(value: Any, path: tuple[str | int, ...] = ()) -> Iterator[Finding]:
    if isinstance(value, dict):
        for key, item in value.items():
            yield from error_values(item, (*path, key))
    elif isinstance(value, list):
        for index, item in enumerate(value):
            yield from error_values(item, (*path, index))
    elif isinstance(value, str) and ERROR_VALUE.match(value):
        yield Finding(path, value)


def loss_finding(message: str) -> Finding:
    match = LOSS.fullmatch(message)
    if match is None:
        return Finding((), message)
    line = match["keyed_line"] or match["line"]
    path = tuple(match["path"].split(".")) if match["path"] else ()
    return Finding(path, match["reason"] + (match["more"] or ""), int(line) if line else None)


def dotted(path: tuple[str | int, ...]) -> str:
    text = ""
    for part in path:
        text += f"[{part}]" if isinstance(part, int) else (f".{part}" if text else part)
    return text


def check_text(text: str, env: dict[str, str] | None, base_path: str | None) -> list[Finding]:
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", kirv_native.KirvDataLossWarning)
        document = kirv_native.parse_active(text, env=env, base_path=base_path)
    findings = [loss_finding(str(w.message)) for w in caught if issubclass(w.category, kirv_native.KirvDataLossWarning)]
    for w in caught:
        if not issubclass(w.category, kirv_native.KirvDataLossWarning):
            warnings.warn_explicit(w.message, w.category, w.filename, w.lineno)
    findings += error_values(document)
    lines = locate.key_lines(text)
    return [
        f if f.line is not None else f._replace(line=locate.line_of(lines, tuple(p for p in f.path if isinstance(p, str))))
        for f in findings
    ]


def render(name: str, finding: Finding) -> str:
    where = f"{name}:{finding.line}" if finding.line else name
    return f"{where}: {dotted(finding.path)}: {finding.message}" if finding.path else f"{where}: {finding.message}"


def run(args: argparse.Namespace) -> int:
    env = active.environment(args)
    found = False
    for path in args.files:
        findings = check_text(read_text(path), env, active.base_path(args, path))
        for finding in findings:
            print(render(display_name(path), finding))
        found = found or bool(findings)
    sys.stdout.flush()
    return EXIT_FINDINGS if found else EXIT_OK
