"""Parses the documents in examples/ and prints each as a dict, as canonical JSON and back as KIRV
text; reads the KIRVL line records as records, diagnostics and NDJSON; then resolves the !active
example with an environment and prints the result, compiles the documents to the .kirvb binary
form to compare its size with the text and with gzip of the text; formats a hand-edited document,
diffs two versions of a configuration and reshapes a tool call and a tool schema; finally resolves
a document whose marker comes from a WebAssembly plug-in (built by `make demo`), and shows the
warning the default writer gives for what it cannot keep next to a strict round trip."""

import gzip
import pathlib
import pprint
import warnings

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

for path in sorted(HERE.glob("*.kirvl")):
    document = kirv_native.kirvl_load(path, validate=True)
    print(f"== {path.name}: {document!r} ==")
    for line, record in zip(document.record_lines, document.records):
        print(f"  line {line}: {record}")
    print(f"\n== {path.name}: diagnostics ==")
    for d in document.diagnostics:
        print(f"  record {d['record_index']}, line {d['line']}: {d['kind']}: {d['message']}")
    print(f"\n== {path.name}: NDJSON ==")
    print(document.to_ndjson(), end="")
    print(f"\n== {path.name}: streamed off disk ==")
    for record in kirv_native.kirvl_stream_file_records(path):
        print(f"  {record!r} diagnostics={len(record.diagnostics)}")

rows = [
    {"id": 1, "name": "Ann Lee", "total": 42.5, "items": ["sku A-17", "sku B-2"]},
    {"id": 2, "name": "42", "total": None, "note": "first line\nsecond line"},
    {"id": 3, "name": "; not a split", "total": 1e20, "items": [{"sku": "C-9", "qty": 2}]},
]
written = kirv_native.kirvl_write(rows)
print("\n== records written from Python dicts ==")
print(written, end="")
print("\n== read back ==")
for record in kirv_native.kirvl_parse(written).records:
    print(f"  {record}")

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
TOOLS = HERE / "tools"
messy = (TOOLS / "messy.kirv").read_text(encoding="utf-8")
print("\n== tools/messy.kirv: format (canonical layout; parse reads the same) ==")
print(kirv_native.format(messy), end="")
assert kirv_native.parse(kirv_native.format(messy)) == kirv_native.parse(messy)

before, after = HERE / "service.kirv", TOOLS / "service_v2.kirv"
print(f"\n== diff {before.name} -> tools/{after.name} (top-level keys) ==")
pprint.pprint(kirv_native.diff(kirv_native.load(str(before)), kirv_native.load(str(after))), sort_dicts=False)

for name, environment in (("search_call.kirv", {"CUSTOMER_ID": "c-42"}), ("tool_schema.kirv", None)):
    print(f"\n== tools/{name}: parse_tool_to_json with env={environment} ==")
    print(kirv_native.parse_tool_to_json((TOOLS / name).read_text(encoding="utf-8"), env=environment))

plugins = HERE / "plugins"
greeting = plugins / "greeting.kirv"
print(f"\n== plugins/{greeting.name}: the upper marker from plugins/upper.wat ==")
print(greeting.read_text(encoding="utf-8"))
for environment in ({"DEMO_USER": "ada"}, {}):
    print(f"resolved with env={environment}:")
    pprint.pprint(kirv_native.parse_active(greeting.read_text(encoding="utf-8"), env=environment,
                                           base_path=str(plugins)), sort_dicts=False)

value = {"version": "1.0", "tags": [], "note": "ends here # not a comment"}
print(f"\n== exactness: stringify({value!r}) ==")
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    text = kirv_native.stringify(value)
print(text, end="")
for warning in caught:
    print(f"{warning.category.__name__}: {warning.message}")
print(f"read back: {kirv_native.parse(text)!r}")
print("\n== the same with strict=True ==")
text = kirv_native.stringify(value, strict=True)
print(text, end="")
print(f"read back: {kirv_native.parse(text)!r}")
assert kirv_native.parse(text) == value
