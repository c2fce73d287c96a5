"""Benchmark kirv_native against the parsers a user would pick instead.

Usage:
    .venv/bin/python bench/run.py [--quick] [--json out.json]
                                  [--kinds config,records] [--sizes small,large] [--gc]
    make bench BENCH_ARGS=--quick
    make bench BENCH_ARGS="--kinds active"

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
                  plug-in provides), over N: a fresh instance, the input, the
                  call and reading its output
Nothing of the plug-in system is cached between resolutions, so every
parse_active pays one load.

Times are the best of N runs with time.perf_counter; N adapts to the size of
the work (a time budget per measurement, bounded below and above). The result
of each call is released outside the timed region. The garbage collector is
off while timing (as timeit does) unless --gc is given.

Ratios are ours / theirs: below 1 means kirv_native is faster. MB/s is the KIRV
text size (UTF-8 bytes, 10^6 bytes per MB) over our time.
"""

from __future__ import annotations

import argparse
import contextlib
import gc
import importlib.metadata
import json
import marshal
import os
import pickle
import platform
import re
import sys
import time
import tomllib
import zlib
from dataclasses import dataclass, field, replace
from typing import Any, Callable

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import active_data  # noqa: E402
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
try:
    from omegaconf import OmegaConf
except ImportError:
    OmegaConf = None
try:
    import pyhocon
except ImportError:
    pyhocon = None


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
    slow: bool = False  # timed at least once rather than min_repeats times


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
# Active documents: resolving references against configuration libraries

ACTIVE = "active"
PLUGINS = "plugins"
KINDS = (*data.KINDS, ACTIVE, PLUGINS)

# A few keys shown side by side for every resolver (in the smallest size).
SPOT_PATHS = tuple(f"section_00001.{k}" for k in (
    "port", "region", "db_port", "upstream", "url", "total", "threads", "pool",
    "worker.timeout", "worker.stage", "worker.max_jobs", "worker.dsn"))

_CALC_EXPR = re.compile(r"[0-9 +\-*%()]+\Z")


def _calc(expr: str) -> int:
    """The `calc` resolver of the OmegaConf peer: integer arithmetic with
    + - * % and parentheses, the only forms the active data set writes."""
    if not _CALC_EXPR.match(expr):
        raise ValueError(f"not an arithmetic expression: {expr!r}")
    return eval(expr, {"__builtins__": {}})  # the text is checked above


# This module is imported a second time, as `run`, by kirvl_records.py.
if OmegaConf is not None and not OmegaConf.has_resolver("calc"):
    # OmegaConf 2.4 names it register_resolver; 2.3 has register_new_resolver.
    (getattr(OmegaConf, "register_resolver", None) or OmegaConf.register_new_resolver)("calc", _calc)


def _differences(out: Any, want: Any, path: str = ""):
    """Dotted paths where `out` and `want` differ, with both values."""
    if isinstance(out, dict) and isinstance(want, dict):
        for k in list(want) + [k for k in out if k not in want]:
            yield from _differences(out.get(k, "<missing>"), want.get(k, "<missing>"), f"{path}.{k}" if path else k)
    elif out != want or type(out) is not type(want):
        yield f"{path}: {out!r}, expected {want!r}"


def _matches(name: str, select: Callable[[active_data.ActiveDataset], Any]) -> Callable[[Any, Any], bool]:
    """A Peer check against select(ds) that names the first differing keys when it fails."""
    def check(out: Any, ds: active_data.ActiveDataset) -> bool:
        want = select(ds)
        if out != want:
            first = [d for _, d in zip(range(5), _differences(out, want))]
            raise AssertionError(f"active/{ds.size_label}: {name} differs from the expected tree: "
                                 + "; ".join(first))
        return True
    return check


