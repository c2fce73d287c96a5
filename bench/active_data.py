"""Deterministic data for the `!active` benchmark: one configuration written
four ways.

The document is a top-level `base` and `factor`, a pool of `services` with
plain literal values, and then sections `section_00000`, `section_00001`, ...
until the KIRV text reaches the target size. Each section mixes plain values
(a `settings` object from data.py's config generator, names, counts) with
resolved keys of five sorts:

  env          port:env:default:8080 BENCH_PORT      (variable unset: default)
               region:env:default:us-east-1 BENCH_REGION   (variable set)
  ref          db_host:ref services.db_07.host
  placeholder  url http://{services.db_07.host}:{services.db_07.port}/{name}
  calc         total:calc base * 2 + workers   (top-level, sibling and
               dotted-path names; + - * % and parentheses)
  transform    tags:split:pipe a|b, code:format:%06d 7, limit:clamp:4:32 40,
               ratio:round:1 2.345, modern:version:>=:2.10 2.9.1  (the peers
               have no such operations and hold the results)

Every reference, placeholder and calc name points at a plain literal value,
never at another resolved key, so the result does not depend on the order
in which keys are resolved, and every peer must agree on it. Names that calc
substitutes as whole words (base, factor, workers, replicas, batch) never
appear as a component of a dotted path, and no other numeric sibling of a calc
key is named in its expression.

The same configuration is produced as:
  kirv       the `!active` KIRV text
  written    what kirv_native.parse(kirv) gives (markers not resolved)
  expected   the resolved tree, computed here in Python
  omegaconf  a dict with ${...} interpolations, ${oc.decode:${oc.env:VAR,default}}
             for environment keys and ${calc:"..."} for calc (a resolver that
             bench/run.py registers)
  hocon      HOCON text with ${...} substitutions and `key = default` followed
             by `key = ${?VAR}` for environment keys; HOCON has no arithmetic,
             so calc keys are written there as their computed values

Environment values that are set are plain words (no numbers), so every peer
reads them as the same strings.
"""

from __future__ import annotations

import json
import random
from dataclasses import dataclass
from typing import Any, Callable

import data

SEED = 7005
SERVICES = 32

# Variables set while the peers run (and passed as env= to ours); the others
# named below stay unset, so their defaults apply.
ENV = {"BENCH_REGION": "eu-west-1", "BENCH_STAGE": "production"}
UNSET = ("BENCH_PORT", "BENCH_TIMEOUT")

TOP = {"base": 10, "factor": 3}


@dataclass(frozen=True)
class Resolved:
    """A key whose value the engine computes, in every written form."""

    chain: str  # KIRV marker chain after the key ("" for a placeholder text)
    written: Any  # KIRV value as written (what a plain parse gives)
    value: Any  # the resolved value
    omegaconf: str  # OmegaConf interpolation
    hocon: tuple[str, ...]  # right-hand sides of the HOCON assignments, in order


def env_key(var: str, default: Any) -> Resolved:
    value = ENV.get(var, default)
    return Resolved(f":env:default:{default}", var, value,
                    f"${{oc.decode:${{oc.env:{var},{default}}}}}", (_hocon_scalar(default), f"${{?{var}}}"))


def ref_key(path: str, value: Any) -> Resolved:
    return Resolved(":ref", path, value, f"${{{path}}}", (f"${{{path}}}",))


def calc_key(expr: str, names: dict[str, tuple[str, Any]], value: int) -> Resolved:
    """`expr` names its operands as {name}; `names` maps each to the KIRV
    name (top-level, sibling or dotted path), with its OmegaConf reference
    form as the second element, and `value` is the result."""
    kirv = expr.format(**{n: k for n, (k, _) in names.items()})
    omega = expr.format(**{n: o for n, (_, o) in names.items()})
    return Resolved(":calc", kirv, value, f'${{calc:"{omega}"}}', (_hocon_scalar(value),))


def transform_key(chain: str, written: Any, value: Any) -> Resolved:
    """A key whose marker reshapes its own value (split, format, round,
    clamp, version); the peers have no such operation and hold the result."""
    return Resolved(chain, written, value, value, (_hocon_scalar(value),))


