"""What Python code expects of a library: __version__, path-like paths, any
mapping as an environment, and OSErrors that carry errno and filename."""

import collections.abc
import importlib.metadata
import os
import pathlib
import pickle
import types

import pytest

import kirv_native


def test_version_is_the_distributions():
    assert kirv_native.__version__ == importlib.metadata.version("kirv-native")


class BytesPath:
    """An os.PathLike whose path is bytes, as os.fsencode gives."""

    def __init__(self, path):
        self.path = os.fsencode(path)

    def __fspath__(self):
        return self.path


@pytest.fixture
def tree(tmp_path):
    (tmp_path / "doc.kirv").write_text("!active\nname app\ndb:include db.kirv\n")
    (tmp_path / "db.kirv").write_text("host h\n")
    (tmp_path / "r.kirvl").write_text("!kirvl 1\n!fields id(int)\n1\n")
    return tmp_path


PATH_CALLS = {
    "load": lambda p, d: kirv_native.load(p(d / "db.kirv")),
    "load_active": lambda p, d: kirv_native.load_active(p(d / "doc.kirv")),
    "load_active base_path": lambda p, d: kirv_native.load_active(p(d / "doc.kirv"), base_path=p(d)),
    "parse_active base_path": lambda p, d: kirv_native.parse_active("!active\nx:include db.kirv\n", base_path=p(d)),
    "parse_active_to_json base_path": lambda p, d: kirv_native.parse_active_to_json(
        "!active\nx:include db.kirv\n", None, p(d)
    ),
    "parse_tool base_path": lambda p, d: kirv_native.parse_tool("!active\nt\n  x:include db.kirv\n", base_path=p(d)),
    "save": lambda p, d: (kirv_native.save(p(d / "out.kirv"), {"a": 1}), (d / "out.kirv").read_text()),
    "kirvl_load": lambda p, d: kirv_native.kirvl_load(p(d / "r.kirvl")).records,
    "kirvl_stream_file": lambda p, d: list(kirv_native.kirvl_stream_file(p(d / "r.kirvl"))),
}


@pytest.mark.parametrize("call", PATH_CALLS.values(), ids=PATH_CALLS.keys())
@pytest.mark.parametrize("make_path", [pathlib.Path, BytesPath], ids=["Path", "bytes PathLike"])
def test_path_like_paths_work_as_their_str(tree, call, make_path):
    assert call(make_path, tree) == call(str, tree)


def test_a_path_like_that_fails_raises_its_error():
    class Broken:
        def __fspath__(self):
            raise RuntimeError("no path today")

    with pytest.raises(RuntimeError, match="no path today"):
        kirv_native.load(Broken())


class Environment(collections.abc.Mapping):
    """A read-only mapping that is no dict."""

    def __init__(self, values):
        self.values = values

    def __getitem__(self, key):
        return self.values[key]

    def __iter__(self):
        return iter(self.values)

    def __len__(self):
        return len(self.values)


DOC = "!active\nport(int):env PORT\nhost:env:default:none HOST\n"


@pytest.mark.parametrize(
    "env",
    [{"PORT": "8"}, types.MappingProxyType({"PORT": "8"}), Environment({"PORT": "8"})],
    ids=["dict", "mappingproxy", "Mapping"],
)
def test_env_accepts_any_mapping_of_str_to_str(env):
    assert kirv_native.parse_active(DOC, env=env) == {"port": 8, "host": "none"}
    assert kirv_native.parse_tool_to_json("!active\nt\n  p:env PORT\n", env=env) == '{"params":{"p":8},"tool":"t"}'


def test_env_accepts_os_environ(monkeypatch):
    monkeypatch.setenv("PORT", "9")
    monkeypatch.setenv("HOST", "h")
    # The given mapping is the whole environment: a key it lacks is absent.
    assert kirv_native.parse_active(DOC, env=os.environ) == {"port": 9, "host": "h"}


@pytest.mark.parametrize(
    "env, message",
    [
        (Environment({"PORT": 8}), "argument 'env': 'int' object is not an instance of 'str'"),
        (Environment({1: "8"}), "argument 'env': 'int' object is not an instance of 'str'"),
        ([("PORT", "8")], "argument 'env': 'list' object is not an instance of 'dict'"),
    ],
)
def test_env_refuses_what_is_not_a_mapping_of_str_to_str(env, message):
    with pytest.raises(TypeError) as error:
        kirv_native.parse_active(DOC, env=env)
    assert str(error.value) == message


FAILING_CALLS = {
    "load": (lambda d: kirv_native.load(d / "missing.kirv"), "missing.kirv", FileNotFoundError, 2),
    "load directory": (lambda d: kirv_native.load(d), "", IsADirectoryError, 21),
    "load_active": (lambda d: kirv_native.load_active(str(d / "missing.kirv")), "missing.kirv", FileNotFoundError, 2),
    "save": (lambda d: kirv_native.save(d / "no" / "x.kirv", {}), "no/x.kirv", FileNotFoundError, 2),
    "kirvl_load": (lambda d: kirv_native.kirvl_load(d / "missing.kirvl"), "missing.kirvl", FileNotFoundError, 2),
    "kirvl_stream_file": (
        lambda d: kirv_native.kirvl_stream_file(d / "missing.kirvl"),
        "missing.kirvl",
        FileNotFoundError,
        2,
    ),
}


@pytest.mark.parametrize("call, name, kind, errno", FAILING_CALLS.values(), ids=FAILING_CALLS.keys())
def test_os_errors_carry_errno_and_filename_with_their_text_unchanged(tmp_path, call, name, kind, errno):
    with pytest.raises(kind) as error:
        call(tmp_path)
    assert error.value.errno == errno
    assert error.value.filename == str(tmp_path / name) if name else str(tmp_path)
    assert str(error.value) == f"{os.strerror(errno)} (os error {errno})"
    assert error.value.args == (str(error.value),)


def test_a_failure_without_an_error_number_has_errno_none(tmp_path):
    path = tmp_path / "latin1.kirv"
    path.write_bytes(b"k caf\xe9\n")
    with pytest.raises(OSError) as error:
        kirv_native.load(path)
    assert (error.value.errno, error.value.filename, str(error.value)) == (
        None,
        str(path),
        "stream did not contain valid UTF-8",
    )


def test_os_errors_print_and_pickle_as_their_builtin_kind(tmp_path):
    with pytest.raises(FileNotFoundError) as error:
        kirv_native.load(tmp_path / "missing.kirv")
    assert repr(error.value) == "FileNotFoundError('No such file or directory (os error 2)')"
    # Pickled (to cross to another process), it becomes the built-in kind
    # itself, with the same number, text and file.
    copy = pickle.loads(pickle.dumps(error.value))
    assert type(copy) is FileNotFoundError
    assert (copy.errno, copy.strerror, copy.filename) == (2, str(error.value), str(tmp_path / "missing.kirv"))
