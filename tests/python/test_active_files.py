"""Files named by !active documents: includes, imports, watch and fallback,
confined to the base directory, and the file entry points."""

import json
import os

import pytest

import kirv_native


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")
    return path


@pytest.fixture
def tree(tmp_path):
    base = tmp_path / "base"
    write(base / "a.kirv", "port 5432\nhost db\n")
    write(base / "sub" / "nested.kirv", "!active\nup:include ../a.kirv\nsib:include sib.kirv\n")
    write(base / "sub" / "sib.kirv", "x 1\n")
    write(base / "notes.txt", "  remember me \n")
    write(base / "package.json", json.dumps({"app": {"build": 42, "tags": ["a"]}, "a.b": 1}))
    write(base / "conf.kirv", "a\n  b deep\n")
    write(base / "bad.kirv", "x 1\n")
    (base / "bad.kirv").write_bytes(b"x \xff\n")
    write(tmp_path / "secret.kirv", "password hunter2\n")
    os.symlink(tmp_path / "secret.kirv", base / "link.kirv")
    return base


def resolve(body, base):
    return kirv_native.parse_active("!active\n" + body, env={}, base_path=str(base))


@pytest.mark.parametrize(
    "line, expected",
    [
        ("cfg:include a.kirv", {"port": 5432, "host": "db"}),
        ("cfg:import a.kirv", {"port": 5432, "host": "db"}),
        ("cfg:include sub/../a.kirv", {"port": 5432, "host": "db"}),
        # An included document resolves against, and is confined to, its own
        # directory.
        (
            "cfg:include sub/nested.kirv",
            {"up": "INCLUDE_ERR: SECURITY: path escapes base directory: '../a.kirv'", "sib": {"x": 1}},
        ),
        ("cfg:include /etc/passwd", "INCLUDE_ERR: SECURITY: rooted paths are not allowed: '/etc/passwd'"),
        ("cfg:include \\etc\\passwd", "INCLUDE_ERR: SECURITY: rooted paths are not allowed: '\\etc\\passwd'"),
        ("cfg:include ../secret.kirv", "INCLUDE_ERR: SECURITY: path escapes base directory: '../secret.kirv'"),
        ("cfg:include ../missing.kirv", "INCLUDE_ERR: SECURITY: path traversal detected: '../missing.kirv'"),
        ("cfg:include link.kirv", "INCLUDE_ERR: SECURITY: path escapes base directory: 'link.kirv'"),
        ("cfg:include missing.kirv", "INCLUDE_ERR: file not found: missing.kirv"),
        ("cfg:include bad.kirv", "INCLUDE_ERR: stream did not contain valid UTF-8"),
        # The name before the NUL exists, but the name as written does not.
        ("cfg:include a.kirv\0x", "INCLUDE_ERR: Invalid argument (os error 22)"),
        # A read failure lets the chain go on.
        ("cfg:watch:prompt a.kirv\0x", "cfg (KIRV):\n```kirv\nWATCH_ERR: Invalid argument (os error 22)\n```"),
        ("cfg:fallback:d a.kirv\0x", "d"),
        ("cfg[required]:include 5", 5),
        ("cfg:include:ref a.kirv", {"port": 5432, "host": "db"}),
        ("cfg:watch notes.txt", "remember me"),
        ("cfg:watch:app.build package.json", 42),
        ("cfg:watch:app.tags package.json", ["a"]),
        ("cfg:watch:app.none package.json", None),
        ("cfg:watch:a.b conf.kirv", "deep"),
        ("cfg:watch missing.txt", "WATCH_ERR: file not found: missing.txt"),
        ("cfg:watch:default:x ../secret.kirv", "WATCH_ERR: SECURITY: path escapes base directory: '../secret.kirv'"),
        ("cfg:fallback:default.png a.kirv", "a.kirv"),
        ("cfg:fallback:default.png custom.png", "default.png"),
        ("cfg:fallback:default.png ../secret.kirv", "default.png"),
        ("cfg:fallback missing.png", "missing.png"),
        ("cfg:fallback:d null", "d"),
    ],
)
def test_file_markers(tree, line, expected):
    assert resolve(line + "\n", tree)["cfg"] == expected


