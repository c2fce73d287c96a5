"""kirvl_to_arrow, kirvl_batches and kirvl_from_arrow: the column each kind
of field becomes, mixed columns, field lists joining the schema, sources,
diagnostics beside the table, and the round trip through the writer."""

import gc
import json

import pytest

pa = pytest.importorskip("pyarrow")

import kirv_native  # noqa: E402
from kirvl_text import hard_error, kirvl  # noqa: E402


def to_arrow(*lines, **kwargs):
    table, diagnostics = kirv_native.kirvl_to_arrow(kirvl(*lines), **kwargs)
    return table


@pytest.mark.parametrize(
    "fields, rows, arrow_type, values",
    [
        # typed fields keep their type, even with no value at all
        ("a(int)", ["1", "-7", ";"], pa.int64(), [1, -7, None]),
        ("a(int)", [";"], pa.int64(), [None]),
        ("a(float)", ["1", "2.5"], pa.float64(), [1.0, 2.5]),
        ("a(bool)", ["true", ";"], pa.bool_(), [True, None]),
        ("a(string)", ["42", "x"], pa.string(), ["42", "x"]),
        # untyped fields take the narrowest type that holds every value
        ("a", ["1", "2"], pa.int64(), [1, 2]),
        ("a", ["1.5", ";"], pa.float64(), [1.5, None]),
        ("a", ["1", "2.5"], pa.float64(), [1.0, 2.5]),
        ("a", ["2.5", "1"], pa.float64(), [2.5, 1.0]),
        ("a", ["true", "false"], pa.bool_(), [True, False]),
        ("a", ["x", "'1'"], pa.string(), ["x", "1"]),
        ("a", [";", ";"], pa.null(), [None, None]),
        ("a", ["9223372036854775807"], pa.int64(), [9223372036854775807]),
        ("a", ["2.0", "9007199254740992"], pa.float64(), [2.0, 9007199254740992.0]),
    ],
)
def test_column_types(fields, rows, arrow_type, values):
    table = to_arrow("!fields " + fields, *rows)
    assert table.schema.field("a").type == arrow_type
    assert table.column("a").to_pylist() == values


def test_blocks_become_struct_and_list_columns():
    table = to_arrow("!fields id; meta[block]", "1", "  meta", "    tags", "      - x", "      - y", "    n 1",
                     "2", "  meta", "    n 2", "    extra true", "3")
    assert table.schema.field("meta").type == pa.struct(
        [("tags", pa.list_(pa.string())), ("n", pa.int64()), ("extra", pa.bool_())])
    assert table.column("meta").to_pylist() == [
        {"tags": ["x", "y"], "n": 1, "extra": None},
        {"tags": None, "n": 2, "extra": True},
        None,
    ]


@pytest.mark.parametrize(
    "lines, message",
    [
        (["!fields a", "1", "x"], "field `a` holds int and string values"),
        (["!fields a", "true", "1"], "field `a` holds bool and int values"),
        (["!fields a(int)", "1", '"2"'], "field `a` holds int and string values"),
        (["!fields a", "9007199254740993", "0.5"],
         "field `a` holds int and float values; no Arrow type holds both exactly; 9007199254740993 has no exact float"),
        (["!fields a; b[block]", "1", "  b", "    - 1", "    - x"], "field `b[]` holds int and string values"),
        (["!fields a; b[block]", "1", "  b", "    k 1", "2", "  b", "    k", "      - 1"],
         "field `b.k` holds int and array values"),
        (["!fields a; b[block]", "1", "  b", "    k 1", "2", "  b x"], "field `b` holds object and string values"),
    ],
)
def test_mixed_columns_fail_naming_the_field_or_become_json(lines, message):
    with pytest.raises(ValueError) as raised:
        to_arrow(*lines)
    assert str(raised.value).startswith(message)
    assert 'pass mixed="json"' in str(raised.value)
    assert not isinstance(raised.value, kirv_native.KirvlError)
    # as JSON text, the column holds each record's value exactly
    table = to_arrow(*lines, mixed="json")
    records = kirv_native.kirvl_parse(kirvl(*lines)).records
    column = message.split("`")[1].split(".")[0].split("[")[0]
    assert table.schema.field(column).type == pa.string()
    assert [None if v is None else json.loads(v) for v in table.column(column).to_pylist()] == [
        r[column] for r in records]


