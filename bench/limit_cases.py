"""The hostile inputs of the resource-limit table: for each decoder, the
largest or costliest input its own limits still let through (or the first
one they refuse), built to hit the paths that cost the most.

Shared by bench/limits.py (which measures them and prints the table) and
tests/python/test_resource_limits.py (which holds them to 2 s of CPU and
1 GiB). A case is
    build(directory) -> payload   makes the input; files go in `directory`
    call(payload) -> result       the one call measured
    reached(outcome) -> None      asserts that the input really met its limit
where outcome is the result, or the exception the call raised, with the
warnings it issued.
"""

from __future__ import annotations

import json
import os
import pathlib
import random
import string
import subprocess
import sys
import zlib
from dataclasses import dataclass, field
from itertools import product
from typing import Any, Callable

import kirv_native

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))

from kirvb_files import kirvb, table, varint  # noqa: E402

MIB = 1 << 20
TOO_MUCH = "SECURITY: values too large (max 268435456 bytes produced per resolution)"


@dataclass
class Outcome:
    result: Any = None
    error: BaseException | None = None
    warnings: list[str] = field(default_factory=list)

    def warned(self, text: str) -> None:
        assert any(text in w for w in self.warnings), f"no warning naming {text!r}: {self.warnings[:3]}"

    def raised(self, text: str) -> None:
        assert self.error is not None and text in str(self.error), f"expected an error naming {text!r}: {self.error!r}"


@dataclass
class Case:
    name: str  # pytest id and table row
    surface: str  # the call measured
    limit: str  # what the input pushes against
    build: Callable[[pathlib.Path], Any]
    call: Callable[[Any], Any]
    reached: Callable[[Outcome], None]
    finding: str = ""  # why the case is known to cost more than the limits allow

    def size(self, payload: Any) -> int:
        """Bytes of input the call reads (the text, the file, every file under a directory)."""
        if isinstance(payload, str) and os.path.isdir(payload):
            return self.size(pathlib.Path(payload))
        if isinstance(payload, (str, bytes)):
            return len(payload.encode() if isinstance(payload, str) else payload)
        if isinstance(payload, tuple):
            return sum(self.size(p) for p in payload)
        if isinstance(payload, pathlib.Path):
            if payload.is_file():
                return payload.stat().st_size
            return sum(p.stat().st_size for p in payload.rglob("*") if p.is_file())
        return 0


def keys(count: int, width: int = 5) -> list[str]:
    """count distinct lower-case keys of the given width."""
    return ["".join(letters) for _, letters in zip(range(count), product(string.ascii_lowercase, repeat=width))]


# --------------------------------------------------------------------------
# KIRV text


def short_lines(names: list[str]) -> str:
    """One line a key, then lines past the line limit."""
    return "".join(f"{k} 1\n" for k in names) + "zz 1\n" * 1000


def many_short_lines(_: pathlib.Path) -> str:
    """Two million distinct keys of one object in 16 MB, then lines past the line limit."""
    return short_lines(keys(2_000_000))


