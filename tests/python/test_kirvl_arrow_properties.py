"""The columnar read against the record read: on generated documents,
kirvl_to_arrow gives what pyarrow builds from kirvl_parse's records wherever
pyarrow can build it, with the same diagnostics; reading in batches gives the
same rows; and a column of mixed kinds read as JSON text keeps every value."""

import json

import pytest
from hypothesis import HealthCheck, example, given, settings
from hypothesis import strategies as st

pa = pytest.importorskip("pyarrow")

import kirv_native  # noqa: E402
from test_kirvl_properties import documents  # noqa: E402

# How a reader refuses a column whose values no one Arrow type holds exactly.
MIXED_KINDS = "values; no Arrow type holds both exactly"


def same(a, b):
    """Equal values of the same kind: bools are not numbers, but an int and
    a float of the same value are the same number; a missing key is null."""
    if isinstance(a, bool) or isinstance(b, bool):
        return type(a) is type(b) and a == b
    if isinstance(a, dict) and isinstance(b, dict):
        return all(same(a.get(k), b.get(k)) for k in {**a, **b})
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(map(same, a, b))
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return a == b
    return type(a) is type(b) and a == b


def equal_as_struct(column_value, record_value):
    """Equal, except that a key one object lacks may be null in the other: a
    struct column holds the union of its objects' keys."""
    if isinstance(column_value, dict) and isinstance(record_value, dict):
        keys = {**column_value, **record_value}
        return all(equal_as_struct(column_value.get(k), record_value.get(k)) for k in keys)
    if isinstance(column_value, list) and isinstance(record_value, list):
        return len(column_value) == len(record_value) and all(map(equal_as_struct, column_value, record_value))
    return column_value == record_value


def records_table(document):
    """pa.Table.from_pylist of the records, every field of every list a key."""
    names = list(dict.fromkeys(name for record in document.records for name in record))
    return pa.Table.from_pylist([{name: record.get(name) for name in names} for record in document.records])


@given(documents(), st.booleans())
# A column no type holds, then a malformed line: the hard error comes first.
@example("!kirvl 1\n!fields id\n0\ntrue\n!\n", False)
# An empty object beside one with a key: the struct gives it that key, null.
@example("!kirvl 1\n!fields id; tags[block]\n0\n  tags\n0\n  tags\n    deep 1\n", False)
@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
def test_columns_agree_with_records(text, validate):
    try:
        document = kirv_native.kirvl_parse(text, validate=validate)
    except kirv_native.KirvlError as error:
        with pytest.raises(kirv_native.KirvlError) as raised:
            kirv_native.kirvl_to_arrow(text, validate=validate)
        assert str(raised.value) == str(error)
        return
    try:
        expected = records_table(document)
    except (pa.ArrowInvalid, pa.ArrowTypeError):
        expected = None
    # pyarrow also converts where it loses something (a bool in a float
    # column becomes 1.0); only its exact tables are a reference
    if expected is not None and not same(expected.to_pylist(), document.records):
        expected = None
    if expected is not None and document.records:
        table, diagnostics = kirv_native.kirvl_to_arrow(text, validate=validate)
        assert diagnostics == document.diagnostics
        assert table.column_names == expected.column_names
        assert table.to_pylist() == expected.to_pylist()
        for field in expected.schema:
            if field.type != pa.null():
                assert table.schema.field(field.name).type == field.type
    # as JSON text, no column is ever refused and every value survives
    table, diagnostics = kirv_native.kirvl_to_arrow(text, validate=validate, mixed="json")
    assert diagnostics == document.diagnostics
    for name in table.column_names:
        try:
            kirv_native.kirvl_to_arrow(text, columns=[name])
            as_json = False
        except ValueError as error:
            assert MIXED_KINDS in str(error)
            as_json = True
        column = table.column(name).to_pylist()
        if as_json:
            column = [None if v is None else json.loads(v) for v in column]
        records = [record.get(name) for record in document.records]
        assert column == records if as_json else equal_as_struct(column, records)


@given(documents(), st.integers(1, 4))
@settings(max_examples=100, deadline=None, suppress_health_check=[HealthCheck.too_slow, HealthCheck.function_scoped_fixture])
def test_batches_give_the_rows_of_the_whole_read(tmp_path, text, batch_rows):
    try:
        whole = kirv_native.kirvl_to_arrow(text)[0].to_pylist()
    except ValueError as error:
        # a hard error, or a column no type holds
        assert isinstance(error, kirv_native.KirvlError) or MIXED_KINDS in str(error)
        return
    path = tmp_path / "doc.kirvl"
    path.write_text(text, encoding="utf-8")
    try:
        batches = list(kirv_native.kirvl_batches(path, batch_rows=batch_rows))
    except ValueError as error:
        assert MIXED_KINDS in str(error)
        return  # a column whose values changed kind between batches
    rows = [row for batch in batches for row in batch.to_pylist()]
    assert len(rows) == len(whole)
    for row, expected in zip(rows, whole):
        assert row == {name: expected[name] for name in row}
