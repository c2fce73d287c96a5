"""Benchmark kirv_native against the parsers a user would pick instead.

Usage:
    .venv/bin/python bench/run.py [--quick] [--json out.json]
                                  [--kinds config,records] [--sizes small,large] [--gc]
    make bench BENCH_ARGS=--quick

Every peer reads the same tree: the document is generated once (bench/data.py),
written as KIRV, JSON, YAML, TOML, marshal, pickle and msgpack outside the timed
part, and each peer's result is checked once against the tree before timing.

Table 1 (parse): kirv_native.parse(kirv_text) against
    json      json.loads(json_text)
    orjson    orjson.loads(json_text)
    yaml      yaml.load(yaml_text, Loader=yaml.CSafeLoader)
    toml      tomllib.loads(toml_text)
    marshal   marshal.loads(marshal.dumps(tree))   (the floor for building the objects)
    pickle    pickle.loads(pickle.dumps(tree, protocol=5))
    msgpack   msgpack.unpackb(msgpack.packb(tree))
    zlib      zlib.decompress of the zlib-compressed KIRV text (raw byte speed, no objects)

Table 2 (to JSON text): kirv_native.parse_to_json(kirv_text) against
    json>json     json.dumps(json.loads(json_text), **CANON)
    kirv>json     json.dumps(kirv_native.parse(kirv_text), **CANON)
    kirv>orjson   orjson.dumps(kirv_native.parse(kirv_text), option=OPT_SORT_KEYS)
where CANON = sort_keys=True, separators=(",", ":"), ensure_ascii=False.
The table is skipped when the module has no parse_to_json.

Table 3 (KIRVL line records): see bench/kirvl_records.py; --only-kirvl runs it
alone, --no-kirvl skips it. Peak memory of file streaming: bench/kirvl_stream_rss.py.

Times are the best of N runs with time.perf_counter; N adapts to the size of
the work (a time budget per measurement, bounded below and above). The result
of each call is released outside the timed region. The garbage collector is
off while timing (as timeit does) unless --gc is given.

Ratios are ours / theirs: below 1 means kirv_native is faster. MB/s is the KIRV
text size (UTF-8 bytes, 10^6 bytes per MB) over our time.
"""

from __future__ import annotations

import argparse
import gc
import json
import marshal
import os
import pickle
import platform
import sys
import time
import tomllib
import zlib
from dataclasses import dataclass, field
from typing import Any, Callable

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import data  # noqa: E402

try:
    import kirv_native
except ImportError:  # pragma: no cover - reported below
    sys.exit("bench: kirv_native is not importable; run `make build` first (or use `make bench`)")

try:
    import orjson
except ImportError:
    orjson = None
try:
    import yaml

    _YAML_LOADER = getattr(yaml, "CSafeLoader", None)
    _YAML_DUMPER = getattr(yaml, "CSafeDumper", yaml.SafeDumper)
except ImportError:
    yaml = None
    _YAML_LOADER = None
try:
    import msgpack
except ImportError:
    msgpack = None


SIZES_FULL = {"small": 100_000, "medium": 1_000_000, "large": 4_000_000}
SIZES_QUICK = {"small": 100_000, "large": 1_000_000}

CANON = {"sort_keys": True, "separators": (",", ":"), "ensure_ascii": False}


@dataclass
class Timing:
    budget: float  # seconds spent per measurement, roughly
    min_repeats: int
    max_repeats: int


TIMING_FULL = Timing(budget=1.0, min_repeats=5, max_repeats=200)
TIMING_QUICK = Timing(budget=0.12, min_repeats=3, max_repeats=50)


def best_of(fn: Callable[[Any], Any], arg: Any, timing: Timing, keep_gc: bool) -> tuple[float, int]:
    """Best wall time of fn(arg) over N runs; returns (seconds, N)."""
    perf = time.perf_counter
    gc.collect()
    was_enabled = gc.isenabled()
    if not keep_gc:
        gc.disable()
    try:
        t0 = perf()
        result = fn(arg)
        best = perf() - t0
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


# --------------------------------------------------------------------------
# Peer encodings of the tree


def toml_dumps(tree: dict) -> str:
    """TOML for the benchmark trees: nested objects become [tables], lists of
    records become [[arrays of tables]], lists of scalars inline arrays."""
    lines: list[str] = []

    def value(v: Any) -> str:
        if v is True:
            return "true"
        if v is False:
            return "false"
        if isinstance(v, (int, float)):
            return repr(v)
        if isinstance(v, str):
            # JSON string escapes are a subset of TOML basic-string escapes.
            return json.dumps(v, ensure_ascii=False)
        if isinstance(v, list):
            return "[" + ", ".join(value(x) for x in v) + "]"
        raise TypeError(f"no TOML form for {type(v).__name__}")

    def is_records(v: Any) -> bool:
        return isinstance(v, list) and bool(v) and all(isinstance(x, dict) for x in v)

    def table(path: list[str], d: dict) -> None:
        for k, v in d.items():
            if not isinstance(v, dict) and not is_records(v):
                lines.append(f"{k} = {value(v)}")
        for k, v in d.items():
            if isinstance(v, dict):
                lines.append("")
                lines.append(f"[{'.'.join(path + [k])}]")
                table(path + [k], v)
            elif is_records(v):
                for item in v:
                    lines.append("")
                    lines.append(f"[[{'.'.join(path + [k])}]]")
                    table(path + [k], item)

    table([], tree)
    return "\n".join(lines) + "\n"


