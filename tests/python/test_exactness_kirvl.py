"""KIRVL readers tell what the KIRV parser dropped or cut inside record blocks:
KirvDataLossWarning once per call (once per record for streams and once per
batch for kirvl_batches), ValueError when strict."""

import os
import warnings

import pytest

import kirv_native

Loss = kirv_native.KirvDataLossWarning

HEAD = "!kirvl 1\n!fields id; data[block]\n"
NESTED = "".join(" " * (4 + i) + f"k{i}\n" for i in range(128)) + " " * 132 + "v 1\n"

# Records whose block holds lines the parser drops or cuts (the record line
# is line 3): the records, what was lost and where, as every KIRVL reader
# says it. Paths run from the record, as in the JSON projection.
BLOCK_LOSSES = [
    pytest.param(
        "1\n  data\n    a 1\n  (x) 2\n",
        "line that is no key line dropped at key '[0]' (line 6)",
        id="no-key-line",
    ),
    pytest.param(
        # Blocks read no directives.
        "1\n  data\n    a 1\n  !include x.kirv\n",
        "line that is no key line dropped at key '[0]' (line 6)",
        id="directive-line",
    ),
    pytest.param(
        "1\n  data\n    __proto__ 1\n",
        "reserved key dropped at key '[0].data.__proto__' (line 5)",
        id="reserved-key",
    ),
    pytest.param(
        "1\n  - x\n  data\n    a 1\n",
        "list item outside an open list dropped at key '[0]' (line 4)",
        id="item-outside-list",
    ),
    pytest.param(
        "1\n  data\n    - a\n    k\n     w 2\n    - r 1\n     w 1\n",
        "line dropped because its container has gone at key '[0].k.data[1].w' (line 9)",
        id="container-gone",
    ),
    pytest.param(
        "1\n  data\n" + NESTED,
        # `data` takes the first level: k127 and `v 1` are flattened.
        "lines past the 128-level nesting limit flattened into the level above at key '[0].data."
        + ".".join(f"k{i}" for i in range(127))
        + "' (line 131); 2 places in all",
        id="nesting",
    ),
    pytest.param(
        # The RecordTruncated diagnostic says a limit cut the block; the
        # warning names it.
        "1\n  data |\n    " + "x" * (1024 * 1024 + 5) + "\n",
        "block string cut at the 1 MiB block string limit at key '[0].data' (line 5)",
        id="block-string-size",
    ),
    pytest.param(
        "1\n  data\n    a 1\n2\n  data\n    b 1\n  (y) 3\n  (z) 4\n",
        "line that is no key line dropped at key '[1]' (line 9); 2 places in all",
        id="second-record-two-lines",
    ),
]