def test_json_column_keeps_absent_keys_apart_from_null_ones():
    lines = ["!fields a; b[block]", "1", "  b", "    k null", "2", "  b", "    j 1", "3", "  b", "    j x"]
    table = to_arrow(*lines, mixed="json")
    assert table.column("b").to_pylist() == ['{"k":null}', '{"j":1}', '{"j":"x"}']


def test_later_field_lists_join_the_schema_with_nulls():
    table = to_arrow("!fields id; name", "1; Ann", "!fields id; score(float)", "2; 1.5", "!fields name", "Cy")
    assert table.column_names == ["id", "name", "score"]
    assert table.to_pylist() == [
        {"id": 1, "name": "Ann", "score": None},
        {"id": 2, "name": None, "score": 1.5},
        {"id": None, "name": "Cy", "score": None},
    ]


def test_columns_select_and_order():
    table = to_arrow("!fields a; b; c", "1; x; true", columns=["c", "a"])
    assert table.column_names == ["c", "a"]
    assert table.to_pylist() == [{"c": True, "a": 1}]
    with pytest.raises(ValueError, match="column `z` is not declared by any field list"):
        to_arrow("!fields a", "1", columns=["a", "z"])
    with pytest.raises(TypeError):
        to_arrow("!fields a", "1", columns="a")


@pytest.mark.parametrize("validate", [False, True])
def test_diagnostics_are_those_of_kirvl_parse(validate):
    text = kirvl("!fields id(int); name[max:2]; note[block]", "x; abc", "1", "  other 1", "2; a; b", "   orphan")
    table, diagnostics = kirv_native.kirvl_to_arrow(text, validate=validate)
    document = kirv_native.kirvl_parse(text, validate=validate)
    assert diagnostics == document.diagnostics
    assert table.num_rows == len(document.records)
    assert any(d["kind"] == "ConstraintViolation" for d in diagnostics) == validate


def test_sources_text_bytes_and_paths(tmp_path):
    text = kirvl("!fields a", "1", "2")
    path = tmp_path / "data.kirvl"
    path.write_text(text, encoding="utf-8")
    expected = kirv_native.kirvl_to_arrow(text)[0]
    assert kirv_native.kirvl_to_arrow(text.encode())[0].equals(expected)
    assert kirv_native.kirvl_to_arrow(path)[0].equals(expected)
    # a str is always KIRVL text, even when it names an existing file
    with pytest.raises(kirv_native.KirvlError, match="MissingPrologue"):
        kirv_native.kirvl_to_arrow(str(path))
    with pytest.raises(FileNotFoundError):
        kirv_native.kirvl_to_arrow(tmp_path / "missing.kirvl")
    with pytest.raises(TypeError, match="source must be KIRVL text"):
        kirv_native.kirvl_to_arrow(42)
    with pytest.raises(ValueError, match='mixed must be "error" or "json"'):
        kirv_native.kirvl_to_arrow(text, mixed="lossy")


@pytest.mark.parametrize(
    "text",
    [
        "!fields a\n1\n",
        "!kirvl 2\n",
        "!kirvl 1\n1\n",
        "!kirvl 1\n!fields a; a\n",
        "!kirvl 1\n!note\n",
    ],
)
def test_hard_errors_are_the_readers(text):
    expected = hard_error(text)
    with pytest.raises(kirv_native.KirvlError) as raised:
        kirv_native.kirvl_to_arrow(text)
    assert (raised.value.kind, raised.value.line, str(raised.value)) == (expected.kind, expected.line, str(expected))