@dataclass
class Peer:
    name: str
    describe: str
    encode: Callable[[data.Dataset], Any] | None  # None: not installed
    run: Callable[[Any], Any] | None
    check: Callable[[Any, data.Dataset], bool] = field(default=lambda out, ds: out == ds.tree)
    missing: str = ""


def _json_text(ds: data.Dataset) -> str:
    return json.dumps(ds.tree, ensure_ascii=False)


def parse_peers() -> list[Peer]:
    peers = [
        Peer("json", "json.loads", _json_text, json.loads),
        Peer("orjson", "orjson.loads", _json_text, orjson.loads if orjson else None, missing="orjson"),
        Peer(
            "yaml",
            "yaml.load(CSafeLoader)",
            lambda ds: yaml.dump(ds.tree, Dumper=_YAML_DUMPER, sort_keys=False, allow_unicode=True),
            (lambda text: yaml.load(text, Loader=_YAML_LOADER)) if _YAML_LOADER else None,
            missing="pyyaml with libyaml (yaml.CSafeLoader)",
        ),
        Peer("toml", "tomllib.loads", lambda ds: toml_dumps(ds.tree), tomllib.loads),
        Peer("marshal", "marshal.loads", lambda ds: marshal.dumps(ds.tree), marshal.loads),
        Peer("pickle", "pickle.loads", lambda ds: pickle.dumps(ds.tree, protocol=5), pickle.loads),
        Peer(
            "msgpack",
            "msgpack.unpackb",
            lambda ds: msgpack.packb(ds.tree),
            msgpack.unpackb if msgpack else None,
            missing="msgpack",
        ),
        Peer(
            "zlib",
            "zlib.decompress(KIRV text)",
            lambda ds: zlib.compress(ds.kirv.encode(), 6),
            zlib.decompress,
            check=lambda out, ds: out == ds.kirv.encode(),
        ),
    ]
    for p in peers:
        if p.run is None:
            p.encode = None
    return peers


def _py_canonical(tree: Any) -> str:
    return json.dumps(tree, **CANON)


def to_json_peers() -> list[Peer]:
    def same_json(out: Any, ds: data.Dataset) -> bool:
        if isinstance(out, bytes):
            out = out.decode()
        return json.loads(out) == ds.tree

    peers = [
        Peer(
            "json>json",
            "json.dumps(json.loads(json_text))",
            _json_text,
            lambda text: json.dumps(json.loads(text), **CANON),
            check=same_json,
        ),
        Peer(
            "kirv>json",
            "json.dumps(kirv_native.parse(text))",
            lambda ds: ds.kirv,
            lambda text: json.dumps(kirv_native.parse(text), **CANON),
            check=same_json,
        ),
        Peer(
            "kirv>orjson",
            "orjson.dumps(kirv_native.parse(text))",
            lambda ds: ds.kirv,
            (lambda text: orjson.dumps(kirv_native.parse(text), option=orjson.OPT_SORT_KEYS)) if orjson else None,
            check=same_json,
            missing="orjson",
        ),
    ]
    for p in peers:
        if p.run is None:
            p.encode = None
    return peers


# --------------------------------------------------------------------------
# Running and printing


def measure_row(ds: data.Dataset, ours: Callable[[str], Any], ours_check: Callable[[Any], bool],
                peers: list[Peer], timing: Timing, keep_gc: bool) -> dict:
    out = ours(ds.kirv)
    assert ours_check(out), f"{ds.kind}/{ds.size_label}: our result differs from the tree"
    del out
    t_ours, n_ours = best_of(ours, ds.kirv, timing, keep_gc)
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
            "input_bytes": len(payload.encode()) if isinstance(payload, str) else len(payload),
            "seconds": t,
            "repeats": n,
            "ratio": t_ours / t,
        }
    return row


def _fmt_table(title: str, note: str, rows: list[dict], peer_names: list[str]) -> str:
    head = ["dataset", "size", "bytes", "ours ms", "MB/s"] + peer_names
    body = []
    for r in rows:
        cells = [r["kind"], r["size"], f"{r['bytes']:,}", f"{r['ours_s'] * 1e3:.2f}", f"{r['mb_per_s']:.1f}"]
        for name in peer_names:
            p = r["peers"].get(name)
            cells.append("-" if p is None else f"{p['ratio']:.2f}")
        body.append(cells)
    widths = [max(len(str(c)) for c in col) for col in zip(head, *body)]
    left = {0, 1}

    def line(cells: list[str]) -> str:
        return "  ".join(c.ljust(w) if i in left else c.rjust(w) for i, (c, w) in enumerate(zip(cells, widths)))

    out = [title, note, line(head), line(["-" * w for w in widths])]
    out += [line(c) for c in body]
    return "\n".join(out)


