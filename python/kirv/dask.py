"""KIRVL files as Dask data frames, read and written by many workers.

``read_kirvl`` splits each file into byte ranges of about ``blocksize`` bytes
that start at record boundaries. A record boundary is the start of a line
that is not indented and not blank: a record's block lines are indented, so
a range never starts inside a block, and a record whose block runs past the
end of its range is read whole by the range where its record line starts.
Every range after the first reads the file's ``!kirvl`` prologue and the
``!fields`` line in effect at its start before its own bytes, so each record
is read exactly once, under its own field list.

A file that contains ``###`` anywhere is read as one range: a comment block
can hide lines that look like records, and telling them apart needs the
whole file before the range.

``to_kirvl`` writes one KIRVL file per partition through the canonical
writer.
"""

from __future__ import annotations

import os
import re
try:
    import dask
    import dask.dataframe as dd
    import fsspec
    import pyarrow as pa
except ImportError as error:  # pragma: no cover - depends on the installation
    raise ImportError(
        "kirv.dask needs dask[dataframe] and pyarrow; install them with pip install 'kirv-native[dask]'"
    ) from error

import kirv_native

__all__ = ["read_kirvl", "to_kirvl"]

# Bytes read at a time while scanning a file or looking for a boundary.
SCAN_CHUNK_BYTES = 16 * 1024 * 1024
BOUNDARY_CHUNK_BYTES = 64 * 1024
# How far into a file its prologue may lie; a file whose prologue is
# further (behind a long run of comments) is read as one range.
PROLOGUE_SEARCH_BYTES = 1024 * 1024

BYTE_ORDER_MARK = b"\xef\xbb\xbf"
COMMENT_BLOCK = b"###"
FIELDS_LINE = re.compile(rb"(?:^|\n)(!fields(?:[ \t\r][^\n]*)?)(?=\n|$)")
SIZE_UNITS = {"": 1, "B": 1, "KB": 10**3, "MB": 10**6, "GB": 10**9, "KIB": 2**10, "MIB": 2**20, "GIB": 2**30}

# The first bytes of the characters that make a line indented or blank:
# ASCII white space and the multi-byte Unicode White_Space characters.
ASCII_SPACE = frozenset(b" \t\n\v\f\r")
WIDE_SPACE = (
    b"\xc2\x85", b"\xc2\xa0", b"\xe1\x9a\x80", b"\xe2\x80\xa8", b"\xe2\x80\xa9", b"\xe2\x80\xaf", b"\xe2\x81\x9f",
    b"\xe3\x80\x80", *(bytes([0xE2, 0x80, 0x80 + i]) for i in range(11)),
)


def parse_blocksize(blocksize: int | str) -> int:
    """Bytes of a blocksize given as an int or a text such as "64MiB"."""
    if isinstance(blocksize, int):
        size = blocksize
    else:
        match = re.fullmatch(r"\s*(\d+)\s*([A-Za-z]*)\s*", blocksize)
        if match is None or match.group(2).upper() not in SIZE_UNITS:
            raise ValueError(f"blocksize must be a number of bytes such as '64MiB', not {blocksize!r}")
        size = int(match.group(1)) * SIZE_UNITS[match.group(2).upper()]
    if size < 1:
        raise ValueError("blocksize must be at least 1 byte")
    return size


def starts_record_boundary(line_head: bytes) -> bool:
    """Whether a line beginning with these bytes is neither indented nor blank."""
    if not line_head or line_head[0] in ASCII_SPACE:
        return False
    return not line_head.startswith(WIDE_SPACE)


def next_boundary(file, position: int, size: int) -> int:
    """The start of the first line at or after position that is a record
    boundary, or size when there is none."""
    if position <= 0:
        return 0
    # A line starts after a line feed; the byte before position may be one.
    base = position - 1
    file.seek(base)
    data = file.read(BOUNDARY_CHUNK_BYTES)
    at = 0
    while True:
        feed = data.find(b"\n", at)
        if feed == -1:
            more = file.read(BOUNDARY_CHUNK_BYTES)
            if not more:
                return size
            base, data, at = base + len(data), more, 0
            continue
        start = feed + 1
        if len(data) - start < 3:
            # The line's first character may be cut: read on before judging.
            more = file.read(BOUNDARY_CHUNK_BYTES)
            if more:
                base, data, at = base + feed, data[feed:] + more, 0
                continue
            if start == len(data):
                return size
        if starts_record_boundary(data[start:start + 3]):
            return base + start
        at = start


