"""Parses the documents in examples/ and prints each as a dict, as canonical JSON and back as KIRV
text; then resolves the !active example with an environment and prints the result, and compiles the
documents to the .kirvb binary form to compare its size with the text and with gzip of the text;
finally resolves a document whose marker comes from a WebAssembly plug-in (built by `make demo`)."""

import gzip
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

print("\n== the binary form (.kirvb) ==")
for path in sorted(HERE.glob("*.kirv")) + [active]:
    text = path.read_text(encoding="utf-8")
    compiled = kirv_native.compile(text)
    raw = len(text.encode("utf-8"))
    gzipped = len(gzip.compress(text.encode("utf-8"), 9))
    print(f"{path.relative_to(HERE)}: text {raw} bytes, gzip -9 of the text {gzipped} bytes, "
          f".kirvb {len(compiled)} bytes ({len(compiled) / raw:.0%} of the text, {len(compiled) / gzipped:.0%} of gzip)")
    assert kirv_native.is_kirvb(compiled)
print("\n== service.kirv decompiled from its .kirvb ==")
print(kirv_native.decompile(kirv_native.compile((HERE / "service.kirv").read_text(encoding="utf-8"))))

plugins = HERE / "plugins"
greeting = plugins / "greeting.kirv"
print(f"\n== plugins/{greeting.name}: the upper marker from plugins/upper.wat ==")
print(greeting.read_text(encoding="utf-8"))
for environment in ({"DEMO_USER": "ada"}, {}):
    print(f"resolved with env={environment}:")
    pprint.pprint(kirv_native.parse_active(greeting.read_text(encoding="utf-8"), env=environment,
                                           base_path=str(plugins)), sort_dicts=False)
