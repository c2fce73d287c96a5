"""kirv kirvl: KIRVL line records to and from NDJSON, and checked, one record at a time."""

from __future__ import annotations

import argparse
import json
import os
import sys
import warnings
from collections.abc import Iterable, Iterator
from contextlib import contextmanager
from typing import IO, Any

import kirv_native

from . import progress
from .common import (
    EXIT_FINDINGS,
    EXIT_OK,
    STDIN,
    CliError,
    OneLineParser,
    add_input_argument,
    add_output_argument,
    describe_os_error,
    display_name,
)

# Records are converted in batches: large enough that each native call has
# work to do, small enough that memory stays flat whatever the file's size.
BATCH_RECORDS = 2048
BATCH_BYTES = 4 * 1024 * 1024
STDIN_PATH = "/dev/stdin"
# The parts of a field declaration that shape how a value is written.
WRITTEN_FIELD_KEYS = ("name", "type", "block")


def register(commands: argparse._SubParsersAction[argparse.ArgumentParser]) -> None:
    parser = commands.add_parser(
        "kirvl",
        help="KIRVL line records: to and from NDJSON, check",
        description="Convert or check KIRVL line records, one record in memory at a time. "
        "A progress bar shows on stderr for large files when stderr is a terminal.",
    )
    actions = parser.add_subparsers(dest="action", metavar="ACTION", parser_class=OneLineParser)
    actions.required = True

    to_ndjson = actions.add_parser(
        "to-ndjson", help="print records as canonical NDJSON", description="Print each record as one line of canonical JSON."
    )
    to_ndjson.add_argument("--validate", action="store_true", help="check field constraints (failed values become null)")
    add_common(to_ndjson)
    to_ndjson.set_defaults(run=run_to_ndjson, prog=to_ndjson.prog)

    from_ndjson = actions.add_parser(
        "from-ndjson",
        help="write NDJSON objects as KIRVL",
        description="Write one JSON object per line as KIRVL records; fields come from the keys in first-seen order, "
        "and a new field list starts where later objects bring new keys.",
    )
    add_common(from_ndjson)
    from_ndjson.set_defaults(run=run_from_ndjson, prog=from_ndjson.prog)

    check = actions.add_parser(
        "check",
        help="report malformed records and failed constraints",
        description="Read every record with field constraints checked and print each diagnostic as "
        "'file:line: kind: message'. Exits 1 when there is any.",
    )
    check.add_argument("-q", "--quiet", action="store_true", help="no progress bar")
    add_input_argument(check)
    check.set_defaults(run=run_check, prog=check.prog)