def test_include_ends_the_chain(tree):
    # The chain's constraint step never runs after an include.
    doc = resolve("cfg[min:100, required]:include a.kirv\n", tree)
    assert doc["cfg"] == {"port": 5432, "host": "db"}


def test_file_level_includes_feed_placeholders(tree):
    write(tree / "b.kirv", "port 1\n")
    one = resolve("!include a.kirv base\nv {port:base}/{host:include}\n", tree)
    assert one["v"] == "5432/db"
    two = resolve("!include a.kirv\n!include b.kirv\nv {port:a}/{port:b}/{port:include}\n", tree)
    assert two["v"] == "5432/1/{port:include}"
    skipped = resolve("!include ../secret.kirv s\n!include missing.kirv m\nv {password:s}{x:m}\n", tree)
    assert skipped["v"] == "{password:s}{x:m}"
    keyed = resolve("cfg:include a.kirv\nv {port:cfg}\n", tree)
    assert keyed == {"cfg": {"port": 5432, "host": "db"}, "v": "5432"}


def test_include_depth_limit(tmp_path):
    for level in range(18):
        write(tmp_path / f"d{level}.kirv", f"!active\nnext:include d{level + 1}.kirv\n")
    doc = kirv_native.load_active(str(tmp_path / "d0.kirv"))
    node = doc
    for _ in range(16):
        node = node["next"]
    assert node == {"next": "INCLUDE_ERR: max include depth (16) exceeded"}


@pytest.mark.parametrize(
    "text",
    [
        "!active\nme:include self.kirv\n",
        "!active\n!include self.kirv\n",
        "!active\na:include self.kirv\nb:include self.kirv\nc:include self.kirv\nd:watch self.kirv\n",
    ],
    ids=["key", "file-level", "fan-out"],
)
def test_self_inclusion_ends(tmp_path, text):
    write(tmp_path / "self.kirv", text)
    doc = kirv_native.load_active(str(tmp_path / "self.kirv"))
    assert isinstance(doc, dict)


def test_fan_out_is_bounded_by_the_file_budget(tmp_path):
    write(tmp_path / "self.kirv", "!active\na:include self.kirv\nb:include self.kirv\nc:include self.kirv\n")
    text = json.dumps(kirv_native.load_active(str(tmp_path / "self.kirv")))
    assert "INCLUDE_ERR: SECURITY: too many files read (max 4096 files, 67108864 bytes per resolution)" in text


def test_file_size_limit(tmp_path):
    big = tmp_path / "big.kirv"
    with open(big, "wb") as f:
        f.truncate(10 * 1024 * 1024 + 1)
    doc = kirv_native.parse_active("!active\ncfg:include big.kirv\n", base_path=str(tmp_path))
    assert doc["cfg"] == "INCLUDE_ERR: SECURITY: file too large (10485761 bytes, max 10485760)"


def test_load_active_resolves_against_the_files_directory(tree, monkeypatch):
    write(tree / "main.kirv", "!active\ncfg:include a.kirv\n")
    assert kirv_native.load_active(str(tree / "main.kirv"))["cfg"]["port"] == 5432
    write(tree / "other" / "a.kirv", "port 1\n")
    assert kirv_native.load_active(str(tree / "main.kirv"), base_path=str(tree / "other"))["cfg"] == {"port": 1}
    # A bare file name resolves against the current directory, and stays
    # confined to it.
    monkeypatch.chdir(tree)
    assert kirv_native.load_active("main.kirv")["cfg"]["port"] == 5432
    write(tree / "escape.kirv", "!active\ncfg:include ../secret.kirv\n")
    assert kirv_native.load_active("escape.kirv")["cfg"].startswith("INCLUDE_ERR: SECURITY: path escapes")
    assert kirv_native.parse_active("!active\ncfg:include ../secret.kirv\n", base_path="")["cfg"].startswith(
        "INCLUDE_ERR: SECURITY: path escapes"
    )


def test_load_active_errors(tmp_path):
    with pytest.raises(FileNotFoundError):
        kirv_native.load_active(str(tmp_path / "missing.kirv"))
    (tmp_path / "bad.kirv").write_bytes(b"\xff")
    with pytest.raises(OSError, match="stream did not contain valid UTF-8"):
        kirv_native.load_active(str(tmp_path / "bad.kirv"))
