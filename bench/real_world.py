"""A data set no generator of ours wrote: the JSON service models that
botocore ships (pinned in requirements-bench.txt), each read by json.loads
and written once by kirv_native.from_json(strict=True), which either writes
a text that reads back exactly or refuses the model. Models are taken in name
order, one top-level key each, until the KIRV text reaches the target size;
the few that strict writing refuses (texts whose blank lines or edge
white space no KIRV form keeps) are left out and counted."""

from __future__ import annotations

import gzip
import json
import pathlib
import warnings

KIND = "botocore"
MISSING = "botocore (pip install -r requirements-bench.txt)"


def _service_models() -> list[pathlib.Path]:
    import botocore

    root = pathlib.Path(botocore.__file__).parent / "data"
    return sorted(root.glob("*/*/service-2.json.gz"), key=lambda p: (p.parts[-3], p.parts[-2]))


def available() -> bool:
    try:
        import botocore  # noqa: F401
    except ImportError:
        return False
    return True


def build(target: int) -> tuple[dict, str, int]:
    """The tree, its KIRV text and how many models strict writing refused."""
    import kirv_native

    tree: dict = {}
    pieces: list[str] = []
    size = 0
    refused = 0
    for path in _service_models():
        if size >= target:
            break
        text = gzip.decompress(path.read_bytes()).decode()
        key = f"{path.parts[-3]}_{path.parts[-2]}"
        try:
            kirv = kirv_native.from_json(json.dumps({key: json.loads(text)}), strict=True)
        except ValueError:
            refused += 1
            continue
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            value = kirv_native.parse(kirv)
        tree.update(value)
        pieces.append(kirv)
        size += len(kirv.encode())
    return tree, "".join(pieces), refused
