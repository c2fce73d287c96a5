"""from_json writes KIRV text straight from the JSON text, without a value
tree: held against the path it replaces, json.loads then stringify. The same
text, the same loss warning (the reader's losses, integers past 64 bits,
before the writer's) and the same refusals, in both modes."""

import json
import math
import re
import warnings

from hypothesis import assume, given, settings
from hypothesis import strategies as st

import kirv_native
from kirv_native import KirvDataLossWarning
from test_exactness_writers import EXAMPLES, JSON_DOCUMENTS, TEXTS
from test_json import json_values

INT64 = range(-(2**63), 2**63)
LITERAL_PREVIEW = 40


def outcome(call):
    """The text and the loss warning of a call, or None and its ValueError."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            text = call()
        except ValueError as error:
            return None, str(error)
    losses = [str(w.message) for w in caught if w.category is KirvDataLossWarning]
    assert len(losses) <= 1, losses
    return text, losses[0] if losses else None


def int64_or_float(literal):
    number = int(literal)
    return number if number in INT64 else float(literal)


def big_integers(value, path=""):
    """(key path, literal) of each integer past 64 bits, in document order."""
    if isinstance(value, bool):
        return
    if isinstance(value, int) and value not in INT64:
        yield path, str(value)
    elif isinstance(value, dict):
        for key, child in value.items():
            yield from big_integers(child, f"{path}.{key}" if path else key)
    elif isinstance(value, list):
        for index, child in enumerate(value):
            yield from big_integers(child, f"{path}[{index}]")


def through_json_loads(json_text, strict):
    """What json.loads then stringify give, with the reader's losses first."""
    big = list(big_integers(json.loads(json_text)))
    # Past binary64 the reader fails, as its own tests show.
    assume(all(math.isfinite(float(literal)) for _, literal in big))
    value = json.loads(json_text, parse_int=int64_or_float)
    text, message = outcome(lambda: kirv_native.stringify(value, strict=strict))
    if not big:
        return text, message and message.replace("stringify: ", "from_json: ", 1)
    written = 0
    if message is not None:
        written = int(re.fullmatch(r"stringify: .*?(?:; (\d+) places in all)?", message, re.DOTALL)[1] or 1)
    path, literal = big[0]
    count = len(big) + written
    message = f"from_json: integer '{literal[:LITERAL_PREVIEW]}{'...' if len(literal) > LITERAL_PREVIEW else ''}'"
    message += " past 64 bits becomes a float"
    message += f" at key '{path}'" if path else ""
    message += f"; {count} places in all" if count > 1 else ""
    return (None if strict else text), message


def assert_as_through_json_loads(json_text, strict):
    expected = through_json_loads(json_text, strict)
    assert outcome(lambda: kirv_native.from_json(json_text, strict=strict)) == expected, json_text


@settings(max_examples=EXAMPLES, deadline=None)
@given(st.one_of(JSON_DOCUMENTS, json_values), st.booleans(), st.booleans(), st.booleans())
def test_from_json_writes_what_json_loads_then_stringify_writes(value, ensure_ascii, indent, strict):
    json_text = json.dumps(value, ensure_ascii=ensure_ascii, indent=2 if indent else None)
    assume("Infinity" not in json_text and "NaN" not in json_text)
    assert_as_through_json_loads(json_text, strict)


# Objects written as their entries, so that keys repeat: json.loads keeps
# the last value at the first key's place, as the value tree does. Keys come
# from a small pool, some spelled with escapes, and the outer object grows
# past the size where repeated keys are found by sorting.
KEY_POOL = ["a", "b", "é", "x y", "a\n"] + [f"k{i}" for i in range(20)]
SCALARS = st.one_of(st.none(), st.booleans(), st.integers(-(2**63), 2**63 - 1),
                    st.floats(allow_nan=False, allow_infinity=False), TEXTS)


def json_text_of(node):
    if isinstance(node, tuple) and node[0] == "object":
        return "{" + ", ".join(json.dumps(key, ensure_ascii=escaped) + ": " + json_text_of(child)
                               for key, escaped, child in node[1]) + "}"
    if isinstance(node, tuple) and node[0] == "list":
        return "[" + ", ".join(json_text_of(child) for child in node[1]) + "]"
    return json.dumps(node, ensure_ascii=False)


def containers(children):
    entries = st.lists(st.tuples(st.sampled_from(KEY_POOL), st.booleans(), children), max_size=6)
    return st.one_of(st.tuples(st.just("list"), st.lists(children, max_size=4)),
                     st.tuples(st.just("object"), entries))


REPEATED_KEYS = st.builds(
    lambda entries: json_text_of(("object", entries)),
    st.lists(st.tuples(st.sampled_from(KEY_POOL), st.booleans(), st.recursive(SCALARS, containers, max_leaves=16)),
             max_size=24),
)


@settings(max_examples=EXAMPLES // 4, deadline=None)
@given(REPEATED_KEYS, st.booleans())
def test_repeated_keys_are_written_as_json_loads_keeps_them(json_text, strict):
    assert_as_through_json_loads(json_text, strict)


def test_repeated_keys_keep_the_first_place_in_list_items():
    # Objects in lists are written in their own order, so the place matters.
    json_text = '{"l": [{"b": 1, "a": 2, "b": 3}, {"c": 1, "d": 2}]}'
    assert kirv_native.from_json(json_text) == "l\n  - b 3\n    a 2\n  - c 1\n    d 2\n"
    assert kirv_native.from_json(json_text) == kirv_native.stringify(json.loads(json_text))
