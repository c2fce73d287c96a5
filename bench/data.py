"""Deterministic benchmark data: a Python tree and the same tree as KIRV text.

Four kinds of documents, each grown from a fixed seed until its KIRV text
reaches a target size (the same seed is used for every size, so a smaller
document is a prefix of a larger one):

  config   nested sections several levels deep with mixed scalars
  records  a long list of flat records
  strings  long-ish prose values (a little non-ASCII)
  numbers  lists and records of ints and floats

The KIRV text is written by the small emitter below rather than by
kirv_native.stringify, and `build()` checks once per document that
kirv_native.parse(text) gives back the tree, so every peer in bench/run.py
reads the same data.

Shape rules the generators follow so that the KIRV text is unambiguous:
  - nested objects only under keys; lists hold scalars or flat records
  - every record in a list has at least two fields
  - no null anywhere (TOML, one of the peers, has no null)
  - no empty strings, objects or lists
  - floats are kept within [1e-3, 1e12) in magnitude so that repr() prints
    them positionally ("123.456"), which KIRV reads back to the same double
  - strings never contain '"', "'", '#', ' //', a newline or a tab, never
    start or end with a space, and are double-quoted when they would
    otherwise read as a number, a bool or null
"""

from __future__ import annotations

import json
import random
import re
from dataclasses import dataclass

KINDS = ("config", "records", "strings", "numbers")

SEEDS = {"config": 7001, "records": 7002, "strings": 7003, "numbers": 7004}

INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1

_KEY_RE = re.compile(r"[A-Za-z0-9_]+\Z")
_NUMBER_RE = re.compile(r"-?[0-9]+(\.[0-9]+)?\Z")
_KEYWORDS = frozenset({"true", "false", "null"})
_FORBIDDEN_IN_STRING = ('"', "'", "#", " //", "\n", "\r", "\t")


# --------------------------------------------------------------------------
# Scalars as the TOML and HOCON peers read them


def peer_literal(value, form: str) -> str:
    """A scalar or a list of scalars as TOML and HOCON both write it. JSON
    string escapes are a subset of both formats' basic-string escapes."""
    if value is True:
        return "true"
    if value is False:
        return "false"
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, str):
        return json.dumps(value, ensure_ascii=False)
    if isinstance(value, list):
        return "[" + ", ".join(peer_literal(v, form) for v in value) + "]"
    raise TypeError(f"no {form} form for {type(value).__name__}")


# --------------------------------------------------------------------------
# KIRV emitter for the benchmark trees


def _scalar_text(value) -> str:
    if value is True:
        return "true"
    if value is False:
        return "false"
    if isinstance(value, int):
        if not INT64_MIN <= value <= INT64_MAX:
            raise ValueError(f"integer out of int64 range: {value}")
        return str(value)
    if isinstance(value, float):
        text = repr(value)
        if not _NUMBER_RE.match(text) or "." not in text:
            raise ValueError(f"float without a positional form: {value!r}")
        return text
    if isinstance(value, str):
        if not value or value != value.strip() or any(s in value for s in _FORBIDDEN_IN_STRING):
            raise ValueError(f"string not representable verbatim: {value!r}")
        if value in _KEYWORDS or _NUMBER_RE.match(value) or value.startswith("- ") or value == "-":
            return f'"{value}"'
        return value
    raise TypeError(f"not a benchmark scalar: {type(value).__name__}")


def _check_key(key) -> str:
    if not isinstance(key, str) or not _KEY_RE.match(key):
        raise ValueError(f"bad key: {key!r}")
    return key


def emit_entry(out: list[str], key: str, value, indent: int) -> None:
    """Append the lines for `key value` (and anything nested) to `out`."""
    pad = " " * indent
    _check_key(key)
    if isinstance(value, dict):
        if not value:
            raise ValueError(f"empty object under {key!r}")
        out.append(f"{pad}{key}\n")
        for k, v in value.items():
            emit_entry(out, k, v, indent + 2)
    elif isinstance(value, list):
        if not value:
            raise ValueError(f"empty list under {key!r}")
        out.append(f"{pad}{key}\n")
        for item in value:
            emit_item(out, item, indent + 2)
    else:
        out.append(f"{pad}{key} {_scalar_text(value)}\n")


