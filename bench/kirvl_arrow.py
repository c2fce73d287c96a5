"""KIRVL into Arrow tables against the columnar NDJSON readers.

    .venv/bin/python bench/kirvl_arrow.py [--quick] [--no-dask]
    make bench BENCH_ARGS=--kirvl-arrow

The records of bench/kirvl_records.py, as KIRVL and as NDJSON (the same
records), read into a pyarrow.Table by
    ours            kirv_native.kirvl_to_arrow(kirvl_bytes)              (its default threads)
    ours 1t         kirv_native.kirvl_to_arrow(kirvl_bytes, threads=1)
    pa.json 1t      pyarrow.json.read_json(ndjson, use_threads=False)
    pa.json         pyarrow.json.read_json(ndjson)              (its default threads)
    polars 1t       polars.read_ndjson(ndjson) in a process with POLARS_MAX_THREADS=1
    polars          polars.read_ndjson(ndjson)                  (its default threads)
    from_pylist     pa.Table.from_pylist(kirv_native.kirvl_parse(kirvl_text).records)
Ratios are ours / theirs (<1: kirv_native is faster), for each of our two
rows. Every reader's row count is checked, and our table against the
records.

Peak memory: the growth of the peak resident set while kirvl_to_arrow runs,
in a fresh process, against the table's size (Table.nbytes). "peak" comes
after one call on a two-line text, "cold" without it: the first call of a
process also pages in the code it runs, which a 1 MB table makes look
large; "c-file" is the cold figure less the pages of mapped files (code)
that call brought in, which stay resident after it. Measured on a two-line text, that first call grows the resident set
by 0.66 MB: 0.58 MB of the module's own file (the kernel maps file pages
64 KiB around each one touched) and 0.08 MB of pyarrow's, no data to speak
of; reading floats pages in another 0.06 MB of the C++ library.

Dask: kirv.dask.read_kirvl over the 50 MB file (four copies) summed on a
LocalCluster of one worker process, then of two (one thread each).

The machine may be shared: times are the best of several runs, and still
only as steady as the machine was.
"""

from __future__ import annotations

import argparse
import io
import json
import os
import subprocess
import sys
import tempfile
import textwrap
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kirvl_records  # noqa: E402
from harness import TIMING_FULL, TIMING_QUICK, best_of  # noqa: E402

import kirv_native  # noqa: E402

SIZES_FULL = {"1MB": 1_000_000, "50MB": 50_000_000}
SIZES_QUICK = {"1MB": 1_000_000, "10MB": 10_000_000}

# Polars sizes its thread pool once, from the environment, when imported.
POLARS_ONE_THREAD = textwrap.dedent(
    """
    import io, sys, time
    sys.path.insert(0, sys.argv[1])
    import kirvl_records, polars
    _, _, ndjson = kirvl_records.generate(int(sys.argv[2]))
    data = ndjson.encode()
    best = float("inf")
    for _ in range(int(sys.argv[3])):
        start = time.perf_counter()
        polars.read_ndjson(io.BytesIO(data))
        best = min(best, time.perf_counter() - start)
    print(best)
    """
)

PEAK_MEMORY = textwrap.dedent(
    """
    import ctypes, gc, sys
    sys.path.insert(0, sys.argv[1])
    import kirvl_records, kirv_native, pyarrow
    _, text, _ = kirvl_records.generate(int(sys.argv[2]))
    data = text.encode()
    del text
    gc.collect()
    def status(key):
        with open("/proc/self/status") as f:
            return next(int(l.split()[1]) * 1024 for l in f if l.startswith(key))
    if sys.argv[3] == "warm":
        kirv_native.kirvl_to_arrow(b"!kirvl 1\\n!fields a(int)\\n1\\n")
        gc.collect()
    # Heap pages freed earlier (the text) would otherwise be reused unseen.
    ctypes.CDLL("libc.so.6").malloc_trim(0)
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    base, base_file = status("VmRSS:"), status("RssFile:")
    table, _ = kirv_native.kirvl_to_arrow(data)
    # Pages of mapped files (the module's code) stay resident after the call.
    print(status("VmHWM:") - base, table.nbytes, status("RssFile:") - base_file)
    """
)


def one_thread_polars(target: int, repeats: int) -> float | None:
    env = dict(os.environ, POLARS_MAX_THREADS="1")
    run = subprocess.run([sys.executable, "-c", POLARS_ONE_THREAD, os.path.dirname(os.path.abspath(__file__)),
                          str(target), str(repeats)], capture_output=True, text=True, env=env)
    return float(run.stdout) if run.returncode == 0 else None


def peak_memory(target: int, start: str) -> tuple[int, int, int]:
    """Peak resident growth, the table's size and the growth in pages of mapped files."""
    run = subprocess.run([sys.executable, "-c", PEAK_MEMORY, os.path.dirname(os.path.abspath(__file__)),
                          str(target), start], capture_output=True, text=True, check=True)
    growth, table, file_pages = map(int, run.stdout.split())
    return growth, table, file_pages


