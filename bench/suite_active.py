"""Table 3 (active, `--kinds active`): one configuration with environment
keys, references, {placeholders} and calc keys (bench/active_data.py),
resolved by parse_active and by OmegaConf and pyhocon (see run.py)."""

from __future__ import annotations

import contextlib
import os
import re
from dataclasses import replace
from typing import Any, Callable

import active_data
import harness
import kirv_native
from harness import Peer, Timing

try:
    from omegaconf import OmegaConf
except ImportError:
    OmegaConf = None
try:
    import pyhocon
except ImportError:
    pyhocon = None

KIND = "active"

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

    return harness.available([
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
    ])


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
    row: dict = {"kind": KIND, "size": ds.size_label, "bytes": ds.nbytes, "peers": {}}
    spots: dict[str, list] = {}
    for p in peers:
        if p.encode is None:
            row["peers"][p.name] = None
            continue
        payload = p.encode(ds)

        def check(out: Any, p: Peer = p) -> None:
            p.check(out, ds)
            spots[p.name] = [_lookup(out, path) for path in SPOT_PATHS]

        t, n = harness.best_of(p.run, payload, replace(timing, min_repeats=1) if p.slow else timing, keep_gc, check)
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
    return harness.fmt_grid("active: kirv_native.parse_active(text, env=...) -> resolved dict",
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
    return harness.fmt_grid(f"active spot check ({ds.size_label}, section_00001)",
                            "'same': equal to the expected value", ["key", "written", "expected"] + names, body,
                            left=3)


class Suite:
    def __init__(self) -> None:
        self.peers = active_peers()
        self.rows: list[dict] = []
        self.spot_table = ""

    def notes(self) -> list[str]:
        notes = harness.missing_notes(self.peers[2:])
        if self.peers[0].encode is None:
            notes.append("  note: kirv_native.parse_active not available in this build; "
                         "the active table shows parse and the peers only")
        return notes

    def measure(self, size_label: str, target: int, timing: Timing, keep_gc: bool) -> None:
        ds = active_data.build(size_label, target)
        print(f"  measuring {KIND}/{size_label} ({ds.nbytes:,} bytes)", flush=True)
        with _environment(active_data.ENV, active_data.UNSET):
            row, spots = measure_active(ds, self.peers, timing, keep_gc)
        self.rows.append(row)
        self.spot_table = self.spot_table or _fmt_spots(ds, spots)

    def report(self) -> str:
        return _fmt_active(self.rows) + "\n\n" + self.spot_table

    def peers_line(self) -> str:
        return "\n".join([
            "peers, active: " + harness.describe_peers(self.peers),
            f"  environment: {active_data.ENV} set, {', '.join(active_data.UNSET)} unset (defaults apply); "
            "calc keys: omegaconf evaluates them with a registered `calc` resolver, pyhocon reads them as "
            "precomputed literals (HOCON has no arithmetic); omegaconf and pyhocon are timed once per size "
            "when a run exceeds the time budget",
        ])
