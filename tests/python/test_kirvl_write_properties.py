"""Round trips through the writer: whatever kirvl_write accepts reads back as
the same records, and a parsed document's to_kirvl() reads back as its
records. Refusals are always KirvlError of kind Unwritable."""

import math
import warnings

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import kirv_native

from test_kirvl_properties import documents

SETTINGS = settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])

# Names a field list can declare; nested keys are any text.
NAMES = st.one_of(st.sampled_from(["name", "a", "é", "-x", "#k", "|", "!b", "k)"]),
                  st.text(alphabet="abz-_.#!/|'\"é", min_size=1, max_size=4))
KEYS = st.one_of(NAMES, st.text(max_size=6))
TEXTS = st.one_of(
    st.text(max_size=12),
    st.text(alphabet=" \t\n\r'\"#/;!|:-abé\u00a0", max_size=10),
    st.sampled_from(["42", "1.5", "true", "null", "", " x", "a #b", "'q'", "|+", "-", "- a", "inf", "nan"]),
)
SCALARS = st.one_of(
    st.none(),
    st.booleans(),
    st.integers(-(2**63), 2**63 - 1),
    st.floats(allow_nan=False, allow_infinity=False),
    TEXTS,
)
VALUES = st.recursive(
    SCALARS,
    lambda inner: st.one_of(st.lists(inner, max_size=4), st.dictionaries(KEYS, inner, max_size=4)),
    max_leaves=12,
)
# An id column keeps one field inline, so most record sets are writable.
RECORDS = st.lists(
    st.builds(lambda i, rest: {"id": i, **rest}, st.integers(0, 9), st.dictionaries(NAMES, VALUES, max_size=4)),
    max_size=5,
)

# Without an id column every field may be promoted, and the writer must keep
# one inline or refuse.
LOOSE_RECORDS = st.lists(st.dictionaries(NAMES, VALUES, min_size=1, max_size=3), max_size=4)


def write_or_refuse(records, **kwargs):
    try:
        return kirv_native.kirvl_write(records, **kwargs)
    except kirv_native.KirvlError as error:
        assert (error.kind, error.line) == ("Unwritable", 0), error
        return None


def filled(records, names):
    return [{name: record.get(name) for name in names} for record in records]


def assert_read_back(records):
    text = write_or_refuse(records)
    if text is not None:
        names = list(dict.fromkeys(name for record in records for name in record))
        assert kirv_native.kirvl_parse(text).records == filled(records, names)


@SETTINGS
@given(RECORDS)
def test_written_records_read_back(records):
    assert_read_back(records)


@SETTINGS
@given(LOOSE_RECORDS)
def test_records_without_a_plain_column_read_back(records):
    assert_read_back(records)


@SETTINGS
@given(RECORDS, st.lists(st.sampled_from(["", "(int)", "(float)", "(bool)", "(string)", "(date)"]), min_size=5,
                         max_size=5))
def test_typed_columns_read_back(records, types):
    names = list(dict.fromkeys(name for record in records for name in record))
    specs = [{"name": name, "type": hint[1:-1]} if hint else name for name, hint in zip(names, types * 5)]
    text = write_or_refuse(records, fields=specs)
    if text is None:
        return
    assert kirv_native.kirvl_parse(text).records == filled(records, names)


@SETTINGS
@given(RECORDS.filter(lambda rs: any(rs)), st.sampled_from([math.nan, math.inf, -math.inf]))
def test_non_finite_numbers_read_back_as_null(records, number):
    records = [dict(record, n=number) for record in records]
    text = write_or_refuse(records)
    if text is None:
        return
    names = list(dict.fromkeys(name for record in records for name in record))
    expected = [dict(record, n=None) for record in filled(records, names)]
    assert kirv_native.kirvl_parse(text).records == expected


@SETTINGS
@given(documents())
def test_parsed_documents_write_back_to_the_same_records(text):
    try:
        doc = kirv_native.kirvl_parse(text)
    except kirv_native.KirvlError:
        return
    assert kirv_native.kirvl_parse(doc.to_kirvl()).records == doc.records


@SETTINGS
@given(RECORDS, st.randoms(use_true_random=False))
def test_key_order_within_records_does_not_change_the_text(records, rnd):
    names = list(dict.fromkeys(name for record in records for name in record))
    shuffled = []
    for record in records:
        items = list(record.items())
        rnd.shuffle(items)
        shuffled.append(dict(items))
    assert write_or_refuse(shuffled, fields=names or None) == write_or_refuse(records, fields=names or None)


def written_or_raised(records, **kwargs):
    """The text and the warnings of a call, or the error it raised."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            text = kirv_native.kirvl_write(records, **kwargs)
        except (kirv_native.KirvlError, TypeError, ValueError) as error:
            return type(error), str(error)
    return text, [str(w.message) for w in caught]


# Records with keys outside the field list, NaN, values no record holds and
# ints past 64 bits, in all of which the two ways must agree.
ODD_RECORDS = st.lists(
    st.dictionaries(NAMES, st.one_of(VALUES, st.just(math.nan), st.integers(), st.just({1, 2})), max_size=4),
    max_size=5,
)


@SETTINGS
@given(st.one_of(RECORDS, LOOSE_RECORDS, ODD_RECORDS), st.integers(0, 5), st.booleans(),
       st.lists(st.sampled_from(["", "int", "float", "bool", "string"]), min_size=6, max_size=6))
def test_plain_records_are_written_as_their_converted_values(records, at, typed, types):
    # Plain dicts are read field by field as they are; a tuple anywhere makes
    # kirvl_write convert every record into values first. A tuple converts
    # as the list of its items, so both calls write the same records.
    names = list(dict.fromkeys(name for record in records for name in record))[:5] + ["id"]
    fields = [{"name": name, "type": hint} if hint else name for name, hint in zip(names, types)] if typed else None
    plain = records[:at] + [{"id": 1, "t": [1, "x"]}] + records[at:]
    converted = records[:at] + [{"id": 1, "t": (1, "x")}] + records[at:]
    assert written_or_raised(plain, fields=fields) == written_or_raised(converted, fields=fields)
