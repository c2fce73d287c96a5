"""Table 1 (parse): kirv_native.parse(kirv_text) against the readers of the
same tree written as JSON, YAML, TOML, marshal, pickle, msgpack and
zlib-compressed KIRV text (see run.py)."""

from __future__ import annotations

import json
import marshal
import pickle
import tomllib
import zlib
from typing import Any

import data
import harness
import kirv_native
from harness import Peer, Timing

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


def toml_dumps(tree: dict) -> str:
    """TOML for the benchmark trees: nested objects become [tables], lists of
    records become [[arrays of tables]], lists of scalars inline arrays."""
    lines: list[str] = []

    def is_records(v: Any) -> bool:
        return isinstance(v, list) and bool(v) and all(isinstance(x, dict) for x in v)

    def table(path: list[str], d: dict) -> None:
        for k, v in d.items():
            if not isinstance(v, dict) and not is_records(v):
                lines.append(f"{k} = {data.peer_literal(v, 'TOML')}")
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


def parse_peers() -> list[Peer]:
    return harness.available([
        Peer("json", "json.loads", harness.json_text, json.loads),
        Peer("orjson", "orjson.loads", harness.json_text, orjson.loads if orjson else None, missing="orjson"),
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
    ])


class Suite:
    def __init__(self) -> None:
        self.peers = parse_peers()
        self.rows: list[dict] = []

    def notes(self) -> list[str]:
        return harness.missing_notes(self.peers)

    def measure(self, ds: data.Dataset, timing: Timing, keep_gc: bool) -> None:
        self.rows.append(harness.measure_row(ds, kirv_native.parse, lambda out: out == ds.tree,
                                             self.peers, timing, keep_gc))

    def report(self) -> str:
        return harness.fmt_table("parse: kirv_native.parse(text) -> dict",
                                 "ratios are ours/theirs on the same data (<1: kirv_native is faster)",
                                 self.rows, [p.name for p in self.peers])

    def peers_line(self) -> str:
        return "peers, parse: " + harness.describe_peers(self.peers)
