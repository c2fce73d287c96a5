"""kirv.dask on a real cluster of two worker processes: counts, sums and a
group-by over several files agree with the single-machine reader, also for
files with several field lists, block records across range boundaries, a
comment block and CRLF lines; and the range boundaries themselves."""

import io

import pytest

pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")
pa = pytest.importorskip("pyarrow")

import kirv_native  # noqa: E402
from kirv import dask as kirv_dask  # noqa: E402

BLOCKSIZE = 700  # small, so that many ranges start inside blocks


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            yield client


def records_file(first_id, count, newline="\n"):
    """Records under three field lists, every fifth with a block of a few
    lines, some with blank lines inside the block."""
    lines = ["# data", "!kirvl 1", "!fields id(int); group; value(float); meta[block]"]
    for i in range(first_id, first_id + count):
        if i == first_id + count // 3:
            lines.append("!fields id; group; value; note")
        if i == first_id + 2 * count // 3:
            lines.append("!fields group; id; value(float)")
        after_third = i >= first_id + 2 * count // 3
        lines.append(f"g{i % 4}; {i}; {i / 4}" if after_third else f"{i}; g{i % 4}; {i / 4}")
        if i % 5 == 0 and i < first_id + count // 3:
            lines += ["  meta", f"    k {i}", "", "    tags", "      - x", "      - y"]
    return newline.join(lines) + newline


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("kirvl")
    (folder / "a.kirvl").write_text(records_file(0, 300), encoding="utf-8")
    (folder / "b.kirvl").write_bytes(records_file(1000, 200, newline="\r\n").encode())
    # a comment block hides lines that look like records: read as one range
    (folder / "c.kirvl").write_text(
        "!kirvl 1\n!fields id; group; value\n###\n5000; gx; 1\n###\n" + "".join(
            f"{i}; g{i % 4}; {i}\n" for i in range(2000, 2100)), encoding="utf-8")
    return folder


def reference(folder):
    """The single-machine reader over every file, as one pandas frame."""
    tables = [kirv_native.kirvl_to_arrow(path)[0] for path in sorted(folder.glob("*.kirvl"))]
    return pa.concat_tables(tables, promote_options="permissive").to_pandas()


def test_lines_in_block_fall_on_range_starts(files):
    import fsspec

    fs = fsspec.filesystem("file")
    ranges, _ = kirv_dask.scan_file(fs, str(files / "a.kirvl"), BLOCKSIZE)
    data = (files / "a.kirvl").read_bytes()
    starts_in_block = [r["start"] for r in ranges if data[data.rfind(b"\n", 0, r["start"]) + 1:][:1] == b" "]
    assert len(ranges) > 5 and starts_in_block
    single, _ = kirv_dask.scan_file(fs, str(files / "c.kirvl"), 100)
    assert len(single) == 1


def test_counts_sums_and_group_by_agree(client, files):
    df = kirv_dask.read_kirvl(str(files / "*.kirvl"), blocksize=BLOCKSIZE)
    assert df.npartitions > 10
    expected = reference(files)
    assert list(df.columns) == list(expected.columns)
    count, total, groups = client.compute([df["id"].count(), df["value"].sum(),
                                           df.groupby("group")["value"].sum()], sync=True)
    assert count == len(expected) == 300 + 200 + 100
    assert total == pytest.approx(expected["value"].sum())
    assert groups.sort_index().to_dict() == pytest.approx(expected.groupby("group")["value"].sum().to_dict())
    ids = df["id"].compute()
    assert sorted(ids) == sorted(expected["id"])
    assert 5000 not in set(ids)


def test_columns_and_blocks_come_through(client, files):
    df = kirv_dask.read_kirvl(str(files / "a.kirvl"), blocksize=BLOCKSIZE, columns=["id", "meta"])
    frame = df.compute()
    expected = kirv_native.kirvl_to_arrow(files / "a.kirvl", columns=["id", "meta"])[0]
    assert list(frame["id"]) == expected.column("id").to_pylist()
    assert pa.array(frame["meta"]).to_pylist() == expected.column("meta").to_pylist()
    with pytest.raises(ValueError, match="column `nope` is not declared"):
        kirv_dask.read_kirvl(str(files / "a.kirvl"), columns=["nope"])


def test_to_kirvl_writes_a_file_per_partition(client, files, tmp_path):
    df = kirv_dask.read_kirvl(str(files / "*.kirvl"), blocksize=4096, columns=["id", "group", "value"])
    # The target directory does not exist yet: it is made, as dask's own writers do.
    paths = kirv_dask.to_kirvl(df, str(tmp_path / "out" / "part-*.kirvl"))
    assert len(paths) == df.npartitions
    back = kirv_dask.read_kirvl(str(tmp_path / "out" / "part-*.kirvl"))
    total, count = client.compute([back["value"].sum(), back["id"].count()], sync=True)
    assert count == 600 and total == pytest.approx(reference(files)["value"].sum())


@pytest.mark.parametrize(
    "text, position, boundary",
    [
        (b"a\nb\n", 1, 2),           # mid-line: the next line
        (b"a\nb\n", 2, 2),           # at a line start
        (b"a\n  x\n\n\tb\nc\n", 1, 10),  # indented, blank and tab lines are passed over
        (b"a\n\xc2\xa0x\nc", 1, 6),  # a no-break space indents
        (b"a\n\xe3\x80\x80x\nc", 1, 7),  # so does an ideographic space
        (b"a\r\n b\r\nc", 1, 7),
        (b"a\n  x\n", 1, 6),         # no boundary before the end
        (b"abc", 0, 0),
    ],
)
def test_next_boundary(text, position, boundary):
    assert kirv_dask.next_boundary(io.BytesIO(text), position, len(text)) == boundary


@pytest.mark.parametrize("blocksize, size", [(100, 100), ("64MiB", 64 * 2**20), ("1 kB", 1000), ("2GB", 2 * 10**9)])
def test_blocksize(blocksize, size):
    assert kirv_dask.parse_blocksize(blocksize) == size


@pytest.mark.parametrize("blocksize", ["64 parsecs", "", 0, "-1MB"])
def test_bad_blocksize(blocksize):
    with pytest.raises(ValueError):
        kirv_dask.parse_blocksize(blocksize)
