"""A one-line progress bar on stderr for long reads of large files."""

from __future__ import annotations

import os
import sys
import time
from typing import TextIO

# Below this a read is over before a bar would help.
LARGE_INPUT_BYTES = 4 * 1024 * 1024
REDRAW_SECONDS = 0.1
BAR_WIDTH = 24
MIB = 1024 * 1024
CLEAR_LINE = "\r\x1b[K"


def wanted(path: str, quiet: bool, stream: TextIO = sys.stderr) -> bool:
    """A bar for a large regular file when stderr is a terminal, unless --quiet."""
    if quiet or not stream.isatty():
        return False
    try:
        return os.path.getsize(path) >= LARGE_INPUT_BYTES
    except OSError:
        return False


def read_position(path: str) -> str | None:
    """The /proc entry of the descriptor a native stream opened on `path`,
    which tells how far it has read; None when it cannot be found. The
    command opens the file nowhere else, so the descriptor is the stream's."""
    target = os.path.realpath(path)
    try:
        descriptors = os.listdir("/proc/self/fd")
    except OSError:
        return None
    for descriptor in descriptors:
        try:
            if os.readlink(f"/proc/self/fd/{descriptor}") == target:
                return f"/proc/self/fdinfo/{descriptor}"
        except OSError:
            continue
    return None


def duration(seconds: float) -> str:
    seconds = int(seconds)
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


class Progress:
    """Bytes done, rate and time left; `close` erases the line."""

    def __init__(self, total: int, stream: TextIO = sys.stderr) -> None:
        self.total = max(total, 1)
        self.stream = stream
        self.start = time.monotonic()
        self.last_draw = float("-inf")
        self.drawn = False

    def update(self, done: int) -> None:
        now = time.monotonic()
        if now - self.last_draw < REDRAW_SECONDS:
            return
        self.last_draw = now
        done = min(done, self.total)
        elapsed = now - self.start
        rate = done / elapsed if elapsed > 0 else 0.0
        left = duration((self.total - done) / rate) if rate > 0 else "-:--:--"
        filled = BAR_WIDTH * done // self.total
        bar = "#" * filled + "-" * (BAR_WIDTH - filled)
        self.stream.write(
            f"{CLEAR_LINE}[{bar}] {done / MIB:.1f}/{self.total / MIB:.1f} MiB  {rate / MIB:.1f} MiB/s  {left} left"
        )
        self.stream.flush()
        self.drawn = True

    def close(self) -> None:
        if self.drawn:
            self.stream.write(CLEAR_LINE)
            self.stream.flush()
            self.drawn = False


class FileProgress:
    """Follows how far a native file stream has read `path`."""

    def __init__(self, path: str) -> None:
        self.fdinfo = read_position(path)
        self.bar = Progress(os.path.getsize(path)) if self.fdinfo else None

    def tick(self) -> None:
        if self.bar is None or self.fdinfo is None:
            return
        if time.monotonic() - self.bar.last_draw < REDRAW_SECONDS:
            return
        try:
            with open(self.fdinfo) as info:
                position = next(int(line.split()[1]) for line in info if line.startswith("pos:"))
        except (OSError, StopIteration, ValueError):
            return
        self.bar.update(position)

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()