def test_batches_agree_with_the_whole_table(tmp_path):
    lines = ["!fields id; name; meta[block]"]
    for i in range(25):
        lines.append(f"{i}; n{i % 4}")
        if i % 3 == 0:
            lines += ["  meta", f"    k {i}"]
        if i == 12:
            lines.append("!fields id; score")
    path = tmp_path / "data.kirvl"
    path.write_text(kirvl(*lines), encoding="utf-8")
    whole = kirv_native.kirvl_to_arrow(path)[0]
    batches = list(kirv_native.kirvl_batches(path, batch_rows=4))
    assert [b.num_rows for b in batches] == [4] * 6 + [1]
    # the column set only grows; a column keeps the type it first had
    assert batches[-1].schema.names == whole.schema.names
    assert pa.Table.from_batches(batches[-3:]).num_rows == 9
    # each batch holds the columns declared so far, with the whole table's values
    rows = iter(whole.to_pylist())
    for batch in batches:
        for row in batch.to_pylist():
            assert row == {name: value for name, value in next(rows).items() if name in row}


def test_batches_keep_a_columns_type_or_fail(tmp_path):
    path = tmp_path / "data.kirvl"
    path.write_text(kirvl("!fields a", "1", ";", ";", ";", "x"), encoding="utf-8")
    batches = kirv_native.kirvl_batches(path, batch_rows=2)
    first, second = next(batches), next(batches)
    assert first.schema.field("a").type == second.schema.field("a").type == pa.int64()
    with pytest.raises(ValueError, match="field `a` holds int and string values"):
        next(batches)
    assert list(batches) == []


@pytest.mark.parametrize("batch_rows, error", [(0, ValueError), (True, TypeError), ("2", TypeError)])
def test_batch_rows_must_be_a_positive_int(tmp_path, batch_rows, error):
    path = tmp_path / "data.kirvl"
    path.write_text(kirvl("!fields a", "1"), encoding="utf-8")
    with pytest.raises(error):
        kirv_native.kirvl_batches(path, batch_rows=batch_rows)


def test_round_trip_table_to_kirvl_to_table(tmp_path):
    table = pa.table({
        "id": pa.array([1, None, 3], pa.int64()),
        "score": pa.array([1.5, 2.0, None]),
        "ok": pa.array([None, None, None], pa.bool_()),
        "name": ["a;b", "42", "multi\nline"],
        "tags": pa.array([["x"], [], None], pa.list_(pa.string())),
        "meta": pa.array([{"k": 1}, None, {"k": 2}]),
    })
    text = kirv_native.kirvl_from_arrow(table)
    back, diagnostics = kirv_native.kirvl_to_arrow(text)
    assert diagnostics == []
    assert back.column_names == table.column_names
    assert back.to_pylist() == table.to_pylist()
    for name in ("id", "score", "ok", "name", "meta"):
        assert back.schema.field(name).type == table.schema.field(name).type
    path = tmp_path / "out.kirvl"
    assert kirv_native.kirvl_from_arrow(table, path) is None
    assert path.read_text(encoding="utf-8") == text
    assert kirv_native.kirvl_from_arrow(table.to_batches()[0]) == text
    with pytest.raises(TypeError):
        kirv_native.kirvl_from_arrow([{"a": 1}])


def test_table_outlives_the_reader_and_owns_its_buffers():
    text = kirvl("!fields a; b", *(f"{i}; s{'x' * (i % 50)}" for i in range(2000)))
    tables = [kirv_native.kirvl_to_arrow(text)[0] for _ in range(3)]
    gc.collect()
    column = tables[1].column("b").combine_chunks()
    assert column.to_pylist()[:3] == ["s", "sx", "sxx"]
    assert len(tables[2].column("a").combine_chunks().buffers()) == 2
    sliced = tables[0].slice(1990)
    del tables
    gc.collect()
    assert sliced.column("a").to_pylist() == list(range(1990, 2000))
