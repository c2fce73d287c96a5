"""The measuring every suite shares: timing, peers, rows and aligned tables.

Times are the best of N runs with time.perf_counter; N adapts to the size of
the work (a time budget per measurement, bounded below and above). The result
of each call is released outside the timed region. The garbage collector is
off while timing (as timeit does) unless the caller keeps it on.
"""

from __future__ import annotations

import gc
import importlib.metadata
import json
import time
from dataclasses import dataclass, field
from typing import Any, Callable

import data

CANON = {"sort_keys": True, "separators": (",", ":"), "ensure_ascii": False}


@dataclass
class Timing:
    budget: float  # seconds spent per measurement, roughly
    min_repeats: int
    max_repeats: int


TIMING_FULL = Timing(budget=1.0, min_repeats=5, max_repeats=200)
TIMING_QUICK = Timing(budget=0.12, min_repeats=3, max_repeats=50)


def best_of(fn: Callable[[Any], Any], arg: Any, timing: Timing, keep_gc: bool,
            check: Callable[[Any], None] | None = None) -> tuple[float, int]:
    """Best wall time of fn(arg) over N runs; returns (seconds, N). `check`,
    when given, is called (untimed) on the first result and may raise: slow
    callers are then run no more often than the timing asks."""
    perf = time.perf_counter
    gc.collect()
    was_enabled = gc.isenabled()
    if not keep_gc:
        gc.disable()
    try:
        t0 = perf()
        result = fn(arg)
        best = perf() - t0
        if check is not None:
            check(result)
        del result
        repeats = int(timing.budget / best) if best > 0 else timing.max_repeats
        repeats = max(timing.min_repeats, min(timing.max_repeats, repeats))
        for _ in range(repeats - 1):
            t0 = perf()
            result = fn(arg)
            elapsed = perf() - t0
            del result
            if elapsed < best:
                best = elapsed
    finally:
        if was_enabled:
            gc.enable()
    return best, repeats


@dataclass
class Peer:
    name: str
    describe: str
    encode: Callable[[Any], Any] | None  # None: not installed
    run: Callable[[Any], Any] | None
    check: Callable[[Any, Any], bool] = field(default=lambda out, ds: out == ds.tree)
    missing: str = ""
    slow: bool = False  # timed at least once rather than min_repeats times


def available(peers: list[Peer]) -> list[Peer]:
    """The same peers, those whose library is missing marked as not installed."""
    for p in peers:
        if p.run is None:
            p.encode = None
    return peers


def missing_notes(peers: list[Peer]) -> list[str]:
    return [f"  note: {p.name} skipped ({p.missing} not installed)" for p in peers if p.encode is None]


def describe_peers(peers: list[Peer]) -> str:
    return "; ".join(f"{p.name} = {p.describe}" for p in peers)


def json_text(ds: data.Dataset) -> str:
    return json.dumps(ds.tree, ensure_ascii=False)


def dist_version(name: str) -> str | None:
    try:
        return importlib.metadata.version(name)
    except importlib.metadata.PackageNotFoundError:
        return None


def measure_row(ds: data.Dataset, ours: Callable[[str], Any], ours_check: Callable[[Any], bool],
                peers: list[Peer], timing: Timing, keep_gc: bool, ours_input: Any = None) -> dict:
    """Our time on the KIRV text (or on `ours_input`) and every peer's ratio on
    its own encoding of the same tree, each result checked once before timing."""
    if ours_input is None:
        ours_input = ds.kirv
    out = ours(ours_input)
    assert ours_check(out), f"{ds.kind}/{ds.size_label}: our result differs from the tree"
    del out
    t_ours, n_ours = best_of(ours, ours_input, timing, keep_gc)
    row: dict = {
        "kind": ds.kind,
        "size": ds.size_label,
        "bytes": ds.nbytes,
        "ours_s": t_ours,
        "ours_repeats": n_ours,
        "mb_per_s": ds.nbytes / t_ours / 1e6,
        "peers": {},
    }
    for p in peers:
        if p.encode is None:
            row["peers"][p.name] = None
            continue
        payload = p.encode(ds)
        result = p.run(payload)
        assert p.check(result, ds), f"{ds.kind}/{ds.size_label}: {p.name} read different data"
        del result
        t, n = best_of(p.run, payload, timing, keep_gc)
        row["peers"][p.name] = {
            "input_bytes": len(payload.encode()) if isinstance(payload, str) else
                           len(payload) if isinstance(payload, bytes) else None,
            "seconds": t,
            "repeats": n,
            "ratio": t_ours / t,
        }
    return row


def fmt_table(title: str, note: str, rows: list[dict], peer_names: list[str]) -> str:
    """Rows of measure_row: our time and MB/s, then one ratio per peer."""
    head = ["dataset", "size", "bytes", "ours ms", "MB/s"] + peer_names
    body = []
    for r in rows:
        cells = [r["kind"], r["size"], f"{r['bytes']:,}", f"{r['ours_s'] * 1e3:.2f}", f"{r['mb_per_s']:.1f}"]
        for name in peer_names:
            p = r["peers"].get(name)
            cells.append("-" if p is None else f"{p['ratio']:.2f}")
        body.append(cells)
    return fmt_grid(title, note, head, body)


def fmt_grid(title: str, note: str, head: list[str], body: list[list[str]], left: int = 2) -> str:
    """Title, note and an aligned table; the first `left` columns are left-aligned."""
    widths = [max(len(str(c)) for c in col) for col in zip(head, *body)]

    def line(cells: list[str]) -> str:
        return "  ".join(c.ljust(w) if i < left else c.rjust(w) for i, (c, w) in enumerate(zip(cells, widths)))

    out = [title, note, line(head), line(["-" * w for w in widths])]
    out += [line(c) for c in body]
    return "\n".join(out)