def placeholder_key(parts: list[tuple[str, str | None]], root: dict, node_path: str, node: dict) -> Resolved:
    """A text made of literal pieces and placeholders: parts are (literal,
    path) pairs; a path with a dot is read from the root, one without names a
    sibling key in `node` (the object at `node_path`)."""
    kirv, omega, hocon, value = [], [], [], []
    for literal, path in parts:
        kirv.append(literal)
        omega.append(literal)
        value.append(literal)
        if literal:
            hocon.append(json.dumps(literal, ensure_ascii=False))
        if path is None:
            continue
        kirv.append(f"{{{path}}}")
        if "." in path:
            omega.append(f"${{{path}}}")
            hocon.append(f"${{{path}}}")
            value.append(str(_lookup(root, path)))
        else:
            omega.append(f"${{.{path}}}")
            hocon.append(f"${{{node_path}.{path}}}")
            value.append(str(node[path]))
    return Resolved("", "".join(kirv), "".join(value), "".join(omega), ("".join(hocon),))


def _lookup(tree: dict, path: str) -> Any:
    node: Any = tree
    for piece in path.split("."):
        node = node[piece]
    return node


# --------------------------------------------------------------------------
# Generation


def _services(rng: random.Random) -> dict:
    return {
        f"db_{i:02d}": {
            "host": data._hostname(rng),
            "port": rng.randint(1024, 65535),
            "pool_size": rng.randint(5, 100),
            "label": data._ident(rng),
        }
        for i in range(SERVICES)
    }


def _section(rng: random.Random, root: dict, key: str, index: int) -> dict:
    svc = f"services.db_{rng.randrange(SERVICES):02d}"
    svc_value = _lookup(root, svc)
    workers, replicas = rng.randint(1, 64), rng.randint(1, 9)
    section: dict = {
        "name": data._ident(rng),
        "owner": data._email(rng),
        "enabled": rng.random() < 0.7,
        "workers": workers,
        "replicas": replicas,
        "settings": data._config_section(rng, 1),
    }
    section["port"] = env_key("BENCH_PORT", rng.choice((8080, 8443, 9000)))
    section["region"] = env_key("BENCH_REGION", "us-east-1")
    section["db_host"] = ref_key(f"{svc}.host", svc_value["host"])
    section["db_port"] = ref_key(f"{svc}.port", svc_value["port"])
    if index > 0:
        other = f"section_{rng.randrange(index):05d}.name"
        section["upstream"] = ref_key(other, _lookup(root, other))
    section["url"] = placeholder_key(
        [("http://", f"{svc}.host"), (":", f"{svc}.port"), ("/", "name"), ("/v1", None)], root, key, section)
    top = {n: (n, f"${{{n}}}") for n in TOP}
    own = {n: (n, f"${{.{n}}}") for n in ("workers", "replicas")}
    section["total"] = calc_key("{base} * 2 + {workers}", {**top, **own}, TOP["base"] * 2 + workers)
    section["threads"] = calc_key("({workers} + {replicas}) * {factor}", {**top, **own},
                                  (workers + replicas) * TOP["factor"])
    pool = f"{svc}.pool_size"
    section["pool"] = calc_key("{pool} % 7 + {replicas}", {"pool": (pool, f"${{{pool}}}"), **own},
                               svc_value["pool_size"] % 7 + replicas)
    batch = rng.randint(1, 500)
    worker: dict = {"queue": data._ident(rng), "batch": batch}
    worker["timeout"] = env_key("BENCH_TIMEOUT", rng.choice((30, 60, 120)))
    worker["stage"] = env_key("BENCH_STAGE", "dev")
    worker["max_jobs"] = calc_key("{batch} * 4 - {factor}", {**top, "batch": ("batch", "${.batch}")},
                                  batch * 4 - TOP["factor"])
    worker["dsn"] = placeholder_key([("amqp://", f"{svc}.host"), ("/", f"{svc}.label"), ("/", "queue")], root,
                                    f"{key}.worker", worker)
    section["worker"] = worker
    tags = [data._ident(rng) for _ in range(rng.randint(2, 5))]
    section["tags"] = transform_key(":split:pipe", "|".join(tags), tags)
    section["code"] = transform_key(":format:%06d", workers, f"{workers:06d}")
    section["limit"] = transform_key(":clamp:4:32", workers, min(max(workers, 4), 32))
    ratio = rng.randint(1, 99999) / 1000
    section["ratio"] = transform_key(":round:1", ratio, _round_half_away(ratio, 1))
    version = f"{rng.randint(1, 3)}.{rng.randint(0, 12)}.{rng.randint(0, 9)}"
    section["modern"] = transform_key(":version:>=:2.10", version,
                                      tuple(map(int, version.split("."))) >= (2, 10))
    return section