def main(argv: list[str] | None = None) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--quick", action="store_true", help="smaller documents and fewer repeats (under a minute)")
    ap.add_argument("--json", metavar="PATH", help="also write all figures to PATH as JSON")
    ap.add_argument("--kinds", default=",".join(data.KINDS), help="comma-separated: " + ",".join(data.KINDS))
    ap.add_argument("--sizes", default=None, help="comma-separated size labels (default: all for the mode)")
    ap.add_argument("--gc", action="store_true", help="keep the garbage collector on while timing")
    ap.add_argument("--only-kirvl", action="store_true", help="only the KIRVL line-record section")
    ap.add_argument("--no-kirvl", action="store_true", help="skip the KIRVL line-record section")
    args = ap.parse_args(argv)
    if args.only_kirvl:
        import kirvl_records  # imports this module for the timing helpers

        kirvl_records.run(args.quick, args.gc)
        return 0

    sizes = SIZES_QUICK if args.quick else SIZES_FULL
    timing = TIMING_QUICK if args.quick else TIMING_FULL
    kinds = [k for k in args.kinds.split(",") if k]
    for k in kinds:
        if k not in data.KINDS:
            ap.error(f"unknown kind {k!r}")
    if args.sizes:
        wanted = [s for s in args.sizes.split(",") if s]
        for s in wanted:
            if s not in sizes:
                ap.error(f"unknown size {s!r} (have: {', '.join(sizes)})")
        sizes = {s: sizes[s] for s in wanted}

    started = time.perf_counter()
    p_peers = parse_peers()
    j_peers = to_json_peers()
    parse_to_json = getattr(kirv_native, "parse_to_json", None)

    print(f"kirv_native bench: python {platform.python_version()} on {platform.machine()}, "
          f"{os.cpu_count()} cpus, mode {'quick' if args.quick else 'full'}, "
          f"gc {'on' if args.gc else 'off'} while timing")
    for p in p_peers + j_peers:
        if p.encode is None:
            print(f"  note: {p.name} skipped ({p.missing} not installed)")
    if parse_to_json is None:
        print("  note: kirv_native.parse_to_json not available in this build; the to-JSON table is skipped")

    parse_rows: list[dict] = []
    json_rows: list[dict] = []
    for size_label, target in sizes.items():
        for kind in kinds:
            ds = data.build(kind, size_label, target)
            print(f"  measuring {kind}/{size_label} ({ds.nbytes:,} bytes)", flush=True)
            parse_rows.append(measure_row(ds, kirv_native.parse, lambda out: out == ds.tree,
                                          p_peers, timing, args.gc))
            if parse_to_json is not None:
                row = measure_row(ds, parse_to_json, lambda out: json.loads(out) == ds.tree,
                                  j_peers, timing, args.gc)
                row["identical_to_python"] = parse_to_json(ds.kirv) == _py_canonical(ds.tree)
                json_rows.append(row)
            del ds

    print()
    print(_fmt_table("parse: kirv_native.parse(text) -> dict",
                     "ratios are ours/theirs on the same data (<1: kirv_native is faster)",
                     parse_rows, [p.name for p in p_peers]))
    if json_rows:
        print()
        print(_fmt_table("to JSON text: kirv_native.parse_to_json(text) -> str",
                         "ratios are ours/theirs (<1: kirv_native is faster)",
                         json_rows, [p.name for p in j_peers]))
        same = [f"{r['kind']}/{r['size']}" for r in json_rows if r["identical_to_python"]]
        print(f"byte-identical to json.dumps(tree, sort_keys=True, separators=(',', ':'), ensure_ascii=False): "
              f"{len(same)}/{len(json_rows)}")
    print()
    print("peers, parse: " + "; ".join(f"{p.name} = {p.describe}" for p in p_peers))
    if json_rows:
        print("peers, to JSON: " + "; ".join(f"{p.name} = {p.describe}" for p in j_peers))
    kirvl_rows = None
    if not args.no_kirvl:
        import kirvl_records

        print()
        kirvl_rows = kirvl_records.run(args.quick, args.gc)
    wall = time.perf_counter() - started
    print(f"wall time {wall:.1f} s")

    if args.json:
        doc = {
            "python": sys.version,
            "platform": platform.platform(),
            "cpus": os.cpu_count(),
            "mode": "quick" if args.quick else "full",
            "gc_while_timing": args.gc,
            "timing": vars(timing),
            "sizes": sizes,
            "versions": {
                "orjson": getattr(orjson, "__version__", None),
                "yaml": getattr(yaml, "__version__", None),
                "msgpack": ".".join(map(str, msgpack.version)) if msgpack else None,
            },
            "parse_peers": {p.name: p.describe for p in p_peers},
            "to_json_peers": {p.name: p.describe for p in j_peers},
            "parse": parse_rows,
            "to_json": json_rows if parse_to_json is not None else None,
            "kirvl_records": kirvl_rows,
            "wall_seconds": wall,
        }
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(doc, f, indent=2)
            f.write("\n")
        print(f"figures written to {args.json}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