def scan_file(fs, path: str, blocksize: int) -> tuple[list[dict], list[bytes]]:
    """The byte ranges of one file, each with the lines it reads first, and
    the file's field-list lines."""
    size = fs.size(path)
    fields: list[tuple[int, bytes]] = []
    splittable = True
    with fs.open(path, "rb") as file:
        prologue_end = prologue_line_end(file.read(PROLOGUE_SEARCH_BYTES))
        file.seek(0)
        offset, carry = 0, b""
        while chunk := file.read(SCAN_CHUNK_BYTES):
            data = carry + chunk
            splittable = splittable and COMMENT_BLOCK not in data
            complete = data.rfind(b"\n") + 1
            fields.extend((offset + m.start(1), m.group(1).rstrip(b"\r")) for m in FIELDS_LINE.finditer(data, 0, complete))
            offset, carry = offset + complete, data[complete:]
        fields.extend((offset + m.start(1), m.group(1).rstrip(b"\r")) for m in FIELDS_LINE.finditer(carry))
        if carry:
            splittable = splittable and COMMENT_BLOCK not in carry
        prologue = b""
        if prologue_end is not None:
            file.seek(0)
            prologue = file.read(prologue_end).splitlines()[-1].strip()
    field_lines = [line for _, line in fields]
    if prologue_end is None or not splittable or size <= blocksize:
        return [{"path": path, "start": 0, "end": size, "size": size, "header": b""}], field_lines
    starts = sorted({0, *range(max(prologue_end, blocksize), size, blocksize)})
    ranges = []
    for start, end in zip(starts, starts[1:] + [size]):
        in_effect = [line for at, line in fields if at < start]
        header = b"" if start == 0 else prologue + b"\n" + (in_effect[-1] + b"\n" if in_effect else b"")
        ranges.append({"path": path, "start": start, "end": end, "size": size, "header": header})
    return ranges, field_lines


def prologue_line_end(head: bytes) -> int | None:
    """The offset just past the prologue line of a file that begins with
    head: blank and comment lines may come first."""
    position = len(BYTE_ORDER_MARK) if head.startswith(BYTE_ORDER_MARK) else 0
    while (feed := head.find(b"\n", position)) != -1:
        line = head[position:feed].strip()
        if line and not line.startswith((b"#", b"//")):
            return feed + 1 if line.startswith(b"!kirvl") else None
        position = feed + 1
    return None


def read_range(part: dict, columns: list[str] | None = None, names: list[str] = (), fs=None, options=None):
    """One partition: the records whose record lines start in the range."""
    size = part["size"]
    with fs.open(part["path"], "rb") as file:
        start = next_boundary(file, part["start"], size)
        end = size if part["end"] >= size else next_boundary(file, part["end"], size)
        file.seek(start)
        body = file.read(max(0, end - start))
    selected = [name for name in (columns or names) if name in names]
    if part["start"] > 0 and not body:
        import pandas as pd

        return pd.DataFrame({name: pd.Series([], dtype=object) for name in selected})
    # Dask runs partitions side by side already: threads within a partition
    # would only contend with the other workers for the same cores.
    table, _ = kirv_native.kirvl_to_arrow(part["header"] + body, **{"threads": 1, **(options or {})})
    return table.to_pandas(types_mapper=nested_as_arrow).reindex(columns=selected)


def nested_as_arrow(arrow_type):
    """Struct and list columns stay Arrow columns in pandas: as Python
    objects, Dask would take them for text."""
    import pandas as pd

    return pd.ArrowDtype(arrow_type) if pa.types.is_nested(arrow_type) else None


def field_names(field_lines: list[bytes]) -> list[str]:
    """Every name the field-list lines declare, first-declared first."""
    names: dict[str, None] = {}
    for line in dict.fromkeys(field_lines):
        try:
            document = kirv_native.kirvl_parse("!kirvl 1\n" + line.decode("utf-8") + "\n")
        except (kirv_native.KirvlError, UnicodeDecodeError):
            continue  # the partition that reads the line reports it
        names.update((field["name"], None) for field in document.field_lists[0]["fields"])
    return list(names)


def read_kirvl(urlpath, blocksize: int | str = "64MiB", **kwargs):
    """A dask DataFrame of the records of the KIRVL files at urlpath (a path,
    a glob or a list of them), one partition per byte range of about
    blocksize bytes. kwargs go to kirv_native.kirvl_to_arrow (columns,
    validate, mixed, threads; each partition is read by one thread unless
    threads says otherwise); diagnostics are not collected."""
    size = parse_blocksize(blocksize)
    fs, _, paths = fsspec.core.get_fs_token_paths(urlpath, mode="rb")
    if not paths:
        raise FileNotFoundError(f"no KIRVL file matches {urlpath!r}")
    ranges, field_lines = [], []
    for path in sorted(paths):
        file_ranges, file_fields = scan_file(fs, path, size)
        ranges += file_ranges
        field_lines += file_fields
    columns = kwargs.pop("columns", None)
    names = field_names(field_lines)
    if columns is not None:
        missing = [name for name in columns if name not in names]
        if missing:
            raise ValueError(f"column `{missing[0]}` is not declared by any field list")
        names = list(columns)
    return dd.from_map(read_range, ranges, names=names, fs=fs, options=kwargs, label="read-kirvl",
                       enforce_metadata=False)


def write_partition(frame, path: str) -> str:
    # Like dask's own writers, the target directory is made when missing.
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    kirv_native.kirvl_from_arrow(pa.Table.from_pandas(frame, preserve_index=False), path)
    return path


def to_kirvl(df, path_pattern: str) -> list[str]:
    """Writes each partition of df to its own KIRVL file, named by
    path_pattern with its "*" replaced by the partition number; returns the
    paths written."""
    if "*" not in path_pattern:
        raise ValueError("path_pattern must contain one '*' for the partition number")
    writes = [
        dask.delayed(write_partition)(part, path_pattern.replace("*", str(i), 1))
        for i, part in enumerate(df.to_delayed())
    ]
    return list(dask.compute(*writes))