def deep_chains(_: pathlib.Path) -> str:
    """Chains one level past the nesting limit, repeated up to the input limit: every
    line of every chain opens a level and every chain's end closes 128 at once."""
    chain = "".join(" " * depth + f"k{depth}\n" for depth in range(129)) + " " * 129 + "x 1\n"
    return "".join(f"c{i}\n" + chain.replace("\n", "\n ", chain.count("\n") - 1)
                   for i in range((16 * MIB - 200_000) // (len(chain) + 140)))


def long_list(_: pathlib.Path) -> str:
    return "xs\n" + "  - 1\n" * 1_048_577


def many_blocks(_: pathlib.Path) -> str:
    """Block strings of short lines, each past the block limit, up to the input limit."""
    block = "  xxxxxxx\n" * (MIB // 8 + 1)
    return "".join(f"b{i} |\n{block}" for i in range(12))


def oversized_input(_: pathlib.Path) -> str:
    """Long values past the input size limit."""
    line = "v " + "y" * (MIB - 3) + "\n"
    return "".join(f"k{i} {line[2:]}" for i in range(17))


# --------------------------------------------------------------------------
# JSON


def wide_json(_: pathlib.Path) -> str:
    return json.dumps({k: [1, "a", None] for k in keys(700_000)})


def deep_json(levels: int) -> Callable[[pathlib.Path], str]:
    """Arrays nested `levels` deep, side by side in one 16 MB array."""
    def build(_: pathlib.Path) -> str:
        one = "[" * (levels - 1) + "1" + "]" * (levels - 1)
        return "[" + ",".join([one] * (16 * MIB // (len(one) + 1))) + "]"
    return build


# --------------------------------------------------------------------------
# .kirvb


def repeated_text(copies: int) -> Callable[[pathlib.Path], bytes]:
    """A list of `copies` references to one 1 MiB text: 1 MiB of body that decodes to copies MiB."""
    def build(_: pathlib.Path) -> bytes:
        return kirvb(table("x" * MIB) + b"\x06" + varint(copies) + b"\x05\x00" * copies)
    return build


def null_list(_: pathlib.Path) -> bytes:
    """As many nulls as the decoded-size cap lets through, each a node of the tree."""
    nulls = 6_700_000
    return kirvb(table("a") + b"\x06" + varint(nulls) + b"\x00" * nulls)


def deflate_bomb(_: pathlib.Path) -> bytes:
    """A stream that inflates past the body cap, declared as 100 bytes."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    chunk = bytes(MIB)
    payload = b"".join([compressor.compress(chunk) for _ in range(256)] + [compressor.compress(b"\0"),
                                                                            compressor.flush()])
    return kirvb(b"", declared=100, payload=payload)


def compiled_max_document(directory: pathlib.Path) -> bytes:
    return kirv_native.compile(many_short_lines(directory)[: 2_000_000 * 8])


# --------------------------------------------------------------------------
# KIRVL

KIRVL_HEAD = "!kirvl 1\n"


def huge_record(_: pathlib.Path) -> str:
    """One record whose block of two-byte lines runs past the record limit, then a record after it."""
    return KIRVL_HEAD + "!fields id; b[block]\n1\n  b\n" + "    - x\n" * (17 * MIB // 8) + "2\n"


def widest_fields(_: pathlib.Path) -> str:
    """The most fields a list may declare, with the longest names, and records filling 16 MB."""
    names = [f"{i:04d}" + "n" * 251 for i in range(4096)]
    record = ";".join("1" for _ in names) + "\n"
    return KIRVL_HEAD + "!fields " + "; ".join(names) + "\n" + record * ((16 * MIB) // len(record))


def sparse_lists(count: int, fields: int = 1) -> Callable[[pathlib.Path], str]:
    """Field lists of different fields, with one record each: every record
    takes a cell in every column."""
    def build(_: pathlib.Path) -> str:
        record = ";" * (fields - 1) + "1\n"
        return KIRVL_HEAD + "".join("!fields " + "; ".join(f"f{i}_{j}" for j in range(fields)) + "\n" + record
                                    for i in range(count))
    return build


def arrow_rows(text: str) -> int:
    table, _ = kirv_native.kirvl_to_arrow(text)
    return table.num_rows * table.num_columns


def endless_line_file(directory: pathlib.Path) -> pathlib.Path:
    path = directory / "line.kirvl"
    with path.open("w", encoding="utf-8") as f:
        f.write(KIRVL_HEAD + "!fields a\n")
        chunk = "z" * MIB
        for _ in range(48):
            f.write(chunk)
        f.write("\n1\n")
    return path


def stream_all(path: pathlib.Path) -> list:
    return [record.diagnostics for record in kirv_native.kirvl_stream_file_records(path)]


# --------------------------------------------------------------------------
# !active


def active(lines: list[str]) -> str:
    return "!active\n" + "\n".join(lines) + "\n"


def filled_placeholders(_: pathlib.Path) -> str:
    """Texts filled to the 4 MiB placeholder cap until the resolution's budget is spent."""
    return active(["a " + "x" * (MIB - 1)] + [f"b{i} {{a}}{{a}}{{a}}{{a}}" for i in range(80)])


def copies_of_copies(_: pathlib.Path) -> str:
    """References that copy the level below twice, 3^16 copies from two kilobytes."""
    names = [f"n{i}" for i in range(16)]
    lines = ["  " * i + name for i, name in enumerate(names)] + ["  " * 16 + "leaf " + "x" * 64]
    for i in range(15, -1, -1):
        below = ".".join(names[: i + 1])
        lines += ["  " * i + f"p:ref {below}", "  " * i + f"q:alias {below}"]
    return active(lines)


def include_fan_out(directory: pathlib.Path) -> tuple[str, str]:
    """Every file includes the next level twice, 16 levels deep; each holds 1 MiB of text."""
    filler = "".join(f"f{i} " + "w" * 1000 + "\n" for i in range(1000))
    for level in range(16):
        (directory / f"l{level}.kirv").write_text(
            f"!active\nl:include l{level + 1}.kirv\nr:include l{level + 1}.kirv\n{filler}", encoding="utf-8")
    (directory / "l16.kirv").write_text("end 1\n", encoding="utf-8")
    return "!active\na:include l0.kirv\nb:include l0.kirv\n", str(directory)


def distinct_patterns(_: pathlib.Path) -> str:
    """A distinct 256-byte pattern on every key, each compiled anew."""
    body = "(a|b|c|d)[a-z]{40}[0-9]{40}(x|y)*"
    body += "q" * (250 - len(body))
    return active([f"k{i}[pattern:{body}{i:06d}] abc" for i in range(60_000)])


def costly_patterns(_: pathlib.Path) -> str:
    """A few distinct patterns, each close to what the regular expression
    library compiles at all: repeated Unicode classes."""
    return active([f"k{i}[pattern:(\\pL|\\pN){{200}}(\\pL|\\pN){{200}}{i}] abc" for i in range(40)])


def kirvl_patterns(_: pathlib.Path) -> str:
    """More costly patterns in one field list than a small cache would hold, checked on every record."""
    patterns = [f"(\\pL|\\pN){{200}}(\\pL|\\pN){{200}}{i}" for i in range(17)]
    return (KIRVL_HEAD + "!fields " + "; ".join(f"f{i}[pattern:{p}]" for i, p in enumerate(patterns)) + "\n"
            + ("a;" * 16 + "a\n") * 1000)


def spam_buckets(_: pathlib.Path) -> str:
    """A rate-limit bucket for every key, as many as the input limit keeps."""
    return active([f"s{i}:spam:9:60 v{i}" for i in range(800_000)])


def wide_formats(_: pathlib.Path) -> str:
    """The widest numeric layout on every key, until the budget is spent."""
    return active([f"k{i}:format:%04096d 1" for i in range(80_000)])


def long_calcs(_: pathlib.Path) -> str:
    """Calc expressions at their length and nesting limits, each naming keys to substitute."""
    nested = "(" * 255 + "n" + ")" * 255
    expression = (nested + " + n * 2 - n") + " + n" * ((4096 - len(nested) - 10) // 4)
    return active(["n 3"] + [f"c{i}:calc {expression}" for i in range(3000)])


# --------------------------------------------------------------------------
# WebAssembly plug-ins

SPIN = """(module (memory (export "memory") 1) (data (i32.const 0) "[\\"spin\\"]")
  (func (export "kirv_markers") (result i64) (i64.const 8))
  (func (export "kirv_alloc") (param i32) (result i32) (i32.const 1024))
  (func (export "kirv_apply") (param i32 i32) (result i64) (loop $l (br $l)) (i64.const 0)))"""
# A bulk memory instruction costs one unit of fuel whatever its length.
FILL = """(module (memory (export "memory") 1024) (data (i32.const 0) "[\\"fill\\"]")
  (func (export "kirv_markers") (result i64) (i64.const 8))
  (func (export "kirv_alloc") (param i32) (result i32) (i32.const 1024))
  (func (export "kirv_apply") (param i32 i32) (result i64)
    (loop $l (memory.fill (i32.const 0) (i32.const 0) (i32.const 67108864)) (br $l)) (i64.const 0)))"""


def wat2wasm(source: str, directory: pathlib.Path) -> bytes:
    path = directory / "module.wat"
    path.write_text(source, encoding="utf-8")
    return subprocess.run(["wat2wasm", str(path), "--output=-"], check=True, capture_output=True).stdout


def plugin_document(source: str, marker: str, keys_using_it: int) -> Callable[[pathlib.Path], tuple[str, str]]:
    def build(directory: pathlib.Path) -> tuple[str, str]:
        package = directory / "kirv_packages" / "@p" / marker
        (package / "src").mkdir(parents=True)
        (package / "kirv-pkg.kirv").write_text("type markers\n", encoding="utf-8")
        (package / "src" / "main.wasm").write_bytes(wat2wasm(source, directory))
        return active([f"!use @p/{marker}"] + [f"k{i}:{marker} x" for i in range(keys_using_it)]), str(directory)
    return build


def largest_module(directory: pathlib.Path) -> tuple[str, str]:
    """A module of 2 MiB of small functions, loaded by every !use line until the
    resolution's file budget is spent (each copy after the first is refused
    only once loaded: its marker name is taken)."""
    functions = "".join(f"(func (param i32) (result i32) (i32.add (local.get 0) (i32.const {i})))"
                        for i in range(185_000))
    module = wat2wasm(SPIN[:-1] + functions + ")", directory)
    assert 1.5 * MIB < len(module) <= 2 * MIB, len(module)
    for n in range(40):
        package = directory / "kirv_packages" / "@p" / f"m{n}"
        (package / "src").mkdir(parents=True)
        (package / "kirv-pkg.kirv").write_text("type markers\n", encoding="utf-8")
        (package / "src" / "main.wasm").write_bytes(module)
    return active([f"!use @p/m{n}" for n in range(40)] + ["k:spin x"]), str(directory)


def resolve(payload: tuple[str, str]) -> dict:
    text, base = payload
    return kirv_native.parse_active(text, env={}, base_path=base)


# --------------------------------------------------------------------------
# Formatter and diff


def shuffled_lines(count: int, seed: int) -> str:
    """count distinct keys in an order no sorting shortcut recognises, then lines
    past the line limit."""
    names = keys(count)
    random.Random(seed).shuffle(names)
    return short_lines(names)


def format_document(_: pathlib.Path) -> str:
    """Two million keys out of order: every one moves."""
    return shuffled_lines(2_000_000, 1)


def diff_pair(directory: pathlib.Path) -> tuple[str, str]:
    """Half the values changed, and the keys of the second text in another order,
    so that no key is found where it stood in the first."""
    text = many_short_lines(directory)
    return text, shuffled_lines(2_000_000, 2).replace(" 1\n", " 2\n", 1_000_000)


def values_count(result: dict, text: str) -> int:
    return sum(1 for v in result.values() if v == text)


# --------------------------------------------------------------------------
# The table

def _no_error(o: Outcome) -> None:
    assert o.error is None, repr(o.error)


def expect(condition: bool, what: str) -> None:
    assert condition, what


def assert_kind(diagnostics: list[dict], kind: str) -> None:
    expect(any(d["kind"] == kind for d in diagnostics), f"no {kind} diagnostic in {diagnostics[:3]}")


def assert_contains(text: str, part: str) -> None:
    expect(part in text, f"{part!r} not in {text[:200]!r}")


def assert_budget_spent(result: dict, last_key: str) -> None:
    expect(result[last_key] == TOO_MUCH, f"{last_key} holds {str(result[last_key])[:100]!r}")


def _all(*checks: Callable[[Outcome], None]) -> Callable[[Outcome], None]:
    def check(o: Outcome) -> None:
        for c in checks:
            c(o)
    return check


PATTERN_TIME = "compiling patterns took the 500 ms allowed"

CASES = [
    Case("parse-lines", "parse", "2,000,000 lines of distinct keys, 16 MB", many_short_lines, kirv_native.parse,
         _all(_no_error, lambda o: o.warned("2,000,000-line limit"), lambda o: expect(len(o.result) == 2_000_000, "2,000,000 keys"))),
    Case("parse-size", "parse", "16 MiB input (17 lines of 1 MiB)", oversized_input, kirv_native.parse,
         lambda o: o.warned("16 MiB input size limit")),
    Case("parse-nesting", "parse", "128 levels, chains repeated to 16 MiB", deep_chains, kirv_native.parse,
         lambda o: o.warned("128-level nesting limit")),
    Case("parse-list", "parse", "1,048,576 list items", long_list, kirv_native.parse,
         lambda o: o.warned("1,048,576-item list limit")),
    Case("parse-blocks", "parse", "1 MiB block strings of 8-byte lines", many_blocks, kirv_native.parse,
         lambda o: o.warned("1 MiB block string limit")),
    Case("parse_to_json-lines", "parse_to_json", "2,000,000 lines, 16 MB", many_short_lines,
         kirv_native.parse_to_json, lambda o: o.warned("2,000,000-line limit")),
    Case("from_json-wide", "from_json", "700,000 keys, written text cut at 16 MiB", wide_json,
         kirv_native.from_json, _all(_no_error, lambda o: o.warned("16 MiB is cut"))),
    Case("from_json-deep", "from_json", "127 levels, repeated to 16 MiB", deep_json(127), kirv_native.from_json,
         _all(_no_error, lambda o: o.warned("from_json")),
         finding="near the limit: 8.4 million nested arrays, two allocations each, 1.5-2.1 s on a loaded machine"),
    Case("from_json-too-deep", "from_json", "128 levels refused", deep_json(128), kirv_native.from_json,
         lambda o: o.raised("recursion limit exceeded")),
    Case("decompile-copies", "decompile", "255 copies of a 1 MiB text (256 MiB decoded)", repeated_text(255),
         kirv_native.decompile, _all(_no_error, lambda o: expect(len(o.result) > 255 * MIB, "255 MiB of text"))),
    Case("decompile-copies-refused", "decompile", "257 copies: past the decoded-text cap", repeated_text(257),
         kirv_native.decompile, lambda o: o.raised("decoded text exceeds limit 268435456")),
    Case("decompile-nulls", "decompile", "6,700,000 one-byte nulls (near the node cap)", null_list, kirv_native.decompile, _no_error),
    Case("decompile-bomb", "decompile", "DEFLATE bomb past 256 MiB inflated", deflate_bomb, kirv_native.decompile,
         lambda o: o.raised("output exceeds the limit of 268435456 bytes")),
    Case("decompile-document", "decompile", "2,000,000 keys compiled", compiled_max_document,
         kirv_native.decompile, _no_error),
    Case("kirvl-record", "kirvl_parse", "a record past 16 MiB (block of 8-byte lines)", huge_record,
         lambda text: kirv_native.kirvl_parse(text).diagnostics,
         lambda o: assert_kind(o.result, "RecordTruncated")),
    Case("kirvl-fields", "kirvl_parse", "4096 fields of 255-byte names, 16 MB of records", widest_fields,
         lambda text: len(kirv_native.kirvl_parse(text).records), _no_error),
    Case("kirvl-arrow-sparse", "kirvl_to_arrow", "4096 field lists of different fields (cell cap)",
         sparse_lists(4096), arrow_rows, lambda o: expect(o.result == 4096 * 4096, "4096 x 4096 cells")),
    Case("kirvl-arrow-too-sparse", "kirvl_to_arrow", "65,536 such lists refused", sparse_lists(65_536), arrow_rows,
         lambda o: o.raised("too many field lists of different fields")),
    Case("kirvl-arrow-wide-sparse", "kirvl_to_arrow", "300 lists of 4096 different fields refused",
         sparse_lists(300, 4096), arrow_rows, lambda o: o.raised("too many field lists of different fields")),
    Case("kirvl-stream-line", "kirvl_stream_file", "one 48 MiB line in a file", endless_line_file, stream_all,
         lambda o: assert_kind(o.result[0], "RecordTruncated")),
    Case("active-placeholders", "parse_active", "4 MiB placeholder texts to the 256 MiB budget",
         filled_placeholders, kirv_native.parse_active, lambda o: assert_budget_spent(o.result, "b79")),
    Case("active-copies", "parse_active", "3^16 copies by ref/alias", copies_of_copies, kirv_native.parse_active_to_json,
         lambda o: assert_contains(o.result, TOO_MUCH)),
    Case("active-includes", "parse_active", "includes 16 deep, fanning out, 1 MiB each, to the budget",
         include_fan_out, resolve, lambda o: assert_contains(json.dumps(o.result), TOO_MUCH)),
    Case("active-patterns", "parse_active", "60,000 distinct 256-byte patterns", distinct_patterns,
         kirv_native.parse_active, lambda o: assert_contains(o.result["k59999"], PATTERN_TIME)),
    Case("active-costly-patterns", "parse_active", "40 distinct patterns of repeated Unicode classes",
         costly_patterns, kirv_native.parse_active, lambda o: assert_contains(o.result["k39"], PATTERN_TIME)),
    Case("kirvl-costly-patterns", "kirvl_parse", "17 such patterns in a field list, 1000 records", kirvl_patterns,
         lambda text: kirv_native.kirvl_parse(text, validate=True).diagnostics,
         lambda o: assert_contains(o.result[-1]["message"], PATTERN_TIME)),
    Case("active-spam", "parse_active", "a spam bucket on every key, to the 16 MiB input limit", spam_buckets,
         kirv_native.parse_active, lambda o: o.warned("16 MiB input size limit"),
         finding="near the limit: 1.3-1.6 s alone, more on a loaded machine; a rate-limit bucket, a "
                 "metadata entry and a lookup for each of the 654,000 keys the input limit keeps"),
    Case("active-format", "parse_active", "4096-digit layouts to the budget", wide_formats, kirv_native.parse_active,
         lambda o: assert_budget_spent(o.result, "k79999")),
    Case("active-calc", "parse_active", "4 KiB calc expressions nested 256", long_calcs, kirv_native.parse_active,
         _no_error),
    Case("wasm-fuel", "parse_active", "plug-in out of fuel on 1000 keys", plugin_document(SPIN, "spin", 1000),
         resolve, lambda o: assert_contains(o.result["k999"], "plug-in run time of this resolution spent")),
    Case("wasm-fill", "parse_active", "64 MiB memory.fill loop on 100 keys", plugin_document(FILL, "fill", 100),
         resolve, lambda o: assert_contains(o.result["k99"], "plug-in run time of this resolution spent")),
    Case("wasm-load", "parse_active", "40 loads of a 2 MiB module", largest_module, resolve,
         lambda o: assert_contains(o.result["k"], "plug-in run time of this resolution spent")),
    Case("format-lines", "format", "2,000,000 keys out of order, 16 MB", format_document, kirv_native.format,
         lambda o: o.warned("2,000,000-line limit")),
    Case("format-nesting", "format", "128 levels, chains repeated to 16 MiB", deep_chains, kirv_native.format,
         lambda o: o.warned("128-level nesting limit")),
    Case("diff_json-lines", "diff_json", "two texts of 2,000,000 lines, keys reordered", diff_pair,
         lambda pair: kirv_native.diff_json(*pair), lambda o: o.warned("2,000,000-line limit"),
         finding="two parses at the line limit, 2,000,000 keys each, then both key sets sorted and walked "
                 "side by side; 1.6 s of CPU in a fresh process at a load average of 5 on 2 cores"),
]
