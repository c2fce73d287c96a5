"""Parses the documents in examples/ and prints each as a dict, as canonical JSON and back as KIRV
text; then resolves the !active example with an environment and prints the result."""

import pathlib
import pprint

import kirv_native

HERE = pathlib.Path(__file__).parent

for path in sorted(HERE.glob("*.kirv")):
    document = kirv_native.load(str(path))
    print(f"== {path.name}: parsed ==")
    pprint.pprint(document, sort_dicts=False)
    print(f"\n== {path.name}: canonical JSON ==")
    print(kirv_native.parse_to_json(path.read_text(encoding="utf-8")))
    print(f"\n== {path.name}: written back as KIRV ==")
    print(kirv_native.stringify(document))

active = HERE / "active" / "app.kirv"
environment = {"API_HOST": "api.example.com", "WORKERS": "8"}
print(f"\n== active/{active.name}: resolved with env={environment} ==")
resolved = kirv_native.parse_active(active.read_text(encoding="utf-8"), env=environment, base_path=str(active.parent))
pprint.pprint(resolved, sort_dicts=False)
print(f"\n== active/{active.name}: canonical JSON with an empty environment (defaults apply) ==")
print(kirv_native.parse_active_to_json(active.read_text(encoding="utf-8"), env={}, base_path=str(active.parent)))
