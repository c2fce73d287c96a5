"""Parses the documents in examples/: KIRV documents as dicts, canonical JSON and KIRV text; KIRVL line records
as records, diagnostics and NDJSON."""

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