def add_common(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("-q", "--quiet", action="store_true", help="no progress bar")
    add_output_argument(parser)
    add_input_argument(parser)


def stream_path(path: str) -> str:
    return STDIN_PATH if path == STDIN else path


@contextmanager
def output_file(output: str | None) -> Iterator[IO[bytes]]:
    """stdout, or a temporary file renamed over `output` once all is written."""
    if output is None or output == STDIN:
        yield sys.stdout.buffer
        sys.stdout.buffer.flush()
        return
    temporary = f"{output}.{os.getpid()}.tmp"
    try:
        with open(temporary, "wb") as file:
            yield file
        os.replace(temporary, output)
    except OSError as error:
        raise CliError(f"{output}: {describe_os_error(error)}") from None
    finally:
        if os.path.exists(temporary):
            os.unlink(temporary)


@contextmanager
def records_of(path: str, quiet: bool, validate: bool) -> Iterator[tuple[Any, progress.FileProgress | None]]:
    """A record stream over the file, with a bar following it when one is wanted."""
    bar_wanted = path != STDIN and progress.wanted(path, quiet)
    bar: progress.FileProgress | None = None
    try:
        stream = kirv_native.kirvl_stream_file_records(stream_path(path), validate=validate)
        bar = progress.FileProgress(path) if bar_wanted else None
        yield stream, bar
    except BrokenPipeError:
        raise
    except OSError as error:
        raise CliError(f"{display_name(path)}: {describe_os_error(error)}") from None
    except kirv_native.KirvlError as error:
        raise CliError(f"{display_name(path)}:{error.line}: {error.kind}: {error.message}", EXIT_FINDINGS) from None
    finally:
        if bar is not None:
            bar.close()


def written_fields(field_list: dict[str, Any]) -> list[dict[str, Any]]:
    return [{key: field[key] for key in WRITTEN_FIELD_KEYS if field[key] is not None} for field in field_list["fields"]]


def ndjson_of(values: list[dict[str, Any]], fields: list[dict[str, Any]]) -> str:
    # The module's canonical JSON writer: written back as KIRVL with the same
    # declarations, the records read back as they are, then project as a whole
    # document's records would.
    return str(kirv_native.kirvl_to_ndjson(kirv_native.kirvl_write(values, fields)))


def run_to_ndjson(args: argparse.Namespace) -> int:
    with records_of(args.file, args.quiet, args.validate) as (stream, bar), output_file(args.output) as out:
        batch: list[dict[str, Any]] = []
        batch_list = -1
        for record in stream:
            if record.field_list != batch_list and batch:
                out.write(ndjson_of(batch, written_fields(stream.field_lists[batch_list])).encode())
                batch = []
            batch_list = record.field_list
            batch.append(record.values)
            if len(batch) >= BATCH_RECORDS:
                out.write(ndjson_of(batch, written_fields(stream.field_lists[batch_list])).encode())
                batch = []
                if bar is not None:
                    bar.tick()
        if batch:
            out.write(ndjson_of(batch, written_fields(stream.field_lists[batch_list])).encode())
    return EXIT_OK


def ndjson_objects(path: str) -> Iterator[tuple[int, dict[str, Any], int]]:
    try:
        file = sys.stdin.buffer if path == STDIN else open(path, "rb")
    except OSError as error:
        raise CliError(f"{display_name(path)}: {describe_os_error(error)}") from None
    with file:
        for number, line in enumerate(file, start=1):
            if not line.strip():
                continue
            try:
                value = json.loads(line.rstrip(b"\r\n"))
            except json.JSONDecodeError as error:
                message = f"{display_name(path)}:{number}: {error.msg} (column {error.colno})"
                raise CliError(message, EXIT_FINDINGS) from None
            except ValueError as error:  # text that is not UTF-8
                raise CliError(f"{display_name(path)}:{number}: {error}", EXIT_FINDINGS) from None
            if not isinstance(value, dict):
                raise CliError(f"{display_name(path)}:{number}: expected a JSON object", EXIT_FINDINGS)
            yield number, value, len(line)


def batches(objects: Iterable[tuple[int, dict[str, Any], int]]) -> Iterator[list[tuple[int, dict[str, Any]]]]:
    batch: list[tuple[int, dict[str, Any]]] = []
    size = 0
    for number, value, length in objects:
        batch.append((number, value))
        size += length
        if len(batch) >= BATCH_RECORDS or size >= BATCH_BYTES:
            yield batch
            batch, size = [], 0
    if batch:
        yield batch


def run_from_ndjson(args: argparse.Namespace) -> int:
    # Every batch is written as a document of its own; its prologue is kept
    # once and its field list only where it differs from the one in force.
    fields_line: str | None = None
    with output_file(args.output) as out:
        for batch in batches(ndjson_objects(args.file)):
            try:
                text = kirv_native.kirvl_write([value for _, value in batch])
            except kirv_native.KirvlError as error:
                raise CliError(f"{display_name(args.file)}: lines {batch[0][0]}-{batch[-1][0]}: {error}", EXIT_FINDINGS) from None
            prologue, declaration, body = text.split("\n", 2)
            if fields_line is None:
                out.write(f"{prologue}\n".encode())
            if declaration != fields_line:
                out.write(f"{declaration}\n".encode())
                fields_line = declaration
            out.write(body.encode())
    return EXIT_OK


def render_diagnostic(name: str, diagnostic: dict[str, Any]) -> str:
    return f"{name}:{diagnostic['line']}: {diagnostic['kind']}: {diagnostic['message']}"


def run_check(args: argparse.Namespace) -> int:
    name = display_name(args.file)
    found = 0
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", kirv_native.KirvDataLossWarning)
        try:
            with records_of(args.file, args.quiet, validate=True) as (stream, bar):
                for count, record in enumerate(stream):
                    for diagnostic in record.diagnostics:
                        print(render_diagnostic(name, diagnostic))
                        found += 1
                    if bar is not None and count % BATCH_RECORDS == 0:
                        bar.tick()
                for diagnostic in stream.trailing_diagnostics:
                    print(render_diagnostic(name, diagnostic))
                    found += 1
        finally:
            for warning in caught:
                if issubclass(warning.category, kirv_native.KirvDataLossWarning):
                    print(f"{name}: {warning.message}")
                    found += 1
    return EXIT_FINDINGS if found else EXIT_OK