def caught_losses(call):
    """The result of call and the texts of the loss warnings it issued."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    return result, [str(w.message) for w in caught if issubclass(w.category, Loss)]


def whole_document_calls(tmp_path, text):
    """The KIRVL readers that take a whole document in one call: (name, call)."""
    path = tmp_path / "doc.kirvl"
    path.write_text(text, encoding="utf-8")
    calls = [
        ("kirvl_parse", lambda **kw: kirv_native.kirvl_parse(text, **kw)),
        ("kirvl_load", lambda **kw: kirv_native.kirvl_load(str(path), **kw)),
        ("kirvl_to_json", lambda **kw: kirv_native.kirvl_to_json(text, **kw)),
        ("kirvl_to_ndjson", lambda **kw: kirv_native.kirvl_to_ndjson(text, **kw)),
    ]
    try:
        import pyarrow  # noqa: F401
    except ImportError:
        return calls
    # Some blocks lose lines and keep values no one Arrow type holds.
    return calls + [
        ("kirvl_to_arrow", lambda **kw: kirv_native.kirvl_to_arrow(text, mixed="json", **kw)),
        ("kirvl_to_arrow", lambda **kw: kirv_native.kirvl_to_arrow(path, mixed="json", **kw)),
        ("kirvl_batches", lambda **kw: list(kirv_native.kirvl_batches(path, mixed="json", **kw))),
    ]


def stream_calls(tmp_path, text):
    path = tmp_path / "doc.kirvl"
    path.write_text(text, encoding="utf-8")
    return [
        ("kirvl_stream", lambda **kw: kirv_native.kirvl_stream(text, **kw)),
        ("kirvl_stream_records", lambda **kw: kirv_native.kirvl_stream_records(text, **kw)),
        ("kirvl_stream_file", lambda **kw: kirv_native.kirvl_stream_file(str(path), **kw)),
        ("kirvl_stream_file_records", lambda **kw: kirv_native.kirvl_stream_file_records(str(path), **kw)),
    ]


@pytest.mark.parametrize("records, loss", BLOCK_LOSSES)
def test_each_block_loss_is_named_by_every_whole_document_reader(tmp_path, records, loss):
    text = HEAD + records
    for name, call in whole_document_calls(tmp_path, text):
        result, messages = caught_losses(call)
        assert messages == [f"{name}: {loss}"], name
        with pytest.raises(ValueError) as raised:
            call(strict=True)
        assert str(raised.value) == f"{name}: {loss}"


def test_strict_keeps_the_records_when_nothing_is_lost():
    text = HEAD + "1\n  data\n    a 1\n"
    assert kirv_native.kirvl_parse(text, strict=True).records == [{"id": 1, "data": {"a": 1}}]
    assert kirv_native.kirvl_to_json(text, strict=True) == '[{"data":{"a":1},"id":1}]'


def test_streams_tell_each_record_as_it_is_read(tmp_path):
    text = HEAD + "1\n  data\n    a 1\n  (x) 2\n2\n  data\n    b 1\n3\n  data\n    __proto__ 1\n"
    expected = [
        "line that is no key line dropped at key '[0]' (line 6)",
        None,
        "reserved key dropped at key '[2].data.__proto__' (line 12)",
    ]
    for name, call in stream_calls(tmp_path, text):
        stream = call()
        for loss in expected:
            _, messages = caught_losses(lambda: next(stream))
            assert messages == ([f"{name}: {loss}"] if loss else []), name
        with pytest.raises(StopIteration):
            next(stream)
        stream = call(strict=True)
        with pytest.raises(ValueError) as raised:
            next(stream)
        assert str(raised.value) == f"{name}: {expected[0]}"


def test_strict_stream_goes_on_after_a_refused_record():
    text = HEAD + "1\n  data\n  (x) 2\n2\n  data\n    b 1\n"
    stream = kirv_native.kirvl_stream(text, strict=True)
    with pytest.raises(ValueError, match="^kirvl_stream: line that is no key line dropped"):
        next(stream)
    assert next(stream) == {"id": 2, "data": {"b": 1}}


def test_a_warning_made_an_error_propagates(tmp_path):
    text = HEAD + "1\n  data\n  (x) 2\n"
    for name, call in whole_document_calls(tmp_path, text) + [
        (n, lambda c=c: next(c())) for n, c in stream_calls(tmp_path, text)
    ]:
        with warnings.catch_warnings():
            warnings.simplefilter("error", Loss)
            with pytest.raises(Loss):
                call()


@pytest.mark.parametrize("strict", [1, "yes", None])
def test_strict_must_be_a_bool(tmp_path, strict):
    text = HEAD + "1\n"
    for name, call in whole_document_calls(tmp_path, text) + stream_calls(tmp_path, text):
        with pytest.raises(TypeError, match="'strict'"):
            call(strict=strict)


def test_strict_is_keyword_only():
    with pytest.raises(TypeError):
        kirv_native.kirvl_parse(HEAD + "1\n", False, True)


# What the format's own diagnostics report is not a loss warning: orphan
# lines, extra parts, unknown keys, failed casts, a record past 16 MiB.
DIAGNOSED = [
    HEAD + "  orphan\n1\n",
    HEAD + "1; 2; 3\n",
    HEAD + "1\n  other 1\n",
    "!kirvl 1\n!fields id(int)\nx\n",
    HEAD + "1 " + "x" * (16 * 1024 * 1024) + "\n  data\n    a 1\n",
]

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


def orders():
    with open(os.path.join(EXAMPLES, "orders.kirvl"), encoding="utf-8") as f:
        return f.read()


@pytest.mark.parametrize("text", DIAGNOSED + [orders()], ids=[f"diagnosed-{i}" for i in range(5)] + ["orders"])
def test_no_warning_on_ordinary_inputs(tmp_path, text):
    with warnings.catch_warnings():
        warnings.simplefilter("error", Loss)
        for _, call in whole_document_calls(tmp_path, text):
            call()
        for _, call in stream_calls(tmp_path, text):
            list(call())


# NaN and the infinities have no KIRVL form: written as absent on a record
# line and as null in a block, they read back as null, and the writers say so.
NAN = float("nan")
INF = float("inf")

WRITER_LOSSES = [
    pytest.param([{"id": 1, "x": NAN}], [{"id": 1, "x": None}], "NaN reads back as null at key '[0].x'", id="line"),
    pytest.param(
        [{"id": 1, "x": 2.5}, {"id": 2, "x": -INF}],
        [{"id": 1, "x": 2.5}, {"id": 2, "x": None}],
        "infinity reads back as null at key '[1].x'",
        id="line-second-record",
    ),
    pytest.param(
        [{"id": 1, "x": {"a": [1, INF]}}, {"id": 2, "x": {"b": NAN}}],
        [{"id": 1, "x": {"a": [1, None]}}, {"id": 2, "x": {"b": None}}],
        "infinity reads back as null at key '[0].x.a[1]'; 2 places in all",
        id="block",
    ),
]


@pytest.mark.parametrize("records, read_back, loss", WRITER_LOSSES)
def test_kirvl_write_names_numbers_without_a_form(records, read_back, loss):
    text, messages = caught_losses(lambda: kirv_native.kirvl_write(records))
    assert messages == [f"kirvl_write: {loss}"]
    assert kirv_native.kirvl_parse(text).records == read_back
    with pytest.raises(ValueError) as raised:
        kirv_native.kirvl_write(records, strict=True)
    assert str(raised.value) == f"kirvl_write: {loss}"


def test_to_kirvl_names_a_float_hint_nan():
    document = kirv_native.kirvl_parse(HEAD + "1\n  data\n    x(float) nan\n")
    assert document.records[0]["data"]["x"] != document.records[0]["data"]["x"]
    text, messages = caught_losses(document.to_kirvl)
    assert messages == ["to_kirvl: NaN reads back as null at key '[0].data.x'"]
    assert text == HEAD + "1\n  data\n    x null\n"
    with pytest.raises(ValueError, match=r"^to_kirvl: NaN reads back as null"):
        document.to_kirvl(strict=True)


def test_kirvl_from_arrow_names_nan_and_writes_no_file_when_strict(tmp_path):
    pa = pytest.importorskip("pyarrow")
    table = pa.table({"x": [1.5, NAN]})
    text, messages = caught_losses(lambda: kirv_native.kirvl_from_arrow(table))
    assert messages == ["kirvl_from_arrow: NaN reads back as null at key '[1].x'"]
    assert kirv_native.kirvl_parse(text).records == [{"x": 1.5}, {"x": None}]
    path = tmp_path / "out.kirvl"
    with pytest.raises(ValueError, match=r"^kirvl_from_arrow: NaN"):
        kirv_native.kirvl_from_arrow(table, str(path), strict=True)
    assert not path.exists()


def test_finite_numbers_write_without_a_word():
    records = [{"id": 1, "x": 1e300, "y": {"z": [-0.0, 5e-324]}}]
    with warnings.catch_warnings():
        warnings.simplefilter("error", Loss)
        text = kirv_native.kirvl_write(records, strict=True)
        assert kirv_native.kirvl_parse(text, strict=True).records == records
        assert kirv_native.kirvl_parse(text).to_kirvl(strict=True) == text
