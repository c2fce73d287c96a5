"""Benchmark kirv_native against the parsers a user would pick instead.

Usage:
    .venv/bin/python bench/run.py [--quick] [--json out.json]
                                  [--kinds config,records] [--sizes small,large] [--gc]
    make bench BENCH_ARGS=--quick
    make bench BENCH_ARGS="--kinds active"

Every peer reads the same tree: the document is generated once (bench/data.py),
written as KIRV, JSON, YAML, TOML, marshal, pickle and msgpack outside the timed
part, and each peer's result is checked once against the tree before timing.
The `botocore` data set is not generated: it is the JSON service models that
botocore ships, written as KIRV once (bench/real_world.py).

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

Writers table: kirv_native.stringify(tree) against json.dumps(tree) and
orjson.dumps(tree), and kirv_native.from_json(json_text) against
    loads+stringify  kirv_native.stringify(json.loads(json_text))
    json>json        json.dumps(json.loads(json_text))
(bench/suite_write.py; loss warnings are issued but not printed).

Table 3 (active, `--kinds active`): one configuration with environment keys
with defaults, references, {placeholders} and calc keys (bench/active_data.py),
resolved by
    parse_active  kirv_native.parse_active(kirv_text, env=ENV)   (ours)
    parse         kirv_native.parse(kirv_text), the same text with markers unresolved
    omegaconf     OmegaConf.to_container(OmegaConf.create(tree), resolve=True) on a
                  dict with ${...} interpolations, ${oc.env:...} and a `calc` resolver
    pyhocon       pyhocon.ConfigFactory.parse_string(hocon_text) with ${...} and
                  ${?VAR}; its calc keys are precomputed literals (no arithmetic in HOCON)
The peers read the same variables from os.environ, set only while they run.
Every result is checked once against the expected resolved tree, and a few
keys are shown side by side. The peers take seconds per megabyte, so each is
run once per size when that run alone exceeds the time budget. Without
parse_active in the module, the table shows parse and the peers only.
Table 4 (binary form): kirv_native.compile(kirv_text) and kirv_native.decompile(kirvb)
    compile / zlib9     time of compile against zlib.compress(kirv_text, 9)
    decompile / parse   time of decompile against kirv_native.parse(kirv_text)
    sizes               .kirvb bytes against zlib-9 of the KIRV text and against
                        zlib-9 of msgpack.packb(tree)
The table is skipped when the module has no compile.
Table 5 (tools, config data set only): kirv_native.format(kirv_text) and
kirv_native.diff_json(kirv_text, changed_text) against
    parse         kirv_native.parse of the same text (format should stay within 2x)
    json indent   json.dumps(json.loads(json_text), sort_keys=True, indent=2)
    parse+py diff kirv_native.parse of both texts, a top-level diff in Python, then
                  json.dumps(CANON) of it
where changed_text is the document with a tenth of its top-level keys changed,
one removed and one added.
Table 6 (KIRVL line records): see bench/kirvl_records.py; --only-kirvl runs it
alone, --no-kirvl skips it. Peak memory of file streaming: bench/kirvl_stream_rss.py.
Resource limits (`--limits`, alone): the worst input each decoder accepts,
each in a fresh process, with its CPU time and peak memory; see bench/limits.py.

Table 5 (plug-ins, `--kinds plugins`, needs wat2wasm): the example plug-in
examples/plugins/upper.wat in a package, resolved by parse_active
    load          a document that only !uses the package, less the same
                  document without the !use line: reading, validating and
                  compiling the module and running it once for its markers
    application   N keys `kI:upper hi` less N keys `kI:other hi` (a marker no
                  plug-in provides), over N: an instance in its state right
                  after instantiation (kept and restored, or new), the input,
                  the call and reading its output
Nothing of the plug-in system is cached between resolutions, so every
parse_active pays one load.

Times are the best of N runs with time.perf_counter; N adapts to the size of
the work (a time budget per measurement, bounded below and above). The result
of each call is released outside the timed region. The garbage collector is
off while timing (as timeit does) unless --gc is given.

Ratios are ours / theirs: below 1 means kirv_native is faster. MB/s is the KIRV
text size (UTF-8 bytes, 10^6 bytes per MB) over our time.

This file chooses the suites and prints them in order; the measuring they
share is in bench/harness.py, each table's suite in bench/suite_*.py.
"""


from __future__ import annotations

import argparse
import json
import os
import platform
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

try:
    import kirv_native  # noqa: F401 - every suite reads through it
except ImportError:  # pragma: no cover - reported below
    sys.exit("bench: kirv_native is not importable; run `make build` first (or use `make bench`)")

import data  # noqa: E402
import harness  # noqa: E402
import real_world  # noqa: E402
import suite_active  # noqa: E402
import suite_binary  # noqa: E402
import suite_parse  # noqa: E402
import suite_plugins  # noqa: E402
import suite_to_json  # noqa: E402
import suite_tools  # noqa: E402
import suite_write  # noqa: E402
from harness import TIMING_FULL, TIMING_QUICK  # noqa: E402

SIZES_FULL = {"small": 100_000, "medium": 1_000_000, "large": 4_000_000}
SIZES_QUICK = {"small": 100_000, "large": 1_000_000}