def emit_item(out: list[str], item, indent: int) -> None:
    """Append one list item (a scalar or a flat record) to `out`."""
    pad = " " * indent
    if isinstance(item, dict):
        if len(item) < 2:
            raise ValueError("a record in a list needs at least two fields")
        first = True
        for k, v in item.items():
            if isinstance(v, (dict, list)):
                raise ValueError("records in a list must be flat")
            lead = "- " if first else "  "
            out.append(f"{pad}{lead}{_check_key(k)} {_scalar_text(v)}\n")
            first = False
    elif isinstance(item, list):
        raise ValueError("lists inside lists are not generated")
    else:
        out.append(f"{pad}- {_scalar_text(item)}\n")


def to_kirv(tree: dict) -> str:
    out: list[str] = []
    for k, v in tree.items():
        emit_entry(out, k, v, 0)
    return "".join(out)


# --------------------------------------------------------------------------
# Vocabulary

_COMMON_WORDS = (
    "the of and to in is for on with as by at from that this are be or an it not "
    "data value system server client request response cache table index query "
    "memory buffer stream record field section layer model token prompt context "
    "window budget policy limit retry timeout region cluster node shard replica "
    "green quiet rapid narrow bright steady hollow gentle silver amber distant "
    "river mountain harbor garden window lantern meadow canyon orchard village "
    "measure observe compute deliver resolve project balance gather follow adjust"
).split()

_ACCENTED_WORDS = ("café", "naïve", "Zürich", "Ångström", "résumé", "données", "東京", "Kraków", "São", "façade")

_SYLLABLES = ("ka", "ri", "vo", "len", "tar", "mi", "so", "qua", "bel", "dor", "ne", "xi", "pra", "lu", "ze", "th")

_FIRST_NAMES = ("alice", "bob", "carol", "dave", "erin", "frank", "grace", "heidi", "ivan", "judy",
                "mallory", "niaj", "olivia", "peggy", "rupert", "sybil", "trent", "victor", "walter", "zoe")
_LAST_NAMES = ("smith", "jones", "garcia", "muller", "rossi", "novak", "tanaka", "kowalski", "silva", "dubois",
               "nguyen", "larsen", "okafor", "haddad", "ivanova")
_CITIES = ("Lisbon", "Oslo", "Nairobi", "Osaka", "Quito", "Tallinn", "Perth", "Montreal", "Kraków", "Zürich",
           "São Paulo", "Reykjavik", "Hanoi", "Seville", "Cork")
_LEVELS = ("debug", "info", "warning", "error")
_DURATION_UNITS = ("ms", "s", "m", "h")
_TLDS = ("org", "net", "io", "dev")


def _word(rng: random.Random) -> str:
    r = rng.random()
    if r < 0.02:
        return rng.choice(_ACCENTED_WORDS)
    if r < 0.75:
        return rng.choice(_COMMON_WORDS)
    return "".join(rng.choice(_SYLLABLES) for _ in range(rng.randint(2, 4)))


def _sentence(rng: random.Random, lo: int, hi: int) -> str:
    words = [_word(rng) for _ in range(rng.randint(lo, hi))]
    for i in range(1, len(words) - 1):
        if rng.random() < 0.08:
            words[i] += rng.choice((",", ";", ":"))
    words[0] = words[0][:1].upper() + words[0][1:]
    return " ".join(words) + rng.choice((".", ".", ".", "!", "?"))


def _paragraph(rng: random.Random, min_chars: int, max_chars: int) -> str:
    target = rng.randint(min_chars, max_chars)
    parts: list[str] = []
    length = 0
    while length < target:
        s = _sentence(rng, 5, 18)
        parts.append(s)
        length += len(s) + 1
    return " ".join(parts)


def _ident(rng: random.Random) -> str:
    return "".join(rng.choice(_SYLLABLES) for _ in range(rng.randint(2, 3)))


def _hostname(rng: random.Random) -> str:
    return f"{_ident(rng)}-{rng.randint(1, 64)}.{_ident(rng)}.example.{rng.choice(_TLDS)}"


