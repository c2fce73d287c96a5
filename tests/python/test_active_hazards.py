"""Documents of a few bytes that ask the engine for gigabytes or for
unbounded nesting: copies of copies, long joins, chains of inheritance and
placeholders. Each resolves quickly, within the resolution's budget, and
says where it stopped."""

import json

import kirv_native

TOO_MUCH = "SECURITY: values too large (max 268435456 bytes produced per resolution)"
TOO_DEEP = "NESTING_ERR: maximum object nesting depth exceeded"


def resolved_json(lines):
    return kirv_native.parse_active_to_json("!active\n" + "\n".join(lines) + "\n")


def test_references_to_references_stop_at_the_budget():
    # Every level refers to the one below twice, so each copy triples:
    # 3^16 copies of the leaf from 1.9 KB of text.
    names = [f"n{i}" for i in range(16)]
    lines = ["  " * i + name for i, name in enumerate(names)] + ["  " * 16 + "leaf x"]
    for i in range(15, -1, -1):
        below = ".".join(names[: i + 1])
        lines += ["  " * i + f"p:ref {below}", "  " * i + f"q:alias {below}"]
    text = resolved_json(lines)
    assert TOO_MUCH in text and len(text) < 300 * 1024 * 1024


def test_copies_nesting_past_the_walk_bound_are_refused():
    # Each block copies the previous one 60 levels further down.
    lines = ["x0 v"]
    for i in range(1, 12):
        lines += [" " * j + (f"x{i}" if j == 0 else "a") for j in range(60)] + [" " * 60 + f"r:ref x{i - 1}"]
    text = "!active\n" + "\n".join(lines) + "\n"
    assert TOO_DEEP in kirv_native.parse_active_to_json(text)
    # The binary form of the resolved tree is within the decoder's bound.
    assert kirv_native.decompile(kirv_native.compile(text, resolved=True))


def test_joins_are_cut_at_their_limit():
    doc = json.loads(resolved_json(["x:join:" + "Z" * 1000] + ["  - a"] * 10_000))
    assert len(doc["x"]) == 4 * 1024 * 1024


def test_inheritance_and_placeholders_stop_at_the_budget():
    template = ["_t"] + [f"  k{i} v" for i in range(20_000)]
    # Every parent named is merged, and so copied, once more.
    heirs = [f"h{i}:inherit:" + ":".join(["_t"] * 100) for i in range(20)]
    doc = json.loads(resolved_json(template + heirs))
    assert doc["h0"] == {f"k{i}": "v" for i in range(20_000)} and doc["h19"] == TOO_MUCH
    filled = json.loads(resolved_json(["a " + "x" * 1_000_000] + [f"b{i} {{a}}{{a}}{{a}}{{a}}" for i in range(80)]))
    assert filled["b0"] == "x" * 4_000_000 and filled["b79"] == TOO_MUCH


def test_a_spent_budget_stops_every_later_key():
    # Once a value is refused, later keys stop before building theirs, even
    # small ones, so a long tail of costly keys cannot run on.
    lines = ["big " + "x" * 4_000_000] + [f"k{i}:ref big" for i in range(70)] + ["z1:ref n", "z2:map:big", "n 1"]
    lines.append("  - x: 1")
    doc = json.loads(resolved_json(lines))
    assert doc["k0"] == "x" * 4_000_000 and doc["k69"] == doc["z1"] == doc["z2"] == TOO_MUCH


def test_files_read_by_markers_count_against_the_budget(tmp_path):
    (tmp_path / "a.json").write_text('{"a": [' + ",".join(["{}"] * 1_000_000) + "]}")
    text = "!active\n" + "".join(f"k{i}:watch:a a.json\n" for i in range(12))
    doc = json.loads(kirv_native.parse_active_to_json(text, env={}, base_path=str(tmp_path)))
    assert len(doc["k0"]) == 1_000_000 and doc["k11"] == TOO_MUCH