def active_peers() -> list[Peer]:
    parse_active = getattr(kirv_native, "parse_active", None)

    def resolved(name: str) -> Callable[[Any, Any], bool]:
        return _matches(name, lambda ds: ds.expected)

    peers = [
        Peer("parse_active", "kirv_native.parse_active(text, env=...)", lambda ds: ds.kirv,
             (lambda text: parse_active(text, env=active_data.ENV)) if parse_active else None,
             check=resolved("parse_active")),
        Peer("parse", "kirv_native.parse(text), markers unresolved", lambda ds: ds.kirv, kirv_native.parse,
             check=_matches("parse", lambda ds: ds.written)),
        Peer("omegaconf", "OmegaConf.to_container(OmegaConf.create(tree), resolve=True)", lambda ds: ds.omegaconf,
             (lambda tree: OmegaConf.to_container(OmegaConf.create(tree), resolve=True)) if OmegaConf else None,
             check=resolved("omegaconf"), missing="omegaconf", slow=True),
        Peer("pyhocon", "pyhocon.ConfigFactory.parse_string(text) (a resolved dict subclass)", lambda ds: ds.hocon,
             pyhocon.ConfigFactory.parse_string if pyhocon else None, check=resolved("pyhocon"), missing="pyhocon",
             slow=True),
    ]
    for p in peers:
        if p.run is None:
            p.encode = None
    return peers


@contextlib.contextmanager
def _environment(values: dict[str, str], unset: tuple[str, ...]):
    """The process environment with `values` set and `unset` removed (the
    peers read os.environ; ours gets the same values as its env mapping)."""
    saved = {k: os.environ.get(k) for k in (*values, *unset)}
    os.environ.update(values)
    for k in unset:
        os.environ.pop(k, None)
    try:
        yield
    finally:
        for k, v in saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v


def _dist_version(name: str) -> str | None:
    try:
        return importlib.metadata.version(name)
    except importlib.metadata.PackageNotFoundError:
        return None


def _lookup(tree: Any, path: str) -> Any:
    for piece in path.split("."):
        if not isinstance(tree, dict) or piece not in tree:
            return "<missing>"
        tree = tree[piece]
    return tree


def measure_active(ds: active_data.ActiveDataset, peers: list[Peer], timing: Timing,
                   keep_gc: bool) -> tuple[dict, dict[str, list]]:
    """Times every available resolver on the same configuration; each result
    is checked once (untimed) against the expected tree. Returns the row and
    the values each resolver gave at SPOT_PATHS."""
    row: dict = {"kind": ACTIVE, "size": ds.size_label, "bytes": ds.nbytes, "peers": {}}
    spots: dict[str, list] = {}
    for p in peers:
        if p.encode is None:
            row["peers"][p.name] = None
            continue
        payload = p.encode(ds)

        def check(out: Any, p: Peer = p) -> None:
            p.check(out, ds)
            spots[p.name] = [_lookup(out, path) for path in SPOT_PATHS]

        t, n = best_of(p.run, payload, replace(timing, min_repeats=1) if p.slow else timing, keep_gc, check)
        row["peers"][p.name] = {
            "input_bytes": len(payload.encode()) if isinstance(payload, str) else None,
            "seconds": t,
            "repeats": n,
        }
    ours = row["peers"].get("parse_active")
    for name, p in row["peers"].items():
        if p is not None and name != "parse_active":
            p["ratio"] = ours["seconds"] / p["seconds"] if ours else None
    return row, spots


def _fmt_active(rows: list[dict]) -> str:
    head = ["dataset", "size", "bytes", "active ms", "parse ms", "active/parse",
            "omegaconf ms", "ours/omegaconf", "pyhocon ms", "ours/pyhocon"]
    body = []
    for r in rows:
        cells = [r["kind"], r["size"], f"{r['bytes']:,}"]
        for name in ("parse_active", "parse", "omegaconf", "pyhocon"):
            p = r["peers"].get(name)
            cells.append("-" if p is None else f"{p['seconds'] * 1e3:.2f}")
            if name != "parse_active":
                cells.append("-" if p is None or p["ratio"] is None else f"{p['ratio']:.3g}")
        body.append(cells)
    return _fmt_grid("active: kirv_native.parse_active(text, env=...) -> resolved dict",
                     "ratios are parse_active/theirs on the same configuration (<1: parse_active is faster)",
                     head, body)


