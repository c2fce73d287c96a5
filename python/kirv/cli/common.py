"""What the subcommands share: reading inputs, writing outputs, one-line errors."""

from __future__ import annotations

import argparse
import os
import sys
import tempfile
from typing import NoReturn

EXIT_OK = 0
EXIT_FINDINGS = 1
EXIT_USAGE = 2

STDIN = "-"
BOM = "\ufeff"


class CliError(Exception):
    """A failure reported as one line on stderr, ending the command with `status`."""

    def __init__(self, message: str, status: int = EXIT_USAGE) -> None:
        super().__init__(message)
        self.status = status


class OneLineParser(argparse.ArgumentParser):
    """argparse, but a usage error is one line that points at --help."""

    def error(self, message: str) -> NoReturn:
        self.exit(EXIT_USAGE, f"{self.prog}: error: {message} (see '{self.prog} --help')\n")


def display_name(path: str) -> str:
    return "<stdin>" if path == STDIN else path


def describe_os_error(error: OSError) -> str:
    return error.strerror or str(error)


def read_bytes(path: str) -> bytes:
    try:
        if path == STDIN:
            return sys.stdin.buffer.read()
        with open(path, "rb") as file:
            return file.read()
    except OSError as error:
        raise CliError(f"{display_name(path)}: {describe_os_error(error)}") from None


def decode_text(data: bytes, path: str) -> str:
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise CliError(f"{display_name(path)}: not valid UTF-8 (byte {error.start})") from None
    # A byte order mark is read as nothing, as `kirv_native.load` does.
    return text[1:] if text.startswith(BOM) else text


def read_text(path: str) -> str:
    return decode_text(read_bytes(path), path)


def write_stdout(data: str | bytes) -> None:
    """Writes UTF-8 whatever the locale, so output is the same in every shell."""
    sys.stdout.buffer.write(data.encode("utf-8") if isinstance(data, str) else data)
    sys.stdout.buffer.flush()


def write_output(data: str | bytes, output: str | None) -> None:
    """Writes to the file named by -o/--output, or to stdout without one."""
    if output is None or output == STDIN:
        write_stdout(data)
    else:
        replace_file(output, data.encode("utf-8") if isinstance(data, str) else data)


def replace_file(path: str, data: bytes) -> None:
    """Writes `data` to a temporary file beside `path`, then renames it over
    `path`: a reader sees the old contents or the new, never half of them."""
    directory = os.path.dirname(path) or "."
    try:
        mode = os.stat(path).st_mode & 0o7777
    except FileNotFoundError:
        umask = os.umask(0)
        os.umask(umask)
        mode = 0o666 & ~umask
    except OSError as error:
        raise CliError(f"{path}: {describe_os_error(error)}") from None
    try:
        descriptor, temporary = tempfile.mkstemp(dir=directory, prefix=f".{os.path.basename(path)}.", suffix=".tmp")
    except OSError as error:
        raise CliError(f"{path}: {describe_os_error(error)}") from None
    try:
        with os.fdopen(descriptor, "wb") as file:
            file.write(data)
            file.flush()
            os.fsync(file.fileno())
        os.chmod(temporary, mode)
        os.replace(temporary, path)
    except OSError as error:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise CliError(f"{path}: {describe_os_error(error)}") from None


def add_input_argument(parser: argparse.ArgumentParser, nargs: str | None = None) -> None:
    parser.add_argument("files" if nargs else "file", nargs=nargs, metavar="FILE", help="a file, or - for stdin")


def add_output_argument(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("-o", "--output", metavar="FILE", help="write here instead of stdout")
