"""Marker soup: whatever chains, values and nesting a document holds,
resolution returns a document and a second resolution of its JSON agrees
with itself (no crash, no hang, no exception)."""

import json

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import kirv_native

MARKERS = [
    "env", "default", "ref", "alias", "calc", "i18n", "geo", "map", "include", "import", "watch", "fallback",
    "secret", "unique", "split", "join", "clamp", "round", "format", "replace", "sort", "sum", "version",
    "prompt", "random", "once", "spam", "inherit", "x", "", "2", "%05d", "*2", "a.b", "..", "/etc/passwd",
]
WORDS = st.sampled_from(["a", "b", "a.b", "1", "2.5", "-3", "x y", "{a}", "{a.b:inc}", "(1+2)*3", "", "null",
                         "true", "../x", "1|2|3", "ü", "'q'", "1e999", "9" * 30])
KEYS = st.sampled_from(["a", "b", "c", "_t", "a.b", "n", "list"])


@st.composite
def documents(draw):
    lines = ["!active"]
    depth = 0
    for _ in range(draw(st.integers(1, 25))):
        key = draw(KEYS)
        chain = draw(st.lists(st.sampled_from(MARKERS), max_size=4))
        hint = draw(st.sampled_from(["", "(int)", "(float)", "(bool)", "(string)", "[min:1, max:5, required]"]))
        head = key + hint + (":" + ":".join(chain) if chain else "")
        kind = draw(st.integers(0, 3))
        indent = "  " * depth
        if kind == 0:
            lines.append(f"{indent}{head} {draw(WORDS)}")
        elif kind == 1 and depth < 6:
            lines.append(f"{indent}{head}")
            depth += 1
        elif kind == 2:
            lines.append(f"{indent}{head}")
            lines.extend(f"{indent}  - {draw(WORDS)}" for _ in range(draw(st.integers(0, 3))))
        else:
            depth = max(0, depth - 1)
            lines.append(f"{'  ' * depth}{head} {draw(WORDS)}")
    return "\n".join(lines) + "\n"


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(text=documents())
def test_any_marker_soup_resolves(tmp_path, text):
    (tmp_path / "a").write_text("!active\nb:ref a\n")
    env = {"a": "1", "b": "x"}
    as_dict = kirv_native.parse_active(text, env=env, base_path=str(tmp_path))
    assert isinstance(as_dict, dict)
    as_json = json.loads(kirv_native.parse_active_to_json(text, env=env, base_path=str(tmp_path)))
    assert isinstance(as_json, dict)
    assert set(as_json) == set(as_dict)