def _fmt_spots(ds: active_data.ActiveDataset, spots: dict[str, list]) -> str:
    """The written text and expected value of each SPOT_PATHS key, and what
    each resolver gave ("same" when it equals the expected value)."""
    names = [n for n in spots if n != "parse"]
    body = []
    for i, path in enumerate(SPOT_PATHS):
        want = _lookup(ds.expected, path)
        cells = [path.split(".", 1)[1], str(_lookup(ds.written, path)), repr(want)]
        for n in names:
            got = spots[n][i]
            cells.append("same" if got == want and type(got) is type(want) else repr(got))
        body.append(cells)
    return _fmt_grid(f"active spot check ({ds.size_label}, section_00001)", "'same': equal to the expected value",
                     ["key", "written", "expected"] + names, body, left=3)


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
    return _fmt_grid(title, note, head, body)


def _fmt_grid(title: str, note: str, head: list[str], body: list[list[str]], left: int = 2) -> str:
    """Title, note and an aligned table; the first `left` columns are left-aligned."""
    widths = [max(len(str(c)) for c in col) for col in zip(head, *body)]

    def line(cells: list[str]) -> str:
        return "  ".join(c.ljust(w) if i < left else c.rjust(w) for i, (c, w) in enumerate(zip(cells, widths)))

    out = [title, note, line(head), line(["-" * w for w in widths])]
    out += [line(c) for c in body]
    return "\n".join(out)


def measure_binary_row(ds: data.Dataset, timing: Timing, keep_gc: bool) -> dict:
    """compile against zlib-9 of the same text; decompile against parse of the text."""
    raw = ds.kirv.encode()
    compiled = kirv_native.compile(ds.kirv)
    # Objects inside lists keep no key order, so the texts are compared as parsed.
    serialized = kirv_native.stringify(kirv_native.parse(ds.kirv))
    assert kirv_native.parse(kirv_native.decompile(compiled)) == kirv_native.parse(serialized), \
        f"{ds.kind}/{ds.size_label}: decompile differs from the serialized tree"
    t_compile, _ = best_of(kirv_native.compile, ds.kirv, timing, keep_gc)
    t_zlib, _ = best_of(lambda b: zlib.compress(b, 9), raw, timing, keep_gc)
    t_decompile, _ = best_of(kirv_native.decompile, compiled, timing, keep_gc)
    t_parse, _ = best_of(kirv_native.parse, ds.kirv, timing, keep_gc)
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


PLUGIN_APPLICATIONS = 200


def _plugin_documents(n: int) -> dict[str, str]:
    use = "!active\n!use @bench/upper\n"
    return {
        "base": "!active\nx 1\n",
        "load": use + "x 1\n",
        "apply": use + "".join(f"k{i}:upper hi\n" for i in range(n)),
        "other": use + "".join(f"k{i}:other hi\n" for i in range(n)),
    }


def measure_plugins(timing: Timing, keep_gc: bool) -> dict | None:
    """Microseconds per module load and per marker application; None when
    wat2wasm is missing."""
    import shutil
    import subprocess
    import tempfile

    wat = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "plugins", "upper.wat")
    if shutil.which("wat2wasm") is None:
        return None
    with tempfile.TemporaryDirectory() as base:
        package = os.path.join(base, "kirv_packages", "@bench", "upper")
        os.makedirs(os.path.join(package, "src"))
        with open(os.path.join(package, "kirv-pkg.kirv"), "w") as f:
            f.write("type markers\n")
        module = os.path.join(package, "src", "main.wasm")
        subprocess.run(["wat2wasm", wat, "-o", module], check=True)
        docs = _plugin_documents(PLUGIN_APPLICATIONS)
        resolved = kirv_native.parse_active(docs["apply"], env={}, base_path=base)
        assert resolved["k0"] == "HI", resolved["k0"]
        t = {name: best_of(lambda text: kirv_native.parse_active(text, env={}, base_path=base), text,
                           timing, keep_gc)[0]
             for name, text in docs.items()}
        return {
            "module_bytes": os.path.getsize(module),
            "applications": PLUGIN_APPLICATIONS,
            "load_us": (t["load"] - t["base"]) * 1e6,
            "application_us": (t["apply"] - t["other"]) / PLUGIN_APPLICATIONS * 1e6,
            "resolve_with_applications_ms": t["apply"] * 1e3,
        }


