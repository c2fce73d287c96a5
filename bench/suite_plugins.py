"""Plug-ins (`--kinds plugins`, needs wat2wasm): the example plug-in
examples/plugins/upper.wat in a package, resolved by parse_active: the cost
of loading it and of one marker application (see run.py)."""

from __future__ import annotations

import os
import shutil
import subprocess
import tempfile

import harness
import kirv_native
from harness import Timing

KIND = "plugins"
PLUGIN_APPLICATIONS = 200


def _plugin_documents(n: int) -> dict[str, str]:
    use = "!active\n!use @bench/upper\n"
    return {
        "base": "!active\nx 1\n",
        "load": use + "x 1\n",
        "apply": use + "".join(f"k{i}:upper hi\n" for i in range(n)),
        "other": use + "".join(f"k{i}:other hi\n" for i in range(n)),
    }


def measure_plugins(timing: Timing, keep_gc: bool) -> dict | None:
    """Microseconds per module load and per marker application; None when
    wat2wasm is missing."""
    wat = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "plugins", "upper.wat")
    if shutil.which("wat2wasm") is None:
        return None
    with tempfile.TemporaryDirectory() as base:
        package = os.path.join(base, "kirv_packages", "@bench", "upper")
        os.makedirs(os.path.join(package, "src"))
        with open(os.path.join(package, "kirv-pkg.kirv"), "w") as f:
            f.write("type markers\n")
        module = os.path.join(package, "src", "main.wasm")
        subprocess.run(["wat2wasm", wat, "-o", module], check=True)
        docs = _plugin_documents(PLUGIN_APPLICATIONS)
        resolved = kirv_native.parse_active(docs["apply"], env={}, base_path=base)
        assert resolved["k0"] == "HI", resolved["k0"]
        t = {name: harness.best_of(lambda text: kirv_native.parse_active(text, env={}, base_path=base), text,
                                   timing, keep_gc)[0]
             for name, text in docs.items()}
        return {
            "module_bytes": os.path.getsize(module),
            "applications": PLUGIN_APPLICATIONS,
            "load_us": (t["load"] - t["base"]) * 1e6,
            "application_us": (t["apply"] - t["other"]) / PLUGIN_APPLICATIONS * 1e6,
            "resolve_with_applications_ms": t["apply"] * 1e3,
        }


def report(row: dict | None) -> str:
    if row is None:
        return "plug-ins: skipped (wat2wasm not found)"
    return "\n".join([
        f"plug-ins: examples/plugins/upper.wat ({row['module_bytes']:,} bytes) through parse_active",
        f"  load (validate, compile, instantiate, kirv_markers)   {row['load_us']:9.1f} us",
        f"  one application (instance as instantiated, kirv_alloc, kirv_apply) {row['application_us']:7.1f} us",
        f"  document with {row['applications']} applications        {row['resolve_with_applications_ms']:9.2f} ms",
    ])
