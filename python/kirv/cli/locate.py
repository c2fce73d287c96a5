"""Which line of a document a key path comes from, as far as the text shows it.

The module returns values, not positions, so this follows the text the way
the parser nests it (a key's children are the deeper-indented lines below
it) for the common shapes: keys with markers, type hints and constraints,
list items, block strings and comments. A path the text does not spell (a
list element, a key added by inheritance or an include) is placed at its
nearest ancestor that it does spell.
"""

from __future__ import annotations

import re

KEY = re.compile(r"[^\s:(\[]+")
BLOCK_OPENER = re.compile(r"\s\|[+-]?\s*$|^[^\s]+\s*\|[+-]?\s*$")
BLOCK_COMMENT = "###"


def key_lines(text: str) -> dict[tuple[str, ...], int]:
    """The line of each key path the text spells; the last line wins, as the
    last of several lines with the same key wins in the document."""
    found: dict[tuple[str, ...], int] = {}
    stack: list[tuple[int, str]] = []
    block_indent: int | None = None
    in_comment = False
    for number, line in enumerate(text.splitlines(), start=1):
        stripped = line.lstrip(" ")
        if not stripped.strip():
            continue
        if stripped.startswith(BLOCK_COMMENT):
            in_comment = not in_comment
            continue
        if in_comment:
            continue
        indent = len(line) - len(stripped)
        if block_indent is not None:
            if indent > block_indent:
                continue
            block_indent = None
        if stripped.startswith(("#", "!", "-")):
            continue
        match = KEY.match(stripped)
        if match is None:
            continue
        while stack and stack[-1][0] >= indent:
            stack.pop()
        stack.append((indent, match.group()))
        found[tuple(key for _, key in stack)] = number
        if BLOCK_OPENER.search(stripped):
            block_indent = indent
    return found


def line_of(found: dict[tuple[str, ...], int], path: tuple[str, ...]) -> int | None:
    for length in range(len(path), 0, -1):
        if path[:length] in found:
            return found[path[:length]]
    return None
