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
# The key with its markers, type hint and constraints (which may hold spaces).
HEAD = re.compile(r"[^\s\[]*(?:\[[^\]]*\])?\S*")
# A key whose value is exactly "|" or "|+" opens a block string.
BLOCK_OPENER = re.compile(r"\s\|\+?$")
BLOCK_COMMENT = "###"
# Lines that are comments, directives or list items, or that hold no key.
NOT_KEYS = ("#", "!", "//", "- ", "(", "-", "/", ":", "[")


def key_lines(text: str) -> dict[tuple[str, ...], int]:
    """The line of each key path the text spells; the last line wins, as the
    last of several lines with the same key wins in the document."""
    found: dict[tuple[str, ...], int] = {}
    stack: list[tuple[int, str]] = []
    block_indent: int | None = None
    in_comment = False
    lines = text.split("\n")
    for number, line in enumerate(lines, start=1):
        trimmed = line.strip()
        if not trimmed:
            continue
        indent = len(line) - len(line.lstrip())
        if block_indent is not None:
            if indent > block_indent:
                continue
            block_indent = None
        if trimmed == BLOCK_COMMENT:
            in_comment = not in_comment
            continue
        if in_comment or trimmed.startswith(NOT_KEYS):
            continue
        match = KEY.match(trimmed)
        if match is None:
            continue
        while stack and stack[-1][0] >= indent:
            stack.pop()
        key = match.group()
        found[(*(k for _, k in stack), key)] = number
        if BLOCK_OPENER.search(trimmed):
            block_indent = indent
        elif not opens_list(trimmed, lines, number):
            # An object: deeper lines are its keys. Deeper key lines after a
            # list's items are not the list's: they stay where they are.
            stack.append((indent, key))
    return found


def opens_list(trimmed: str, lines: list[str], number: int) -> bool:
    """A key with no value whose next non-blank line is a list item."""
    head = HEAD.match(trimmed)
    if head is not None and trimmed[head.end() :].strip():
        return False
    following = (line.strip() for line in lines[number:])
    return next((line for line in following if line), "").startswith("- ")


def line_of(found: dict[tuple[str, ...], int], path: tuple[str, ...]) -> int | None:
    for length in range(len(path), 0, -1):
        if path[:length] in found:
            return found[path[:length]]
    return None
