"""The plug-in step of the marker chain: which chain entry reaches a
plug-in, with which arguments and value, and what is stored."""

import json

import pytest

import kirv_native
from plugin_files import package, wasm


@pytest.fixture
def base(tmp_path):
    packages = tmp_path / "kirv_packages"
    for name, module in (("echo", "echo"), ("tag", "tag"), ("count", "counter")):
        package(packages, f"@p/{name}", {"kirv-pkg.kirv": "type markers\n", "src/main.wasm": wasm(module)})
    return tmp_path


def resolve(body, base, env=None):
    text = "!active\n!use @p/echo\n!use @p/tag\n!use @p/count\n" + body
    return kirv_native.parse_active(text, env=env or {}, base_path=str(base))


def echoed(result):
    """The input a plug-in received, which echo returns as its value."""
    return json.loads(result)


@pytest.mark.parametrize(
    "line, expected",
    [
        # The arguments are the entries after the plug-in marker.
        ("x:echo:a:b v", {"args": ["a", "b"], "marker": "echo", "value": "v"}),
        # Built-in names before it are skipped; the key's value as the
        # earlier steps left it is sent.
        ("x:ref:echo n\nn 5", {"args": [], "marker": "echo", "value": "5"}),
        ("x:unique:echo\n  - a\n  - a\n  - 1", {"args": [], "marker": "echo", "value": '["a",1]'}),
        # Only the first plug-in marker runs; later entries are its arguments.
        ("x:echo:tag v", {"args": ["tag"], "marker": "echo", "value": "v"}),
        # A key line without a value opens an (empty) object.
        ("x:echo", {"args": [], "marker": "echo", "value": "{}"}),
    ],
)
def test_plugin_receives_marker_arguments_and_value(base, line, expected):
    assert echoed(resolve(line + "\n", base)["x"]) == expected


def test_plugin_results_keep_their_type(base):
    assert resolve("x:count\n", base)["x"] == 6


def test_built_in_names_never_reach_a_plugin(base):
    # tag.wasm registers env, but env stays the built-in lookup.
    result = resolve("x:env NAME\ny:env:tag NAME\n", base, env={"NAME": "from-env"})
    assert result == {"x": "from-env", "y": "tagged"}


def test_unreserved_built_in_step_also_runs_the_plugin(base):
    # sort is a built-in step but not a reserved name: tag.wasm, which
    # registers it, runs after the step.
    assert resolve("x:sort\n  - b\n  - a\n", base)["x"] == "tagged"


def test_secret_never_reaches_a_plugin_and_stays_hidden(base):
    result = kirv_native.parse_active_to_json(
        "!active\n!use @p/echo\nx:secret:echo hunter2\n", env={}, base_path=str(base)
    )
    assert json.loads(result) == {"x": "[SECRET]"}
    assert "hunter2" not in result


def test_failed_application_is_stored_as_wasm_error(base):
    line = "x:echo " + "a" * (256 * 1024) + "\n"
    assert resolve(line, base)["x"] == "WASM_ERR: marker input too large"


def test_plugin_result_is_checked_by_the_key_constraints(base):
    assert resolve("x[max:5]:count\n", base)["x"].startswith("CONSTRAINT_ERR: ")


def test_document_without_plugins_leaves_unknown_markers_alone(tmp_path):
    result = kirv_native.parse_active("!active\nx:echo v\n", env={}, base_path=str(tmp_path))
    assert result == {"x": "v"}


def test_each_application_finds_the_plugin_as_instantiated(tmp_path):
    # scribble answers 1111111 when its memory, global, table and segments
    # are as instantiation left them, then changes them all; a value
    # ending in t traps and one ending in f runs out of fuel after that.
    files = {"kirv-pkg.kirv": "type markers\n", "src/main.wasm": wasm("scribble")}
    package(tmp_path / "kirv_packages", "@p/scribble", files)
    lines = ["a", "b", "t", "c", "f", "d"]
    text = "!active\n!use @p/scribble\n" + "".join(f"k{i}:scribble {v}\n" for i, v in enumerate(lines))
    result = kirv_native.parse_active(text, env={}, base_path=str(tmp_path))
    assert result == {
        "k0": "1111111",
        "k1": "1111111",
        "k2": "WASM_ERR: kirv_apply failed: unreachable executed",
        "k3": "1111111",
        "k4": "WASM_ERR: kirv_apply failed: out of fuel (10000000 instructions)",
        "k5": "1111111",
    }
