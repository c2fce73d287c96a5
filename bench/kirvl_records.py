"""KIRVL line records against NDJSON: the same flat records written both ways.

    .venv/bin/python bench/kirvl_records.py [--quick]
    make bench BENCH_ARGS=--only-kirvl

Table 1 (records): kirv_native.kirvl_parse(kirvl_text).records against, per
NDJSON line (splitting the text into lines is part of every peer's time):
    json      [json.loads(line) for line in ndjson.splitlines()]
    orjson    [orjson.loads(line) for line in ...]
    msgspec   [msgspec.json.Decoder().decode(line) for line in ...] (one decoder)

Table 2 (to NDJSON): kirv_native.kirvl_to_ndjson(kirvl_text) against
    json      json.loads + json.dumps(sort_keys, compact, ensure_ascii=False) per line

Table 3 (writing): kirv_native.kirvl_write(records, typed field specs) against
    json      "\n".join(json.dumps(r) for r in records)
    orjson    b"\n".join(orjson.dumps(r) for r in records)

Ratios are ours / theirs (<1: kirv_native is faster). MB/s is the KIRVL text
size over our time. Every peer's result is checked once against the records.
"""

from __future__ import annotations

import argparse
import json
import os
import random
import sys
from typing import Any, Callable

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import data  # noqa: E402
from harness import TIMING_FULL, TIMING_QUICK, Timing, best_of  # noqa: E402

import kirv_native  # noqa: E402

try:
    import orjson
except ImportError:
    orjson = None
try:
    import msgspec
except ImportError:
    msgspec = None

SIZES_FULL = {"1MB": 1_000_000, "50MB": 50_000_000}
SIZES_QUICK = {"1MB": 1_000_000, "10MB": 10_000_000}

# Typed columns: every value reads back exactly as generated.
FIELDS = ("!fields id(int); name(string); email(string); active(bool); age(int); score(float); city(string); "
          "balance(int); created(string); level(string)")
COLUMNS = ("id", "name", "email", "active", "age", "score", "city", "balance", "created", "level")
SEED = 7005


def record_line(record: dict) -> str:
    cells = []
    for name in COLUMNS:
        value = record[name]
        cells.append(("true" if value else "false") if isinstance(value, bool) else str(value))
    return "; ".join(cells)


def generate(target: int) -> tuple[list[dict], str, str]:
    """Records, their KIRVL text and their NDJSON text, grown until the KIRVL text reaches target bytes."""
    rng = random.Random(SEED)
    records: list[dict] = []
    kirvl_lines = ["!kirvl 1", FIELDS]
    size = sum(len(line) + 1 for line in kirvl_lines)
    while size < target:
        record = data._record(rng, len(records) + 1)
        records.append(record)
        line = record_line(record)
        kirvl_lines.append(line)
        size += len(line.encode()) + 1
    kirvl_text = "\n".join(kirvl_lines) + "\n"
    ndjson = "".join(json.dumps(r, separators=(",", ":"), ensure_ascii=False) + "\n" for r in records)
    return records, kirvl_text, ndjson


def per_line(loads: Callable[[str], Any]) -> Callable[[str], list]:
    return lambda text: [loads(line) for line in text.splitlines()]


def record_peers() -> dict[str, Callable[[str], list] | None]:
    return {
        "json": per_line(json.loads),
        "orjson": per_line(orjson.loads) if orjson else None,
        "msgspec": per_line(msgspec.json.Decoder().decode) if msgspec else None,
    }


def json_roundtrip(text: str) -> str:
    return "".join(json.dumps(json.loads(line), sort_keys=True, separators=(",", ":"), ensure_ascii=False) + "\n"
                   for line in text.splitlines())


def measure(sizes: dict[str, int], timing: Timing, keep_gc: bool) -> list[dict]:
    rows = []
    for label, target in sizes.items():
        records, kirvl_text, ndjson = generate(target)
        nbytes = len(kirvl_text.encode())
        print(f"  measuring kirvl records/{label} ({nbytes:,} bytes KIRVL, {len(ndjson.encode()):,} bytes NDJSON, "
              f"{len(records):,} records)", flush=True)

        def ours_records(text: str) -> list:
            return kirv_native.kirvl_parse(text).records

        assert ours_records(kirvl_text) == records, "kirvl_parse read different records"
        t_ours, _ = best_of(ours_records, kirvl_text, timing, keep_gc)
        row = {"size": label, "bytes": nbytes, "records": len(records), "parse_s": t_ours, "parse": {},
               "ndjson": {}}
        for name, run in record_peers().items():
            if run is None:
                row["parse"][name] = None
                continue
            assert run(ndjson) == records, f"{name} read different records"
            row["parse"][name] = t_ours / best_of(run, ndjson, timing, keep_gc)[0]

        assert kirv_native.kirvl_to_ndjson(kirvl_text) == json_roundtrip(ndjson), "NDJSON projections differ"
        t_project, _ = best_of(kirv_native.kirvl_to_ndjson, kirvl_text, timing, keep_gc)
        row["ndjson_s"] = t_project
        row["ndjson"]["json"] = t_project / best_of(json_roundtrip, ndjson, timing, keep_gc)[0]
        rows.append(row)
    return rows


