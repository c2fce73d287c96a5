"""Table 5 (tools, config data set only): kirv_native.format and
kirv_native.diff_json against parse, json indenting and a diff in Python
(see run.py)."""

from __future__ import annotations

import json

import data
import harness
import kirv_native
from harness import CANON, Timing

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
    json_text = harness.json_text(ds)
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
        t_ours, n_ours = harness.best_of(ours, arg, timing, keep_gc)
        row = {"kind": f"{ds.kind}:{name}", "size": ds.size_label, "bytes": ds.nbytes, "ours_s": t_ours,
               "ours_repeats": n_ours, "mb_per_s": ds.nbytes / t_ours / 1e6, "peers": {}}
        for peer_name, run, payload in peers:
            t, n = harness.best_of(run, payload, timing, keep_gc)
            row["peers"][peer_name] = {"seconds": t, "repeats": n, "ratio": t_ours / t}
        rows.append(row)
    return rows


class Suite:
    def __init__(self) -> None:
        self.rows: list[dict] = []

    def measure(self, ds: data.Dataset, timing: Timing, keep_gc: bool) -> None:
        if ds.kind in TOOL_KINDS:
            self.rows.extend(measure_tools(ds, timing, keep_gc))

    def report(self) -> str:
        return harness.fmt_table("tools: kirv_native.format(text) and kirv_native.diff_json(text, changed)",
                                 "ratios are ours/theirs (format/parse is the formatter's cost against reading)",
                                 self.rows, ["parse", "json indent", "parse+py diff"])
