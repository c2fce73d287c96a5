"""Runs the examples of a Markdown page and checks the results they show.

A page's ```python blocks run in order in one namespace, the way a reader
would type them. After a top-level statement, a comment that holds a Python
literal (on the statement's line or the lines right below it, possibly over
several lines, with an optional "  (remark)" after it) is the value the
statement shows: the expression's value, or the assigned name's. A comment
"SomeError: text" says the statement raises that. Any other comment is prose.

A ```console block is a shell session: each "$ command" runs in bash, and the
lines below it up to the next command are what the terminal shows (stdout
and stderr together).
"""

import ast
import re
import subprocess
from dataclasses import dataclass

FENCE = re.compile(r"^```(\w*)\s*$")
REMARK = re.compile(r"^(.*?)\s{2,}\(.*\)$")
RAISES = re.compile(r"^(\w+(?:Error|Exception|Warning)): (.*)$")


@dataclass
class Block:
    line: int  # of the block's first code line in the page
    code: str


def fenced_blocks(markdown, language):
    blocks, code, start, current = [], None, 0, None
    for number, line in enumerate(markdown.splitlines(), start=1):
        fence = FENCE.match(line)
        if code is None and line.startswith("```"):
            current = fence.group(1) if fence else ""
            code, start = [], number + 1
        elif code is not None and fence and not fence.group(1):
            if current == language:
                blocks.append(Block(start, "\n".join(code) + "\n"))
            code = None
        elif code is not None:
            code.append(line)
    return blocks


def python_blocks(markdown):
    return fenced_blocks(markdown, "python")


def check_console(block, where, cwd, env):
    """Runs a console block's commands in order; returns the failures as texts."""
    failures = []
    commands = []
    for offset, line in enumerate(block.code.splitlines()):
        if line.startswith("$ "):
            commands.append((block.line + offset, line[2:], []))
        elif commands:
            commands[-1][2].append(line)
    for line, command, shown in commands:
        result = subprocess.run(
            ["bash", "-c", command], cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True
        )
        if result.stdout.splitlines() != shown:
            failures.append(f"{where}:{line}: `{command}` shows {result.stdout!r}, the page shows {shown!r}")
    return failures


@dataclass
class Shown:
    kind: str  # "value" or "raises"
    value: object = None
    error: str = ""
    message: str = ""


def comment_text(line):
    """The text of a line's trailing comment, or None."""
    for token_start in [m.start() for m in re.finditer("#", line)]:
        before = line[:token_start]
        # A '#' inside a string literal is not a comment.
        if before.count('"') % 2 == 0 and before.count("'") % 2 == 0:
            return line[token_start + 1 :].strip()
    return None


def literal(text):
    if "..." in text:
        return None
    for candidate in (text, *(m.group(1) for m in [REMARK.match(text)] if m)):
        try:
            return (ast.literal_eval(candidate),)
        except (ValueError, SyntaxError, MemoryError, RecursionError):
            continue
    return None


def shown_after(lines, statement):
    """What the comments after a top-level statement show, if anything."""
    comments = []
    inline = comment_text(lines[statement.end_lineno - 1])
    if inline is not None:
        comments.append(inline)
    for line in lines[statement.end_lineno :]:
        stripped = line.strip()
        if not stripped.startswith("#"):
            break
        comments.append(stripped[1:].strip())
    for first in range(len(comments)):
        for last in range(len(comments), first, -1):
            text = " ".join(comments[first:last])
            raises = RAISES.match(text)
            if raises and last == first + 1:
                return Shown("raises", error=raises.group(1), message=raises.group(2).strip())
            value = literal(text)
            if value is not None:
                return Shown("value", value=value[0])
    return None


def check_block(block, namespace, where):
    """Runs a block statement by statement; returns the failures as texts."""
    lines = block.code.splitlines()
    tree = ast.parse(block.code)
    failures = []
    for statement in tree.body:
        line = block.line + statement.lineno - 1
        shown = shown_after(lines, statement) if isinstance(statement, (ast.Expr, ast.Assign)) else None
        module = ast.Module([statement], type_ignores=[])
        try:
            if isinstance(statement, ast.Expr):
                result = eval(compile(ast.Expression(statement.value), f"{where}:{line}", "eval"), namespace)
            else:
                exec(compile(module, f"{where}:{line}", "exec"), namespace)
                result = (
                    namespace[statement.targets[0].id]
                    if isinstance(statement, ast.Assign) and isinstance(statement.targets[0], ast.Name)
                    else None
                )
        except Exception as error:  # the example's own failure is the finding
            if shown is not None and shown.kind == "raises" and type(error).__name__ == shown.error:
                if str(error) != shown.message:
                    failures.append(f"{where}:{line}: raised {error!r}, the page shows {shown.message!r}")
                continue
            failures.append(f"{where}:{line}: {type(error).__name__}: {error}")
            continue
        if shown is None:
            continue
        if shown.kind == "raises":
            failures.append(f"{where}:{line}: returned {result!r}, the page shows {shown.error}")
        elif result != shown.value or repr(result) != repr(shown.value):
            failures.append(f"{where}:{line}: gives {result!r}, the page shows {shown.value!r}")
    return failures
