"""Writers table: kirv_native.stringify(tree) against the JSON writers of
the same tree, and kirv_native.from_json(json_text) against reading the JSON
with json.loads and writing it with stringify (see run.py)."""

from __future__ import annotations

import json
import warnings
from typing import Any

import data
import harness
import kirv_native
from harness import Peer, Timing
from suite_parse import orjson


def _reads_back(out: Any, ds: data.Dataset) -> bool:
    """The text reads back as the tree, or the writer said where it does not
    (the configuration data holds texts such as '087264' that read back as ints)."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        kirv_native.stringify(ds.tree)
    lost = any(issubclass(w.category, kirv_native.KirvDataLossWarning) for w in caught)
    return isinstance(out, str) and (lost or kirv_native.parse(out) == ds.tree)


def stringify_peers() -> list[Peer]:
    return harness.available([
        Peer("json", "json.dumps(tree)", lambda ds: ds.tree,
             lambda tree: json.dumps(tree, ensure_ascii=False),
             check=lambda out, ds: json.loads(out) == ds.tree),
        Peer("orjson", "orjson.dumps(tree)", lambda ds: ds.tree, orjson.dumps if orjson else None,
             check=lambda out, ds: json.loads(out) == ds.tree, missing="orjson"),
    ])


def from_json_peers() -> list[Peer]:
    return harness.available([
        Peer("loads+stringify", "kirv_native.stringify(json.loads(json_text))", harness.json_text,
             lambda text: kirv_native.stringify(json.loads(text)),
             check=lambda out, ds: out == kirv_native.stringify(ds.tree)),
        Peer("json>json", "json.dumps(json.loads(json_text))", harness.json_text,
             lambda text: json.dumps(json.loads(text), ensure_ascii=False),
             check=lambda out, ds: json.loads(out) == ds.tree),
    ])


class Suite:
    def __init__(self) -> None:
        self.stringify_peers = stringify_peers()
        self.from_json_peers = from_json_peers()
        self.rows: list[dict] = []
        self.from_json_rows: list[dict] = []

    def measure(self, ds: data.Dataset, timing: Timing, keep_gc: bool) -> None:
        # Loss warnings are part of the work measured; printing them is not.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", kirv_native.KirvDataLossWarning)
            self.rows.append(harness.measure_row(ds, kirv_native.stringify, lambda out: _reads_back(out, ds),
                                                 self.stringify_peers, timing, keep_gc, ours_input=ds.tree))
            expected = kirv_native.stringify(ds.tree)
            self.from_json_rows.append(harness.measure_row(ds, kirv_native.from_json, lambda out: out == expected,
                                                           self.from_json_peers, timing, keep_gc,
                                                           ours_input=harness.json_text(ds)))

    def report(self) -> str:
        return "\n\n".join([
            harness.fmt_table("stringify: kirv_native.stringify(tree) -> str",
                              "ratios are ours/theirs on the same tree (<1: kirv_native is faster)",
                              self.rows, [p.name for p in self.stringify_peers]),
            harness.fmt_table("from_json: kirv_native.from_json(json_text) -> str",
                              "ratios are ours/theirs on the same JSON text; MB/s is the KIRV text written",
                              self.from_json_rows, [p.name for p in self.from_json_peers]),
        ])

    def peers_line(self) -> str:
        return ("peers, stringify: " + harness.describe_peers(self.stringify_peers) + "\npeers, from_json: " +
                harness.describe_peers(self.from_json_peers))

    def figures(self) -> dict:
        return {"stringify": self.rows, "from_json": self.from_json_rows}
