"""Every Python example in the README and the documentation runs, and shows
what it really gives."""

import os
import pathlib
import shutil
import sys

import pytest

import doc_examples

ROOT = pathlib.Path(__file__).resolve().parents[2]
PAGES = [ROOT / "README.md", *sorted((ROOT / "docs").rglob("*.md"))]


@pytest.mark.parametrize("page", PAGES, ids=lambda p: str(p.relative_to(ROOT)))
def test_page_examples(page, tmp_path, monkeypatch):
    # The examples run where the project's examples/ directory is at hand.
    shutil.copytree(ROOT / "examples", tmp_path / "examples")
    monkeypatch.chdir(tmp_path)
    markdown = page.read_text(encoding="utf-8")
    namespace = {"__name__": "__doc_example__"}
    failures = []
    for block in doc_examples.python_blocks(markdown):
        failures += doc_examples.check_block(block, namespace, page.name)
    # The shell finds the `kirv` installed beside this interpreter first.
    env = {**os.environ, "PATH": f"{pathlib.Path(sys.executable).parent}{os.pathsep}{os.environ['PATH']}"}
    for block in doc_examples.fenced_blocks(markdown, "console"):
        failures += doc_examples.check_console(block, page.name, tmp_path, env)
    assert not failures, "\n".join(failures)


@pytest.mark.parametrize("page", PAGES, ids=lambda p: str(p.relative_to(ROOT)))
def test_every_example_fence_is_read(page):
    # A fence the extractor misread would silently check nothing.
    markdown = page.read_text(encoding="utf-8")
    for language in ("python", "console"):
        opened = sum(1 for line in markdown.splitlines() if line.rstrip() == f"```{language}")
        assert len(doc_examples.fenced_blocks(markdown, language)) == opened


@pytest.mark.parametrize(
    "code, failure",
    [
        ("x = 1 + 1\n# 3\n", "gives 2, the page shows 3"),
        ("1 + 1   # 3\n", "gives 2, the page shows 3"),
        ("{'b': 1, 'a': 2}   # {'a': 2, 'b': 1}  (sorted)\n", "the page shows {'a': 2, 'b': 1}"),
        ("1 + 1   # 2.0\n", "gives 2, the page shows 2.0"),
        ("[1,\n 2]   # [1,\n      #  3]\n", "gives [1, 2], the page shows [1, 3]"),
        ("int('x')   # ValueError: no\n", "raised ValueError(\"invalid literal for int() with base 10: 'x'\")"),
        ("int('1')   # ValueError: no\n", "returned 1, the page shows ValueError"),
        ("undefined_name\n", "NameError: name 'undefined_name' is not defined"),
    ],
)
def test_checker_reports_what_a_page_gets_wrong(code, failure):
    failures = doc_examples.check_block(doc_examples.Block(1, code), {}, "page")
    assert len(failures) == 1 and failure in failures[0], failures


@pytest.mark.parametrize(
    "code",
    [
        "x = 1 + 1\n# 2  (a remark)\n",
        "'a#b'   # 'a#b'\n",
        "len('abc')   # prose, not a value\n",
        "[1, 2, 3]   # [1, ...]\n",
        "int('x')   # ValueError: invalid literal for int() with base 10: 'x'\n",
    ],
)
def test_checker_accepts_what_a_page_gets_right(code):
    assert doc_examples.check_block(doc_examples.Block(1, code), {}, "page") == []


def test_console_checker_compares_what_the_terminal_shows(tmp_path):
    block = doc_examples.Block(1, "$ echo out; echo err >&2\nout\nerr\n$ printf 'a\\nb\\n'\na\nc\n")
    failures = doc_examples.check_console(block, "page", tmp_path, dict(os.environ))
    assert failures == ["page:4: `printf 'a\\nb\\n'` shows 'a\\nb\\n', the page shows ['a', 'c']"]