def _path(rng: random.Random) -> str:
    return "/" + "/".join(_ident(rng) for _ in range(rng.randint(2, 5)))


def _url(rng: random.Random) -> str:
    return f"https://{_hostname(rng)}{_path(rng)}"


def _email(rng: random.Random) -> str:
    return f"{rng.choice(_FIRST_NAMES)}.{rng.choice(_LAST_NAMES)}{rng.randint(1, 999)}@example.{rng.choice(_TLDS)}"


def _float(rng: random.Random, lo: float, hi: float, digits: int) -> float:
    """A float with at most `digits` decimals, 0.001 <= |x| < 1e12."""
    while True:
        x = round(rng.uniform(lo, hi), digits)
        if 1e-3 <= abs(x) < 1e12:
            return x


# --------------------------------------------------------------------------
# Generators. Each returns (tree, kirv_text) and grows until the UTF-8 size
# of the text reaches `target` bytes.


def _config_scalar(rng: random.Random, name_index: int):
    kind = rng.randrange(16)
    if kind == 0:
        return "host", _hostname(rng)
    if kind == 1:
        return "port", rng.randint(1024, 65535)
    if kind == 2:
        return "enabled", rng.random() < 0.5
    if kind == 3:
        return "timeout", f"{rng.randint(1, 900)}{rng.choice(_DURATION_UNITS)}"
    if kind == 4:
        return "ratio", _float(rng, 0.0, 1.0, 3)
    if kind == 5:
        return "path", _path(rng)
    if kind == 6:
        return "url", _url(rng)
    if kind == 7:
        return "level", rng.choice(_LEVELS)
    if kind == 8:
        return "max_bytes", rng.randint(1, 2**40)
    if kind == 9:
        return "version", f"{rng.randint(0, 9)}.{rng.randint(0, 40)}.{rng.randint(0, 99)}"
    if kind == 10:
        # Digits with a leading zero: a string that has to be quoted.
        return "code", f"0{rng.randint(1000, 99999)}"
    if kind == 11:
        return "owner", _email(rng)
    if kind == 12:
        return "offset", rng.randint(-100000, 100000)
    if kind == 13:
        return "weight", _float(rng, -500.0, 500.0, 4)
    if kind == 14:
        return "description", _sentence(rng, 3, 10)
    return "name", _ident(rng)


def _config_section(rng: random.Random, depth: int) -> dict:
    section: dict = {}
    for i in range(rng.randint(3, 9)):
        key, value = _config_scalar(rng, i)
        if key in section:
            key = f"{key}_{i}"
        section[key] = value
    if rng.random() < 0.3:
        section["tags"] = [_ident(rng) for _ in range(rng.randint(1, 6))]
    if depth > 0:
        for j in range(rng.randint(1, 3) if depth > 1 else rng.randint(0, 3)):
            section[f"{_ident(rng)}_{j}"] = _config_section(rng, depth - 1)
    return section


def gen_config(rng: random.Random, target: int) -> tuple[dict, str]:
    tree: dict = {}
    out: list[str] = []
    size = 0
    i = 0
    while size < target:
        key = f"service_{i:05d}"
        value = _config_section(rng, rng.randint(2, 4))
        tree[key] = value
        start = len(out)
        emit_entry(out, key, value, 0)
        size += sum(len(line.encode()) for line in out[start:])
        i += 1
    return tree, "".join(out)


def _record(rng: random.Random, i: int) -> dict:
    first = rng.choice(_FIRST_NAMES)
    last = rng.choice(_LAST_NAMES)
    return {
        "id": i,
        "name": f"{first.title()} {last.title()}",
        "email": f"{first}.{last}{i}@example.{rng.choice(_TLDS)}",
        "active": rng.random() < 0.7,
        "age": rng.randint(18, 90),
        "score": _float(rng, 0.0, 100.0, 2),
        "city": rng.choice(_CITIES),
        "balance": rng.randint(-10**9, 10**12),
        "created": f"2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}T{rng.randint(0, 23):02d}:"
                   f"{rng.randint(0, 59):02d}:{rng.randint(0, 59):02d}Z",
        "level": rng.choice(_LEVELS),
    }


