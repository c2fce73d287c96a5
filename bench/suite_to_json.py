"""Table 2 (to JSON text): kirv_native.parse_to_json(kirv_text) against
building the canonical JSON text in Python (see run.py). Skipped when the
module has no parse_to_json."""

from __future__ import annotations

import json
from typing import Any

import data
import harness
import kirv_native
from harness import CANON, Peer, Timing
from suite_parse import orjson

PARSE_TO_JSON = getattr(kirv_native, "parse_to_json", None)


def _same_json(out: Any, ds: data.Dataset) -> bool:
    if isinstance(out, bytes):
        out = out.decode()
    return json.loads(out) == ds.tree


def to_json_peers() -> list[Peer]:
    return harness.available([
        Peer(
            "json>json",
            "json.dumps(json.loads(json_text))",
            harness.json_text,
            lambda text: json.dumps(json.loads(text), **CANON),
            check=_same_json,
        ),
        Peer(
            "kirv>json",
            "json.dumps(kirv_native.parse(text))",
            lambda ds: ds.kirv,
            lambda text: json.dumps(kirv_native.parse(text), **CANON),
            check=_same_json,
        ),
        Peer(
            "kirv>orjson",
            "orjson.dumps(kirv_native.parse(text))",
            lambda ds: ds.kirv,
            (lambda text: orjson.dumps(kirv_native.parse(text), option=orjson.OPT_SORT_KEYS)) if orjson else None,
            check=_same_json,
            missing="orjson",
        ),
    ])


class Suite:
    def __init__(self) -> None:
        self.peers = to_json_peers()
        self.rows: list[dict] = []

    def notes(self) -> list[str]:
        notes = harness.missing_notes(self.peers)
        if PARSE_TO_JSON is None:
            notes.append("  note: kirv_native.parse_to_json not available in this build; the to-JSON table is skipped")
        return notes

    def measure(self, ds: data.Dataset, timing: Timing, keep_gc: bool) -> None:
        if PARSE_TO_JSON is None:
            return
        row = harness.measure_row(ds, PARSE_TO_JSON, lambda out: json.loads(out) == ds.tree,
                                  self.peers, timing, keep_gc)
        row["identical_to_python"] = PARSE_TO_JSON(ds.kirv) == json.dumps(ds.tree, **CANON)
        self.rows.append(row)

    def report(self) -> str:
        same = [f"{r['kind']}/{r['size']}" for r in self.rows if r["identical_to_python"]]
        return "\n".join([
            harness.fmt_table("to JSON text: kirv_native.parse_to_json(text) -> str",
                              "ratios are ours/theirs (<1: kirv_native is faster)",
                              self.rows, [p.name for p in self.peers]),
            "byte-identical to json.dumps(tree, sort_keys=True, separators=(',', ':'), ensure_ascii=False): "
            f"{len(same)}/{len(self.rows)}",
        ])

    def peers_line(self) -> str:
        return "peers, to JSON: " + harness.describe_peers(self.peers)

    def figures(self) -> list[dict] | None:
        return self.rows if PARSE_TO_JSON is not None else None
