"""!use packages: text packages, plug-in packages and their manifests,
nesting, and confinement to the packages directory."""

import os

import pytest

import kirv_native
from plugin_files import package, wasm, write

NESTING_ERROR = "NESTING_ERR: package nesting exceeds the include depth limit"


@pytest.fixture
def base(tmp_path):
    return tmp_path / "base"


@pytest.fixture
def packages(base):
    return base / "kirv_packages"


def resolve(text, base, env=None):
    return kirv_native.parse_active("!active\n" + text, env=env or {}, base_path=str(base))


@pytest.mark.parametrize(
    "files, expected",
    [
        ({"src/main.kirv": "port 1\n"}, {"port": 1}),
        # A wasm line alone does not make a plug-in package.
        ({"kirv-pkg.kirv": "wasm plugin.wasm\n", "src/main.kirv": "port 2\n"}, {"port": 2}),
        (
            {"kirv-pkg.kirv": "entry docs/pkg.kirv\nmain other.kirv\n", "docs/pkg.kirv": "a 1\n", "other.kirv": "b 2\n"},
            {"a": 1},
        ),
        ({"kirv-pkg.kirv": "main  x.kirv\n", "x.kirv": "x 1\n"}, {"x": 1}),
        ({"kirv-pkg.kirv": "main\tx.kirv\n", "x.kirv": "x 1\n", "src/main.kirv": "main 1\n"}, {"main": 1}),
        # A manifest that is not UTF-8 counts as no manifest.
        ({"kirv-pkg.kirv": b"entry x.kirv\n\xff\n", "x.kirv": "x 1\n", "src/main.kirv": "main 1\n"}, {"main": 1}),
        # Missing main document, or one that is not UTF-8: skipped.
        ({"kirv-pkg.kirv": "entry gone.kirv\n"}, None),
        ({"src/main.kirv": b"x \xff\n"}, None),
        ({"src/main.kirv/inner": "a directory, not a file\n"}, None),
    ],
)
def test_text_package_main_document(base, packages, files, expected):
    package(packages, "@lib/util", files)
    result = resolve("!use @lib/util\nown 1\n", base)
    assert result.get("util") == expected
    assert result["own"] == 1


def test_text_packages_fill_only_free_names_and_later_aliases_win(base, packages):
    package(packages, "@p/one", {"src/main.kirv": "v 1\n"})
    package(packages, "@p/two", {"src/main.kirv": "v 2\n"})
    result = resolve("!use @p/one as shared\n!use @p/two as shared\n!use @p/one\none kept\n", base)
    assert result == {"shared": {"v": 2}, "one": "kept"}


def test_active_package_resolves_with_the_outer_env_and_its_own_directory(base, packages):
    package(
        packages,
        "@p/cfg",
        {
            "src/main.kirv": "!active\nhost:env HOST\nlocal:include near.kirv\n",
            "src/near.kirv": "n 1\n",
        },
    )
    write(base / "near.kirv", "n outer\n")
    result = resolve("!use @p/cfg\nref:ref cfg.host\n", base, env={"HOST": "db.example"})
    assert result["cfg"] == {"host": "db.example", "local": {"n": 1}}
    # Package values are merged before the chains run, so markers see them.
    assert result["ref"] == "db.example"


def test_packages_using_each_other_stop_at_the_include_limit(base, packages):
    # Each package's own packages directory is the shared one.
    for name, other in (("a", "b"), ("b", "a")):
        files = {"kirv-pkg.kirv": "entry main.kirv\n", "main.kirv": f"!active\n!use @{other}\nme {name}\n"}
        os.symlink(packages, package(packages, f"@{name}", files) / "kirv_packages")
    value, levels = resolve("!use @a as a\n", base)["a"], 0
    while isinstance(value, dict):
        assert value["me"] == "ab"[levels % 2]
        value, levels = value["@b" if levels % 2 == 0 else "@a"], levels + 1
    assert (levels, value) == (16, NESTING_ERROR)