def gen_records(rng: random.Random, target: int) -> tuple[dict, str]:
    meta = {"source": "generated", "schema": 3, "complete": True}
    tree: dict = {"meta": meta, "records": []}
    out: list[str] = []
    emit_entry(out, "meta", meta, 0)
    out.append("records\n")
    size = sum(len(line.encode()) for line in out)
    i = 1
    while size < target:
        rec = _record(rng, i)
        tree["records"].append(rec)
        start = len(out)
        emit_item(out, rec, 2)
        size += sum(len(line.encode()) for line in out[start:])
        i += 1
    return tree, "".join(out)


def gen_strings(rng: random.Random, target: int) -> tuple[dict, str]:
    title = "Generated corpus"
    tree: dict = {"title": title, "documents": {}}
    out: list[str] = [f"title {title}\n", "documents\n"]
    size = sum(len(line.encode()) for line in out)
    i = 1
    while size < target:
        doc = {
            "title": _sentence(rng, 3, 9),
            "author": f"{rng.choice(_FIRST_NAMES).title()} {rng.choice(_LAST_NAMES).title()}",
            "summary": _paragraph(rng, 80, 240),
            "body": _paragraph(rng, 300, 1200),
            "keywords": [_word(rng) for _ in range(rng.randint(2, 6))],
        }
        key = f"doc_{i:06d}"
        tree["documents"][key] = doc
        start = len(out)
        emit_entry(out, key, doc, 2)
        size += sum(len(line.encode()) for line in out[start:])
        i += 1
    return tree, "".join(out)


def gen_numbers(rng: random.Random, target: int) -> tuple[dict, str]:
    tree: dict = {"sensors": {}, "samples": []}
    out: list[str] = ["sensors\n"]
    size = len(out[0])
    i = 1
    while size < target // 2:
        sensor = {
            "id": i,
            "gain": _float(rng, 0.5, 2.0, 6),
            "offset": _float(rng, -10.0, 10.0, 6),
            "readings": [_float(rng, -1000.0, 1000.0, rng.randint(1, 6)) for _ in range(rng.randint(16, 48))],
            "counts": [rng.randint(0, 10**rng.randint(1, 15)) for _ in range(rng.randint(8, 24))],
        }
        key = f"sensor_{i:05d}"
        tree["sensors"][key] = sensor
        start = len(out)
        emit_entry(out, key, sensor, 2)
        size += sum(len(line.encode()) for line in out[start:])
        i += 1
    out.append("samples\n")
    size += len("samples\n")
    t = 1_700_000_000_000
    while size < target:
        t += rng.randint(1, 5000)
        sample = {
            "t": t,
            "x": _float(rng, -180.0, 180.0, 6),
            "y": _float(rng, -90.0, 90.0, 6),
            "z": _float(rng, 0.0, 9000.0, 3),
            "n": rng.randint(-(2**31), 2**31),
        }
        tree["samples"].append(sample)
        start = len(out)
        emit_item(out, sample, 2)
        size += sum(len(line.encode()) for line in out[start:])
    return tree, "".join(out)


GENERATORS = {
    "config": gen_config,
    "records": gen_records,
    "strings": gen_strings,
    "numbers": gen_numbers,
}


@dataclass
class Dataset:
    kind: str
    size_label: str
    tree: dict
    kirv: str

    @property
    def nbytes(self) -> int:
        return len(self.kirv.encode())


def build(kind: str, size_label: str, target: int, verify: bool = True) -> Dataset:
    """Generate one document; with `verify`, check kirv_native reads it back to the tree."""
    tree, text = GENERATORS[kind](random.Random(SEEDS[kind]), target)
    if verify:
        import kirv_native

        parsed = kirv_native.parse(text)
        assert parsed == tree, f"{kind}/{size_label}: kirv_native.parse(text) differs from the generated tree"
    return Dataset(kind, size_label, tree, text)


if __name__ == "__main__":
    import sys

    target = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    for kind in KINDS:
        ds = build(kind, "cli", target)
        print(f"{kind:8s} {ds.nbytes:>10,d} bytes  {ds.kirv.count(chr(10)):>8,d} lines  ok")
