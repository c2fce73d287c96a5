"""load and save: whole files, UTF-8 and the operating system's errors."""

import os

import pytest

import kirv_native


def test_save_then_load(tmp_path):
    path = str(tmp_path / "doc.kirv")
    data = {"name": "kirv", "port": 80, "nested": {"on": True}, "tags": ["a", "b"], "text": "one\ntwo"}
    assert kirv_native.save(path, data) is None
    assert kirv_native.load(path) == data
    kirv_native.save(file_path=path, obj={"replaced": 1})
    assert kirv_native.load(file_path=path) == {"replaced": 1}


def test_load_reads_utf8_with_bom(tmp_path):
    path = tmp_path / "bom.kirv"
    path.write_bytes("\ufeffnom café\n".encode())
    assert kirv_native.load(str(path)) == {"nom": "café"}


def test_load_rejects_invalid_utf8(tmp_path):
    path = tmp_path / "latin1.kirv"
    path.write_bytes(b"k caf\xe9\n")
    with pytest.raises(OSError) as error:
        kirv_native.load(str(path))
    assert str(error.value) == "stream did not contain valid UTF-8"


@pytest.mark.parametrize(
    "make_path, errno, subclass",
    [
        (lambda d: d / "missing.kirv", 2, FileNotFoundError),
        (lambda d: d, 21, IsADirectoryError),
        # An existing file's name followed by a NUL names no file.
        (lambda d: (d / "x.kirv").write_text("a 1\n") and f"{d / 'x.kirv'}\0", 22, OSError),
    ],
)
def test_load_os_errors(tmp_path, make_path, errno, subclass):
    with pytest.raises(subclass) as error:
        kirv_native.load(str(make_path(tmp_path)))
    assert str(error.value) == f"{os.strerror(errno)} (os error {errno})"


def test_save_os_error(tmp_path):
    with pytest.raises(FileNotFoundError) as error:
        kirv_native.save(str(tmp_path / "no" / "such" / "dir.kirv"), {"a": 1})
    assert str(error.value) == "No such file or directory (os error 2)"


def test_save_conversion_error_writes_nothing(tmp_path):
    path = tmp_path / "out.kirv"
    with pytest.raises(TypeError):
        kirv_native.save(str(path), {"a": {1, 2}})
    assert not path.exists()
