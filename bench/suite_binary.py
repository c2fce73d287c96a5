"""Table 4 (binary form): kirv_native.compile and decompile against zlib-9 of
the same text and parse of it, with the sizes (see run.py). Skipped when the
module has no compile."""

from __future__ import annotations

import warnings
import zlib

import data
import harness
import kirv_native
from harness import Timing
from suite_parse import msgpack

HAS_BINARY = hasattr(kirv_native, "compile")


def measure_binary_row(ds: data.Dataset, timing: Timing, keep_gc: bool) -> dict:
    """compile against zlib-9 of the same text; decompile against parse of the text."""
    raw = ds.kirv.encode()
    compiled = kirv_native.compile(ds.kirv)
    # Objects inside lists keep no key order, so the texts are compared as
    # parsed; the strict text is the one that reads back exactly.
    assert kirv_native.parse(kirv_native.decompile(compiled, strict=True)) == kirv_native.parse(ds.kirv), \
        f"{ds.kind}/{ds.size_label}: decompile differs from the tree"
    t_compile, _ = harness.best_of(kirv_native.compile, ds.kirv, timing, keep_gc)
    t_zlib, _ = harness.best_of(lambda b: zlib.compress(b, 9), raw, timing, keep_gc)
    # The default text of some real-world trees loses what strict writing
    # keeps (objects of one entry in lists): the warning is not what is timed.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", kirv_native.KirvDataLossWarning)
        t_decompile, _ = harness.best_of(kirv_native.decompile, compiled, timing, keep_gc)
    t_parse, _ = harness.best_of(kirv_native.parse, ds.kirv, timing, keep_gc)
    msgpack_zlib = len(zlib.compress(msgpack.packb(ds.tree), 9)) if msgpack else None
    return {
        "kind": ds.kind,
        "size": ds.size_label,
        "bytes": ds.nbytes,
        "compile_s": t_compile,
        "zlib9_s": t_zlib,
        "decompile_s": t_decompile,
        "parse_s": t_parse,
        "kirvb_bytes": len(compiled),
        "zlib9_text_bytes": len(zlib.compress(raw, 9)),
        "msgpack_zlib9_bytes": msgpack_zlib,
    }


def _fmt_binary_table(rows: list[dict]) -> str:
    head = ["dataset", "size", "bytes", "compile ms", "/zlib9", "decompile ms", "/parse", "kirvb B",
            "/zlib9 text", "/msgpack+zlib9"]
    body = []
    for r in rows:
        mz = r["msgpack_zlib9_bytes"]
        body.append([
            r["kind"], r["size"], f"{r['bytes']:,}",
            f"{r['compile_s'] * 1e3:.2f}", f"{r['compile_s'] / r['zlib9_s']:.2f}",
            f"{r['decompile_s'] * 1e3:.2f}", f"{r['decompile_s'] / r['parse_s']:.2f}",
            f"{r['kirvb_bytes']:,}", f"{r['kirvb_bytes'] / r['zlib9_text_bytes']:.2f}",
            "-" if mz is None else f"{r['kirvb_bytes'] / mz:.2f}",
        ])
    return harness.fmt_grid("binary form: kirv_native.compile(text) / decompile(kirvb)",
                            "ratios are ours/theirs (<1: kirv_native is faster or smaller)", head, body)


class Suite:
    def __init__(self) -> None:
        self.rows: list[dict] = []

    def measure(self, ds: data.Dataset, timing: Timing, keep_gc: bool) -> None:
        if HAS_BINARY:
            self.rows.append(measure_binary_row(ds, timing, keep_gc))

    def report(self) -> str:
        return _fmt_binary_table(self.rows)

    def figures(self) -> list[dict] | None:
        return self.rows if HAS_BINARY else None