def measure(sizes: dict[str, int], quick: bool) -> list[dict]:
    import polars
    import pyarrow as pa
    import pyarrow.json as pa_json

    timing = TIMING_QUICK if quick else TIMING_FULL
    rows = []
    for label, target in sizes.items():
        records, kirvl_text, ndjson = kirvl_records.generate(target)
        kirvl_bytes, ndjson_bytes = kirvl_text.encode(), ndjson.encode()
        print(f"  measuring kirvl arrow/{label} ({len(kirvl_bytes):,} bytes KIRVL, {len(ndjson_bytes):,} bytes "
              f"NDJSON, {len(records):,} records)", flush=True)
        table, diagnostics = kirv_native.kirvl_to_arrow(kirvl_bytes)
        assert diagnostics == [] and table.to_pylist() == records, "kirvl_to_arrow read different records"
        peers = {
            "pa.json 1t": lambda data: pa_json.read_json(io.BytesIO(data),
                                                         read_options=pa_json.ReadOptions(use_threads=False)),
            "pa.json": lambda data: pa_json.read_json(io.BytesIO(data)),
            "polars": lambda data: polars.read_ndjson(io.BytesIO(data)),
        }
        t_ours, _ = best_of(kirv_native.kirvl_to_arrow, kirvl_bytes, timing, False)
        t_ours_1t, _ = best_of(lambda data: kirv_native.kirvl_to_arrow(data, threads=1), kirvl_bytes, timing, False)
        row = {"size": label, "bytes": len(kirvl_bytes), "records": len(records), "ours_s": t_ours,
               "ours_1t_s": t_ours_1t, "peers": {}}
        for name, read in peers.items():
            assert len(read(ndjson_bytes)) == len(records), f"{name} read a different number of rows"
            row["peers"][name] = best_of(read, ndjson_bytes, timing, False)[0]
        row["peers"]["polars 1t"] = one_thread_polars(target, 3 if quick else 5)

        def from_pylist(text: str):
            return pa.Table.from_pylist(kirv_native.kirvl_parse(text).records)

        row["peers"]["from_pylist"] = best_of(from_pylist, kirvl_text, timing, False)[0]
        row["peak"], row["table"], _ = peak_memory(target, "warm")
        row["cold_peak"], _, row["cold_file_pages"] = peak_memory(target, "cold")
        rows.append(row)
    return rows


def report(rows: list[dict]) -> str:
    names = ["pa.json 1t", "pa.json", "polars 1t", "polars", "from_pylist"]
    out = ["kirvl_to_arrow(kirvl bytes) vs columnar NDJSON readers and kirvl_parse(...).records + from_pylist",
           "ratios are ours/theirs (<1: kirv_native is faster); peak = resident-set growth / Table.nbytes",
           f"{'size':6} {'ours':8} {'ms':>7} {'MB/s':>5} " + " ".join(f"{n:>11}" for n in names)
           + f" {'peak':>6} {'cold':>6} {'c-file':>6}"]
    for row in rows:
        for ours, key in (("default", "ours_s"), ("1 thread", "ours_1t_s")):
            cells = []
            for name in names:
                theirs = row["peers"].get(name)
                cells.append(f"{row[key] / theirs:>11.2f}" if theirs else f"{'-':>11}")
            cold_heap = row["cold_peak"] - row["cold_file_pages"]
            peaks = (f" {row['peak'] / row['table']:>6.2f} {row['cold_peak'] / row['table']:>6.2f}"
                     f" {cold_heap / row['table']:>6.2f}" if key == "ours_s" else "")
            out.append(f"{row['size']:6} {ours:8} {row[key] * 1e3:>7.1f} {row['bytes'] / row[key] / 1e6:>5.0f} "
                       + " ".join(cells) + peaks)
    return "\n".join(out)


def dask_scaling(target: int, copies: int) -> dict:
    import distributed

    from kirv import dask as kirv_dask

    _, text, _ = kirvl_records.generate(target)
    with tempfile.TemporaryDirectory() as folder:
        for i in range(copies):
            with open(os.path.join(folder, f"part{i}.kirvl"), "w", encoding="utf-8") as out:
                out.write(text)
        times = {}
        for workers in (1, 2):
            with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                          dashboard_address=None) as cluster, distributed.Client(cluster):
                df = kirv_dask.read_kirvl(os.path.join(folder, "*.kirvl"), blocksize="16MiB")
                best = float("inf")
                for _ in range(3):
                    start = time.perf_counter()
                    df["balance"].sum().compute()
                    best = min(best, time.perf_counter() - start)
                times[workers] = best
    return {"bytes": len(text.encode()) * copies, "partitions": df.npartitions, "times": times}


def report_dask(result: dict) -> str:
    one, two = result["times"][1], result["times"][2]
    return (f"dask read_kirvl + sum over {result['bytes'] / 1e6:.0f} MB in {result['partitions']} partitions: "
            f"1 worker {one:.2f} s, 2 workers {two:.2f} s, speed-up {one / two:.2f}x")


def run(quick: bool, with_dask: bool = True) -> dict:
    rows = measure(SIZES_QUICK if quick else SIZES_FULL, quick)
    print()
    print(report(rows))
    result = {"arrow": rows}
    if with_dask:
        scaling = dask_scaling(10_000_000 if quick else 50_000_000, 4)
        print(report_dask(scaling))
        result["dask"] = scaling
    return result


if __name__ == "__main__":
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--no-dask", action="store_true", help="skip the Dask scaling measurement")
    ap.add_argument("--json", metavar="PATH", help="also write the figures to PATH as JSON")
    args = ap.parse_args()
    figures = run(args.quick, not args.no_dask)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            json.dump(figures, out, indent=2)
