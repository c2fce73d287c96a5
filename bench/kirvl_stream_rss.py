"""Peak memory of streaming a large KIRVL file with kirvl_stream_file.

    .venv/bin/python bench/kirvl_stream_rss.py [--gib 1.0] [--dir /tmp]

Writes KIRVL files of the records of bench/kirvl_records.py into a temporary
directory (a small one and one of at least --gib GiB), iterates each with
kirv_native.kirvl_stream_file in a fresh interpreter, and prints the peak
resident set of that interpreter against the file size and the size of one
record line. The files are deleted afterwards. Flat memory means the two peaks
are close although the files differ by orders of magnitude.
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kirvl_records  # noqa: E402

# Runs in the child: iterates the file and reports the record count and the
# peak resident set in KiB before and after. VmHWM is the child's own peak:
# ru_maxrss would carry the parent's over from before exec.
CHILD = """
import sys, kirv_native
def peak():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
before = peak()
count = 0
for record in kirv_native.kirvl_stream_file(sys.argv[1]):
    count += 1
print(count, before, peak())
"""

CHUNK_BYTES = 4_000_000


def write_file(path: str, min_bytes: int, chunk: str) -> int:
    """Header, then the chunk of record lines repeated until min_bytes; returns the size."""
    head, body = chunk.split("\n", 2)[:2], chunk.split("\n", 2)[2]
    data = body.encode()
    with open(path, "wb") as f:
        f.write(("\n".join(head) + "\n").encode())
        written = f.tell()
        while written < min_bytes:
            f.write(data)
            written += len(data)
    return written


def stream(path: str) -> tuple[int, int, int, float]:
    started = time.perf_counter()
    out = subprocess.run([sys.executable, "-c", CHILD, path], capture_output=True, text=True, check=True).stdout
    count, before, after = map(int, out.split())
    return count, before, after, time.perf_counter() - started


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--gib", type=float, default=1.0, help="size of the large file in GiB (default 1)")
    ap.add_argument("--dir", default=None, help="directory for the temporary files")
    args = ap.parse_args()

    records, chunk, _ = kirvl_records.generate(CHUNK_BYTES)
    record_bytes = max(len(line.encode()) + 1 for line in chunk.splitlines()[2:])
    print(f"kirvl_stream_file peak RSS; longest record line {record_bytes} bytes, "
          f"MAX_KIRVL_RECORD_BYTES {kirvl_records.kirv_native.MAX_KIRVL_RECORD_BYTES:,}")
    with tempfile.TemporaryDirectory(dir=args.dir) as directory:
        for label, size in (("small", 64 * 2**20), ("large", int(args.gib * 2**30))):
            path = os.path.join(directory, f"{label}.kirvl")
            nbytes = write_file(path, size, chunk)
            count, before, after, seconds = stream(path)
            os.remove(path)
            print(f"  {label:5} {nbytes / 2**20:9.1f} MiB  {count:>10,} records  peak RSS {after / 1024:7.1f} MiB "
                  f"(at start {before / 1024:.1f} MiB, growth {(after - before) / 1024:.1f} MiB)  "
                  f"{nbytes / seconds / 1e6:.0f} MB/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
