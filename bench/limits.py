"""What the module's limits cost: each case of bench/limit_cases.py, the
worst input a decoder still accepts (or the first its limits refuse), run
alone in a fresh process.

    .venv/bin/python bench/limits.py [--cases name,name]
    make bench BENCH_ARGS=--limits

Each case runs in a child process that imports the module and builds the
input (the baseline), then makes the one call. The child reports the CPU
time (user + system, getrusage of the process) and the wall time of that
call alone; the peak resident set of the process during the call (VmHWM,
reset to the resident set just before the call through
/proc/self/clear_refs, so the building of the input does not count), which
includes the baseline; and that peak less the baseline's resident set,
which is what the call itself added. A case whose call does not reach its
limit is marked `NOT REACHED`.
"""

from __future__ import annotations

import argparse
import gc
import json
import os
import pathlib
import resource
import subprocess
import sys
import tempfile
import time
import traceback
import warnings
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

CPU_LIMIT_S = 2.0
RSS_LIMIT_MIB = 1024
# A case that runs away (a hang, an endless loop) ends here instead of
# holding up the table or the test run.
CHILD_CPU_CAP_S = 60
CHILD_TIMEOUT_S = 300


def _bound_cpu() -> None:
    resource.setrlimit(resource.RLIMIT_CPU, (CHILD_CPU_CAP_S, CHILD_CPU_CAP_S))


@dataclass
class Measurement:
    name: str
    surface: str
    limit: str
    input_bytes: int
    cpu_s: float
    wall_s: float
    peak_mib: float
    baseline_mib: float
    reached: str  # empty when the case met its limit, else why not
    finding: str  # why a case is known to cost more than the limits allow

    @property
    def call_mib(self) -> float:
        return self.peak_mib - self.baseline_mib


def _status_mib(field: str) -> float:
    with open("/proc/self/status", encoding="ascii") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024  # kB
    raise RuntimeError(f"no {field} in /proc/self/status")


def _reset_peak() -> None:
    """Lowers the process's peak resident set to its current one, so that
    the peak read after the call is the call's own (Linux 4.0 and later)."""
    gc.collect()
    with open("/proc/self/clear_refs", "w", encoding="ascii") as refs:
        refs.write("5")


def _cpu_s() -> float:
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def child(name: str) -> dict:
    """Runs one case in this process; what the parent reads back."""
    import limit_cases

    case = next(c for c in limit_cases.CASES if c.name == name)
    with tempfile.TemporaryDirectory(prefix="kirv-limits-") as directory:
        payload = case.build(pathlib.Path(directory))
        outcome = limit_cases.Outcome()
        _reset_peak()
        baseline = _status_mib("VmRSS")
        cpu0, wall0 = _cpu_s(), time.perf_counter()
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            try:
                outcome.result = case.call(payload)
            except Exception as error:  # the refused cases expect one
                outcome.error = error
        cpu, wall = _cpu_s() - cpu0, time.perf_counter() - wall0
        peak = _status_mib("VmHWM")
        outcome.warnings = [str(w.message) for w in caught]
        try:
            case.reached(outcome)
            reached = ""
        except Exception:  # noqa: BLE001 - any fault of the check means the limit was not shown
            reached = traceback.format_exc(limit=2)
        return {"name": name, "surface": case.surface, "limit": case.limit, "input_bytes": case.size(payload),
                "cpu_s": cpu, "wall_s": wall, "peak_mib": peak, "baseline_mib": baseline, "reached": reached,
                "finding": case.finding}


def run_case(name: str) -> Measurement:
    """Runs one case in a fresh process."""
    done = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", name], capture_output=True,
                          text=True, check=False, timeout=CHILD_TIMEOUT_S, preexec_fn=_bound_cpu)
    if done.returncode != 0:
        raise RuntimeError(f"case {name} failed (exit {done.returncode}):\n{done.stderr[-3000:]}")
    return Measurement(**json.loads(done.stdout.strip().splitlines()[-1]))


def _size(n: int) -> str:
    return f"{n / 1e6:.1f} MB" if n >= 100_000 else f"{n / 1e3:.1f} kB"


def format_table(rows: list[Measurement]) -> str:
    head = ["surface", "limit exercised", "input", "CPU s", "wall s", "peak MiB", "call +MiB"]
    body = [[r.surface, r.limit + ("  NOT REACHED" if r.reached else ""), _size(r.input_bytes),
             f"{r.cpu_s:.2f}", f"{r.wall_s:.2f}", f"{r.peak_mib:.0f}", f"{r.call_mib:.0f}"] for r in rows]
    widths = [max(len(c) for c in col) for col in zip(head, *body)]

    def line(cells: list[str]) -> str:
        return "  ".join(c.ljust(w) if i < 2 else c.rjust(w) for i, (c, w) in enumerate(zip(cells, widths)))

    note = ("CPU and wall: the call alone; peak MiB: the child's peak resident set during the call, input and "
            "interpreter included; call +MiB: that peak less the resident set before the call")
    return "\n".join(["resource limits: the worst input each decoder accepts, one fresh process per row", note,
                      line(head), line(["-" * w for w in widths])] + [line(c) for c in body])


def run(names: list[str] | None = None) -> list[Measurement]:
    import limit_cases

    rows = []
    for case in limit_cases.CASES:
        if names and case.name not in names:
            continue
        print(f"  measuring {case.name}", file=sys.stderr, flush=True)
        rows.append(run_case(case.name))
    print(format_table(rows))
    over = [r.name for r in rows if r.cpu_s > CPU_LIMIT_S or r.peak_mib > RSS_LIMIT_MIB or r.reached]
    if over:
        print(f"over {CPU_LIMIT_S:.0f} s CPU or {RSS_LIMIT_MIB} MiB, or short of the limit: {', '.join(over)}")
    for r in rows:
        if r.finding:
            print(f"known: {r.name}: {r.finding}")
    return rows


def main(argv: list[str] | None = None) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--cases", help="comma-separated case names (default: all)")
    ap.add_argument("--child", metavar="NAME", help=argparse.SUPPRESS)
    args = ap.parse_args(argv)
    if args.child:
        print(json.dumps(child(args.child)))
        return 0
    run(args.cases.split(",") if args.cases else None)
    return 0


if __name__ == "__main__":
    sys.exit(main())