@pytest.mark.parametrize(
    "reference, files",
    [
        ("@../../outside", {}),
        ("@lib/../../../outside", {}),
        ("@lib/escape", {"kirv-pkg.kirv": "entry ../../../outside/src/main.kirv\n"}),
        ("@lib/rooted", {"kirv-pkg.kirv": "entry {outside}/src/main.kirv\n"}),
        ("@lib/plugin", {"kirv-pkg.kirv": "main {outside}/src/echo.wasm\n"}),
    ],
)
def test_packages_stay_inside_the_packages_directory(base, packages, tmp_path, reference, files):
    outside = tmp_path / "outside"
    write(outside / "src" / "main.kirv", "password hunter2\n")
    write(outside / "src" / "echo.wasm", wasm("echo"))
    files = {path: text.replace("{outside}", str(outside)) for path, text in files.items()}
    package(packages, "@lib", {})
    if files:
        package(packages, reference, files)
    result = resolve(f"!use {reference} as pkg\nx:echo v\n", base)
    assert result == {"x": "v"}


def test_symlinked_package_leading_outside_is_skipped(base, packages, tmp_path):
    write(tmp_path / "outside" / "src" / "main.kirv", "password hunter2\n")
    packages.mkdir(parents=True)
    os.symlink(tmp_path / "outside", packages / "@linked")
    assert resolve("!use @linked\n", base) == {}


@pytest.mark.parametrize(
    "manifest, module_path",
    [
        ("type markers\n", "src/main.wasm"),
        ("main lib/tool.wasm\n", "lib/tool.wasm"),
        ("type markers\nwasm bin/p.wasm\n", "bin/p.wasm"),
    ],
)
def test_plugin_package_module_path(base, packages, manifest, module_path):
    package(packages, "@x/up", {"kirv-pkg.kirv": manifest, module_path: wasm("examples/plugins/upper.wat")})
    assert resolve("!use @x/up\nname:upper kirv\n", base) == {"name": "KIRV"}


@pytest.mark.parametrize(
    "module, expected",
    [
        (None, None),
        (b"not wasm", "WASM_ERR: WASM compile error: "),
        (b"\0" * 3_000_000, "WASM_ERR: WASM module too large (3000000 bytes, max 2097152)"),
    ],
)
def test_plugin_package_with_a_bad_module(base, packages, module, expected):
    files = {"kirv-pkg.kirv": "type markers\n"}
    if module is not None:
        files["src/main.wasm"] = module
    package(packages, "@p/bad", files)
    result = resolve("!use @p/bad\n", base)
    if expected is None:
        assert result == {}
    else:
        assert result["bad"].startswith(expected)


def test_two_plugin_packages_providing_one_marker(base, packages):
    package(packages, "@p/first", {"kirv-pkg.kirv": "type markers\n", "src/main.wasm": wasm("tag")})
    # The second lists tag too, plus its own name, which must not work.
    package(packages, "@p/second", {"kirv-pkg.kirv": "type markers\n", "src/main.wasm": wasm("tag")})
    package(packages, "@p/third", {"kirv-pkg.kirv": "type markers\n", "src/main.wasm": wasm("echo")})
    result = resolve("!use @p/first\n!use @p/second\n!use @p/third\nt:tag x\ne:echo\n", base)
    assert result["second"] == "WASM_ERR: marker 'env' already registered by another module"
    assert result["t"] == "tagged"
    assert result["e"].startswith('{"args":[]')
    assert "first" not in result and "third" not in result


def test_plugins_of_a_package_document_serve_that_document_only(base, packages):
    package(packages, "@p/up", {"kirv-pkg.kirv": "type markers\n", "src/main.wasm": wasm("examples/plugins/upper.wat")})
    inner = package(packages, "@p/inner", {"src/main.kirv": "!active\n!use @p/up\nv:upper inner\n"})
    os.symlink(packages, inner / "src" / "kirv_packages")
    result = resolve("!use @p/inner\nv:upper outer\n", base)
    assert result == {"inner": {"v": "INNER"}, "v": "outer"}