def report(rows: list[dict]) -> str:
    out = ["kirvl records: kirvl_parse(text).records vs per-line NDJSON loads; "
           "kirvl_to_ndjson vs json.loads+json.dumps per line",
           "ratios are ours/theirs (<1: kirv_native is faster)",
           f"{'size':6} {'records':>9} {'parse ms':>9} {'MB/s':>7} {'json':>6} {'orjson':>7} {'msgspec':>8}"
           f" {'ndjson ms':>10} {'json':>6}"]

    def ratio(x: float | None) -> str:
        return "-" if x is None else f"{x:.2f}"

    for r in rows:
        out.append(f"{r['size']:6} {r['records']:>9,} {r['parse_s'] * 1e3:>9.1f} {r['bytes'] / r['parse_s'] / 1e6:>7.1f}"
                   f" {ratio(r['parse']['json']):>6} {ratio(r['parse']['orjson']):>7}"
                   f" {ratio(r['parse']['msgspec']):>8} {r['ndjson_s'] * 1e3:>10.1f} {ratio(r['ndjson']['json']):>6}")
    return "\n".join(out)


# Table 3 (writing): kirvl_write(records, typed specs) against the same
# records dumped as NDJSON by json.dumps and by orjson, one call per record.
WRITE_SPECS = [{"name": name, "type": hint} for name, hint in
               zip(COLUMNS, ("int", "string", "string", "bool", "int", "float", "string", "int", "string", "string"))]


def write_peers() -> dict[str, Callable[[list], str] | None]:
    return {
        "json": lambda rs: "\n".join(json.dumps(r) for r in rs),
        "orjson": (lambda rs: b"\n".join(orjson.dumps(r) for r in rs)) if orjson else None,
    }


def measure_write(sizes: dict[str, int], timing: Timing, keep_gc: bool) -> list[dict]:
    rows = []
    for label, target in sizes.items():
        records, _, _ = generate(target)
        print(f"  measuring kirvl_write/{label} ({len(records):,} records)", flush=True)

        def ours(rs: list) -> str:
            return kirv_native.kirvl_write(rs, WRITE_SPECS)

        written = ours(records)
        assert kirv_native.kirvl_parse(written).records == records, "kirvl_write did not read back"
        t_ours, _ = best_of(ours, records, timing, keep_gc)
        row = {"size": label, "records": len(records), "bytes": len(written.encode()), "write_s": t_ours, "peers": {}}
        for name, run in write_peers().items():
            row["peers"][name] = None if run is None else t_ours / best_of(run, records, timing, keep_gc)[0]
        rows.append(row)
    return rows


def report_write(rows: list[dict]) -> str:
    out = ["kirvl_write(records) vs json.dumps / orjson.dumps per record joined by line feeds",
           "ratios are ours/theirs (<1: kirv_native is faster)",
           f"{'size':6} {'records':>9} {'write ms':>9} {'MB/s':>7} {'json':>6} {'orjson':>7}"]
    for r in rows:
        peers = {k: "-" if v is None else f"{v:.2f}" for k, v in r["peers"].items()}
        out.append(f"{r['size']:6} {r['records']:>9,} {r['write_s'] * 1e3:>9.1f} {r['bytes'] / r['write_s'] / 1e6:>7.1f}"
                   f" {peers['json']:>6} {peers['orjson']:>7}")
    return "\n".join(out)


def run(quick: bool, keep_gc: bool) -> list[dict]:
    sizes = SIZES_QUICK if quick else SIZES_FULL
    timing = TIMING_QUICK if quick else TIMING_FULL
    rows = measure(sizes, timing, keep_gc)
    write_rows = measure_write(sizes, timing, keep_gc)
    print()
    print(report(rows))
    print()
    print(report_write(write_rows))
    return rows


if __name__ == "__main__":
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--gc", action="store_true", help="keep the garbage collector on while timing")
    args = ap.parse_args()
    run(args.quick, args.gc)
