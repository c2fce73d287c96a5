"""The worst inputs the module's own limits let through, each run alone in
a fresh process: none may take more than 2 s of CPU or 1 GiB of memory,
and each must really reach the limit it is built for (a warning, a
diagnostic or an error naming it), so that no case silently shrinks. The
cases and the measuring live in bench/ (limit_cases.py, limits.py), which
also prints them as a table. A case known to cost more carries its finding:
it must still reach its limit, and is reported as an expected failure while
it costs more than allowed."""

import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "bench"))

import limit_cases  # noqa: E402
import limits  # noqa: E402


@pytest.mark.parametrize("case", limit_cases.CASES, ids=[c.name for c in limit_cases.CASES])
def test_worst_input_within_the_resource_limits(case):
    m = limits.run_case(case.name)
    assert not m.reached, f"{case.name} did not reach its limit: {m.reached}"
    # CPU time, not wall time, so that a loaded machine does not fail it.
    over = []
    if m.cpu_s >= limits.CPU_LIMIT_S:
        over.append(f"{m.cpu_s:.2f} s of CPU")
    if m.peak_mib >= limits.RSS_LIMIT_MIB:
        over.append(f"{m.peak_mib:.0f} MiB resident")
    if over and case.finding:
        pytest.xfail(f"{case.finding}: {', '.join(over)}")
    assert not over, f"{case.name}: {', '.join(over)}"
