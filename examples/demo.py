"""Parses the documents in examples/ and prints each as a dict, as canonical JSON and back as KIRV text."""

import pathlib
import pprint

import kirv_native

for path in sorted(pathlib.Path(__file__).parent.glob("*.kirv")):
    document = kirv_native.load(str(path))
    print(f"== {path.name}: parsed ==")
    pprint.pprint(document, sort_dicts=False)
    print(f"\n== {path.name}: canonical JSON ==")
    print(kirv_native.parse_to_json(path.read_text(encoding="utf-8")))
    print(f"\n== {path.name}: written back as KIRV ==")
    print(kirv_native.stringify(document))