def _fmt_plugins(row: dict | None) -> str:
    if row is None:
        return "plug-ins: skipped (wat2wasm not found)"
    return "\n".join([
        f"plug-ins: examples/plugins/upper.wat ({row['module_bytes']:,} bytes) through parse_active",
        f"  load (validate, compile, instantiate, kirv_markers)   {row['load_us']:9.1f} us",
        f"  one application (fresh instance, kirv_alloc, kirv_apply) {row['application_us']:7.1f} us",
        f"  document with {row['applications']} applications        {row['resolve_with_applications_ms']:9.2f} ms",
    ])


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
    widths = [max(len(str(c)) for c in col) for col in zip(head, *body)]

    def line(cells: list[str]) -> str:
        return "  ".join(c.ljust(w) if i < 2 else c.rjust(w) for i, (c, w) in enumerate(zip(cells, widths)))

    out = ["binary form: kirv_native.compile(text) / decompile(kirvb)",
           "ratios are ours/theirs (<1: kirv_native is faster or smaller)",
           line(head), line(["-" * w for w in widths])]
    return "\n".join(out + [line(c) for c in body])
# --------------------------------------------------------------------------
# Formatter and diff (table 3)

TOOL_KINDS = ("config",)


def _changed_tree(tree: dict) -> dict:
    changed = dict(tree)
    keys = list(changed)
    for key in keys[::10]:
        changed[key] = {"replaced": True}
    del changed[keys[-1]]
    changed["added_key"] = 1
    return changed


def _py_diff_json(pair: tuple[str, str]) -> str:
    a, b = (kirv_native.parse(text) for text in pair)
    result = {
        "added": {k: v for k, v in b.items() if k not in a},
        "removed": {k: v for k, v in a.items() if k not in b},
        "changed": {k: {"from": v, "to": b[k]} for k, v in a.items() if k in b and b[k] != v},
        "unchanged": sorted(k for k, v in a.items() if k in b and b[k] == v),
    }
    return json.dumps(result, **CANON)


def measure_tools(ds: data.Dataset, timing: Timing, keep_gc: bool) -> list[dict]:
    """One row for format and one for diff_json, each with its peers."""
    pair = (ds.kirv, data.to_kirv(_changed_tree(ds.tree)))
    assert kirv_native.parse(kirv_native.format(ds.kirv)) == ds.tree
    assert json.loads(kirv_native.diff_json(*pair)) == json.loads(_py_diff_json(pair))
    json_text = _json_text(ds)
    cases = [
        ("format", kirv_native.format, ds.kirv, [
            ("parse", kirv_native.parse, ds.kirv),
            ("json indent", lambda t: json.dumps(json.loads(t), sort_keys=True, indent=2), json_text),
        ]),
        ("diff_json", lambda p: kirv_native.diff_json(*p), pair, [
            ("parse+py diff", _py_diff_json, pair),
        ]),
    ]
    rows = []
    for name, ours, arg, peers in cases:
        t_ours, n_ours = best_of(ours, arg, timing, keep_gc)
        row = {"kind": f"{ds.kind}:{name}", "size": ds.size_label, "bytes": ds.nbytes, "ours_s": t_ours,
               "ours_repeats": n_ours, "mb_per_s": ds.nbytes / t_ours / 1e6, "peers": {}}
        for peer_name, run, payload in peers:
            t, n = best_of(run, payload, timing, keep_gc)
            row["peers"][peer_name] = {"seconds": t, "repeats": n, "ratio": t_ours / t}
        rows.append(row)
    return rows


