"""Running the `kirv` command line as a user would: a separate process."""

import subprocess
import sys


def kirv(*args, input=None, cwd=None):
    """The finished process of `python -m kirv ARGS`, its output as text."""
    return subprocess.run(
        [sys.executable, "-m", "kirv", *map(str, args)],
        input=input,
        cwd=cwd,
        capture_output=True,
        text=True,
        encoding="utf-8",
    )


def one_line_error(result):
    """The single stderr line of a failed command; fails on a traceback."""
    assert "Traceback" not in result.stderr, result.stderr
    lines = result.stderr.splitlines()
    assert len(lines) == 1, result.stderr
    return lines[0]
