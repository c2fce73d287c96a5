"""The worst inputs the module's own limits let through, each run alone in
a fresh process: none may take more than 2 s of CPU or 1 GiB of memory,
and each must really reach the limit it is built for (a warning, a
diagnostic or an error naming it), so that no case silently shrinks. The
cases and the measuring live in bench/ (limit_cases.py, limits.py), which
also prints them as a table. Cases known to cost more carry their finding
and are expected to fail until it is mended."""

import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "bench"))

import limit_cases  # noqa: E402
import limits  # noqa: E402


def case_param(case):
    marks = [pytest.mark.xfail(strict=True, reason=case.finding)] if case.finding else []
    return pytest.param(case.name, id=case.name, marks=marks)


@pytest.mark.parametrize("name", [case_param(c) for c in limit_cases.CASES])
def test_worst_input_within_the_resource_limits(name):
    m = limits.run_case(name)
    assert not m.reached, f"{name} did not reach its limit: {m.reached}"
    # CPU time, not wall time, so that a loaded machine does not fail it.
    assert m.cpu_s < limits.CPU_LIMIT_S, f"{name}: {m.cpu_s:.2f} s of CPU"
    assert m.peak_mib < limits.RSS_LIMIT_MIB, f"{name}: {m.peak_mib:.0f} MiB resident"