ACTIVE = suite_active.KIND
PLUGINS = suite_plugins.KIND
REAL_WORLD = real_world.KIND
KINDS = (*data.KINDS, REAL_WORLD, ACTIVE, PLUGINS)


def main(argv: list[str] | None = None) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--quick", action="store_true", help="smaller documents and fewer repeats (under a minute)")
    ap.add_argument("--json", metavar="PATH", help="also write all figures to PATH as JSON")
    ap.add_argument("--kinds", default=",".join(KINDS), help="comma-separated: " + ",".join(KINDS))
    ap.add_argument("--sizes", default=None, help="comma-separated size labels (default: all for the mode)")
    ap.add_argument("--gc", action="store_true", help="keep the garbage collector on while timing")
    ap.add_argument("--only-kirvl", action="store_true", help="only the KIRVL line-record section")
    ap.add_argument("--no-kirvl", action="store_true", help="skip the KIRVL line-record section")
    ap.add_argument("--kirvl-arrow", action="store_true", help="only KIRVL into Arrow tables (bench/kirvl_arrow.py)")
    ap.add_argument("--limits", action="store_true", help="only the cost of the worst inputs within the limits (bench/limits.py)")
    args = ap.parse_args(argv)
    if args.limits:
        import limits

        limits.run()
        return 0
    if args.kirvl_arrow:
        import kirvl_arrow

        kirvl_arrow.run(args.quick)
        return 0
    if args.only_kirvl:
        import kirvl_records

        kirvl_records.run(args.quick, args.gc)
        return 0

    sizes = SIZES_QUICK if args.quick else SIZES_FULL
    timing = TIMING_QUICK if args.quick else TIMING_FULL
    kinds = [k for k in args.kinds.split(",") if k]
    for k in kinds:
        if k not in KINDS:
            ap.error(f"unknown kind {k!r}")
    if args.sizes:
        wanted = [s for s in args.sizes.split(",") if s]
        for s in wanted:
            if s not in sizes:
                ap.error(f"unknown size {s!r} (have: {', '.join(sizes)})")
        sizes = {s: sizes[s] for s in wanted}

    started = time.perf_counter()
    parse = suite_parse.Suite()
    to_json = suite_to_json.Suite()
    write = suite_write.Suite()
    binary = suite_binary.Suite()
    tools = suite_tools.Suite()
    active = suite_active.Suite()
    per_dataset = (parse, to_json, write, binary, tools)

    print(f"kirv_native bench: python {platform.python_version()} on {platform.machine()}, "
          f"{os.cpu_count()} cpus, mode {'quick' if args.quick else 'full'}, "
          f"gc {'on' if args.gc else 'off'} while timing")
    for line in parse.notes() + to_json.notes() + (active.notes() if ACTIVE in kinds else []):
        print(line)

    plugin_row = suite_plugins.measure_plugins(timing, args.gc) if PLUGINS in kinds else None
    for size_label, target in sizes.items():
        for kind in kinds:
            if kind == PLUGINS:
                continue
            if kind == ACTIVE:
                active.measure(size_label, target, timing, args.gc)
                continue
            if kind == REAL_WORLD:
                if not real_world.available():
                    print(f"  skipping {kind}/{size_label}: needs {real_world.MISSING}", flush=True)
                    continue
                tree, text, refused = real_world.build(target)
                ds = data.Dataset(kind, size_label, tree, text)
                print(f"  measuring {kind}/{size_label} ({ds.nbytes:,} bytes, {len(tree)} service models, "
                      f"{refused} refused by strict from_json)", flush=True)
            else:
                ds = data.build(kind, size_label, target)
                print(f"  measuring {kind}/{size_label} ({ds.nbytes:,} bytes)", flush=True)
            for suite in per_dataset:
                suite.measure(ds, timing, args.gc)
            del ds

    for suite in (parse, to_json, write, active, binary, tools):
        if suite.rows:
            print()
            print(suite.report())
    if PLUGINS in kinds:
        print()
        print(suite_plugins.report(plugin_row))
    print()
    for suite in (parse, to_json, write, active):
        if suite.rows:
            print(suite.peers_line())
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
                "orjson": getattr(suite_parse.orjson, "__version__", None),
                "yaml": getattr(suite_parse.yaml, "__version__", None),
                "msgpack": ".".join(map(str, suite_parse.msgpack.version)) if suite_parse.msgpack else None,
                "omegaconf": harness.dist_version("omegaconf"),
                "pyhocon": harness.dist_version("pyhocon"),
            },
            "parse_peers": {p.name: p.describe for p in parse.peers},
            "to_json_peers": {p.name: p.describe for p in to_json.peers},
            "parse": parse.rows,
            "to_json": to_json.figures(),
            "write": write.figures(),
            "active_peers": {p.name: p.describe for p in active.peers},
            "active": active.rows,
            "binary": binary.figures(),
            "tools": tools.rows,
            "kirvl_records": kirvl_rows,
            "plugins": plugin_row,
            "wall_seconds": wall,
        }
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(doc, f, indent=2)
            f.write("\n")
        print(f"figures written to {args.json}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