def print_tools(rows: list[dict]) -> None:
    print()
    print(_fmt_table("tools: kirv_native.format(text) and kirv_native.diff_json(text, changed)",
                     "ratios are ours/theirs (format/parse is the formatter's cost against reading)",
                     rows, ["parse", "json indent", "parse+py diff"]))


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
        import kirvl_records  # imports this module for the timing helpers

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
    p_peers = parse_peers()
    j_peers = to_json_peers()
    parse_to_json = getattr(kirv_native, "parse_to_json", None)
    a_peers = active_peers()

    print(f"kirv_native bench: python {platform.python_version()} on {platform.machine()}, "
          f"{os.cpu_count()} cpus, mode {'quick' if args.quick else 'full'}, "
          f"gc {'on' if args.gc else 'off'} while timing")
    for p in p_peers + j_peers:
        if p.encode is None:
            print(f"  note: {p.name} skipped ({p.missing} not installed)")
    if parse_to_json is None:
        print("  note: kirv_native.parse_to_json not available in this build; the to-JSON table is skipped")
    if ACTIVE in kinds:
        for p in a_peers[2:]:
            if p.encode is None:
                print(f"  note: {p.name} skipped ({p.missing} not installed)")
        if a_peers[0].encode is None:
            print("  note: kirv_native.parse_active not available in this build; "
                  "the active table shows parse and the peers only")

    parse_rows: list[dict] = []
    json_rows: list[dict] = []
    active_rows: list[dict] = []
    spot_table = ""
    binary_rows: list[dict] = []
    has_binary = hasattr(kirv_native, "compile")
    tool_rows: list[dict] = []
    plugin_row = measure_plugins(timing, args.gc) if PLUGINS in kinds else None
    for size_label, target in sizes.items():
        for kind in kinds:
            if kind == PLUGINS:
                continue
            if kind == ACTIVE:
                ds = active_data.build(size_label, target)
                print(f"  measuring {kind}/{size_label} ({ds.nbytes:,} bytes)", flush=True)
                with _environment(active_data.ENV, active_data.UNSET):
                    row, spots = measure_active(ds, a_peers, timing, args.gc)
                active_rows.append(row)
                spot_table = spot_table or _fmt_spots(ds, spots)
                del ds
                continue
            ds = data.build(kind, size_label, target)
            print(f"  measuring {kind}/{size_label} ({ds.nbytes:,} bytes)", flush=True)
            parse_rows.append(measure_row(ds, kirv_native.parse, lambda out: out == ds.tree,
                                          p_peers, timing, args.gc))
            if parse_to_json is not None:
                row = measure_row(ds, parse_to_json, lambda out: json.loads(out) == ds.tree,
                                  j_peers, timing, args.gc)
                row["identical_to_python"] = parse_to_json(ds.kirv) == _py_canonical(ds.tree)
                json_rows.append(row)
            if has_binary:
                binary_rows.append(measure_binary_row(ds, timing, args.gc))
            if kind in TOOL_KINDS:
                tool_rows.extend(measure_tools(ds, timing, args.gc))
            del ds

    if parse_rows:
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
    if active_rows:
        print()
        print(_fmt_active(active_rows))
        print()
        print(spot_table)
    if binary_rows:
        print()
        print(_fmt_binary_table(binary_rows))
    if tool_rows:
        print_tools(tool_rows)
    if PLUGINS in kinds:
        print()
        print(_fmt_plugins(plugin_row))
    print()
    if parse_rows:
        print("peers, parse: " + "; ".join(f"{p.name} = {p.describe}" for p in p_peers))
    if json_rows:
        print("peers, to JSON: " + "; ".join(f"{p.name} = {p.describe}" for p in j_peers))
    if active_rows:
        print("peers, active: " + "; ".join(f"{p.name} = {p.describe}" for p in a_peers))
        print(f"  environment: {active_data.ENV} set, {', '.join(active_data.UNSET)} unset (defaults apply); "
              "calc keys: omegaconf evaluates them with a registered `calc` resolver, pyhocon reads them as "
              "precomputed literals (HOCON has no arithmetic); omegaconf and pyhocon are timed once per size "
              "when a run exceeds the time budget")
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
                "omegaconf": _dist_version("omegaconf"),
                "pyhocon": _dist_version("pyhocon"),
            },
            "parse_peers": {p.name: p.describe for p in p_peers},
            "to_json_peers": {p.name: p.describe for p in j_peers},
            "parse": parse_rows,
            "to_json": json_rows if parse_to_json is not None else None,
            "active_peers": {p.name: p.describe for p in a_peers},
            "active": active_rows,
            "binary": binary_rows if has_binary else None,
            "tools": tool_rows,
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