def _round_half_away(x: float, digits: int) -> float:
    scale = 10.0**digits
    scaled = x * scale
    return (int(abs(scaled) + 0.5) * (1 if scaled >= 0 else -1)) / scale


def project(tree: Any, form: Callable[[Resolved], Any]) -> Any:
    """The tree with every Resolved leaf replaced by form(leaf)."""
    if isinstance(tree, dict):
        return {k: project(v, form) for k, v in tree.items()}
    if isinstance(tree, Resolved):
        return form(tree)
    return tree


def _hocon_scalar(value: Any) -> str:
    return data.peer_literal(value, "HOCON")


def _emit_kirv(out: list[str], key: str, value: Any, indent: int) -> None:
    pad = " " * indent
    if isinstance(value, Resolved):
        out.append(f"{pad}{data._check_key(key)}{value.chain} {data._scalar_text(value.written)}\n")
    elif isinstance(value, dict):
        out.append(f"{pad}{data._check_key(key)}\n")
        for k, v in value.items():
            _emit_kirv(out, k, v, indent + 2)
    else:
        data.emit_entry(out, key, value, indent)


def _emit_hocon(out: list[str], key: str, value: Any, indent: int) -> None:
    pad = " " * indent
    if isinstance(value, Resolved):
        out.extend(f"{pad}{key} = {rhs}\n" for rhs in value.hocon)
    elif isinstance(value, dict):
        out.append(f"{pad}{key} {{\n")
        for k, v in value.items():
            _emit_hocon(out, k, v, indent + 2)
        out.append(f"{pad}}}\n")
    else:
        out.append(f"{pad}{key} = {_hocon_scalar(value)}\n")


@dataclass
class ActiveDataset:
    kind: str
    size_label: str
    kirv: str
    written: dict
    expected: dict
    omegaconf: dict
    hocon: str

    @property
    def nbytes(self) -> int:
        return len(self.kirv.encode())


def build(size_label: str, target: int, verify: bool = True) -> ActiveDataset:
    """Grow the configuration until its KIRV text reaches `target` bytes; with
    `verify`, check that kirv_native.parse reads the text back as written."""
    rng = random.Random(SEED)
    tree: dict = {**TOP, "services": _services(rng)}
    kirv = ["!active\n"]
    for k, v in tree.items():
        _emit_kirv(kirv, k, v, 0)
    size = sum(len(line.encode()) for line in kirv)
    index = 0
    while size < target:
        key = f"section_{index:05d}"
        tree[key] = _section(rng, tree, key, index)
        start = len(kirv)
        _emit_kirv(kirv, key, tree[key], 0)
        size += sum(len(line.encode()) for line in kirv[start:])
        index += 1
    hocon: list[str] = []
    for k, v in tree.items():
        _emit_hocon(hocon, k, v, 0)
    ds = ActiveDataset("active", size_label, "".join(kirv), project(tree, lambda r: r.written),
                       project(tree, lambda r: r.value), project(tree, lambda r: r.omegaconf), "".join(hocon))
    if verify:
        import kirv_native

        assert kirv_native.parse(ds.kirv) == ds.written, f"active/{size_label}: kirv_native.parse differs from the text"
    return ds


if __name__ == "__main__":
    import sys

    target = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    ds = build("cli", target)
    print(f"active {ds.nbytes:>10,d} bytes  {ds.kirv.count(chr(10)):>8,d} lines  "
          f"hocon {len(ds.hocon.encode()):,d} bytes  ok")
