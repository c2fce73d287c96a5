"""KIRV Python module."""

from collections.abc import Iterable, Iterator, Mapping
from os import PathLike
from typing import Any, Literal, TypedDict, final

import pyarrow  # type: ignore[import-untyped, import-not-found, unused-ignore]

# Stub-only shapes of the diff and tool-mode results (private: the module
# defines no such names).
class _DiffResult(TypedDict):
    added: dict[str, Any]
    removed: dict[str, Any]
    changed: dict[str, dict[Literal["from", "to"], Any]]
    unchanged: list[str]

class _ToolCall(TypedDict):
    tool: str | None
    params: dict[str, Any]

class _ToolDefinition(TypedDict):
    name: str
    params: Any

class _ToolSchema(TypedDict):
    tools: list[_ToolDefinition]

def parse(text: str, *, strict: bool = False) -> dict[str, Any]:
    """Parse a KIRV string and return a Python dict."""

def parse_to_json(text: str, *, strict: bool = False) -> str:
    """Parse a KIRV string as JSON. Returns a JSON string (faster for large files)."""

def parse_active_to_json(text: str, env: Mapping[str, str] | None = None, base_path: str | PathLike[str] | None = None, *, strict: bool = False) -> str:
    """Same as `parse_active` but returns **canonical JSON** (sorted keys) — eases non-Python callers (e.g. Mojo via `Python.import_module`)."""

def parse_tool_to_json(text: str, env: Mapping[str, str] | None = None, base_path: str | PathLike[str] | None = None, *, strict: bool = False) -> str:
    """Same as `parse_tool` but returns **canonical JSON** string."""

def stringify_json(json_text: str, *, strict: bool = False) -> str:
    """JSON text → KIRV text (boundary helper for string-only interop)."""

def compile_hex(text: str, resolved: bool = False, *, strict: bool = False) -> str:
    """`.kirvb` bytes as lowercase hex (no `0x` prefix) for environments without raw bytes (e.g. Mojo ↔ Python string bridge)."""

def decompile_hex(hex: str, *, strict: bool = False) -> str: ...

def is_kirvb_hex(hex: str) -> bool:
    """True if decoding the **hex prefix** (up to 16 hex chars → 8 bytes) yields a `.kirvb` magic header."""

def parse_active(text: str, env: Mapping[str, str] | None = None, base_path: str | PathLike[str] | None = None, *, strict: bool = False) -> dict[str, Any]:
    """Parse with engine resolution (!active mode).
    Accepts optional env dict and base_path for :env and :include resolution."""

def parse_tool(
    text: str, env: Mapping[str, str] | None = None, base_path: str | PathLike[str] | None = None, *, strict: bool = False
) -> _ToolCall | _ToolSchema:
    """Parse a `!tool` KIRV string. Returns `{ tool: "name", params: { ... } }` for calls,
    or `{ tools: [ { name, params } ] }` for schema definitions.
    If the text is also `!active`, markers are resolved before reshaping."""

def stringify(obj: Any, *, strict: bool = False) -> str:
    """Convert a Python dict/list/value back to a KIRV string."""

def format(text: str, *, strict: bool = False) -> str:
    """Reformat a KIRV string into canonical form (sorted keys, normalized indentation)."""
def compile(text: str, resolved: bool = False, *, strict: bool = False) -> bytes:
    """Compile a KIRV string into compact binary .kirvb format.
    If `resolved` is true, metadata/includes are stripped and values are resolved."""

def decompile(data: bytes, *, strict: bool = False) -> str:
    """Decompile a .kirvb binary back into a KIRV string."""

def is_kirvb(data: bytes) -> bool:
    """Check whether bytes start with the .kirvb magic header."""

def to_prompt_block(text: str, label: str = "Memory") -> str:
    """Wrap raw KIRV text in a labeled code block suitable for LLM system prompts.

    Returns a string like:
      Core memory (KIRV):
      ```kirv
      <text>
      ```"""

def diff(a: Any, b: Any, *, strict: bool = False) -> _DiffResult:
    """Structural diff between two parsed KIRV dicts.
    Returns `{ "added": {...}, "removed": {...}, "changed": {...}, "unchanged": [...] }`."""

def diff_json(text_a: str, text_b: str, *, strict: bool = False) -> str:
    """Structural diff between two KIRV strings. Returns JSON."""

def load(file_path: str | PathLike[str], *, strict: bool = False) -> dict[str, Any]:
    """Load and parse a .kirv file. Returns a Python dict."""

def load_active(file_path: str | PathLike[str], base_path: str | PathLike[str] | None = None, *, strict: bool = False) -> dict[str, Any]:
    """Load, parse and resolve a .kirv file with !active engine. Returns a Python dict."""

def save(file_path: str | PathLike[str], obj: Any, *, strict: bool = False) -> None:
    """Serialize a Python dict and save to a .kirv file."""

def from_json(json_text: str, *, strict: bool = False) -> str:
    """Convert a JSON string to KIRV text."""

# --- KIRVL line records -------------------------------------------------------

class _KirvlDiagnostic(TypedDict):
    record_index: int
    line: int
    kind: str
    message: str

class _KirvlFieldDecl(TypedDict):
    name: str
    type: str | None
    block: bool
    required: bool
    readonly: bool
    min: float | None
    max: float | None
    pattern: str | None
    enum: list[str] | None

class _KirvlFieldList(TypedDict):
    line: int
    arity: int
    fields: list[_KirvlFieldDecl]

class KirvlError(ValueError):
    """KIRVL hard error (KIRVL-1 §11.1). Carries `kind`, `line` and `message`."""

    kind: str
    line: int
    message: str

class KirvDataLossWarning(UserWarning):
    """Issued when a reader cut its input at a limit or a writer wrote text that will not read back as the value given."""

@final
class KirvlDocument:
    """A fully parsed KIRVL document (§4–§10).

    Iterating the document yields the record dicts; `diagnostics` holds every
    §11.2 observation in record order."""

    @property
    def version(self) -> int:
        """Format version from the prologue (§4.1)."""
    @property
    def records(self) -> list[dict[str, Any]]:
        """Records in document order, each a dict (§12.1)."""
    @property
    def diagnostics(self) -> list[_KirvlDiagnostic]:
        """Every §11.2 diagnostic, in record order."""
    @property
    def field_lists(self) -> list[_KirvlFieldList]:
        """Field lists in declaration order (§4.2)."""
    @property
    def record_field_lists(self) -> list[int]:
        """`records[i]` was parsed under `field_lists[record_field_lists[i]]`."""
    @property
    def record_lines(self) -> list[int]:
        """1-based source line of each record's record line."""
    def field_list_for(self, index: int) -> _KirvlFieldList | None:
        """The field list in effect for record `index`, or `None`."""
    def to_json(self) -> str:
        """Canonical JSON **array** projection (§12.1)."""
    def to_ndjson(self) -> str:
        """Canonical **NDJSON** projection (§12.2)."""
    def to_kirvl(self, *, strict: bool = False) -> str:
        """Canonical KIRVL serialization (§14).

        Raises `KirvlError` with kind `Unwritable` when a value has no KIRVL
        rendering (§14.3) — unreachable for a parsed document (§14.1).

        NaN and infinities (from a block's float hint), which read back as
        null, issue a `KirvDataLossWarning`, or with `strict=True` raise
        `ValueError`."""
    def __len__(self) -> int: ...
    def __getitem__(self, index: int, /) -> dict[str, Any]: ...
    def __iter__(self) -> Iterator[dict[str, Any]]: ...

@final
class KirvlRecord:
    """One record produced by `kirvl_stream_records` — the values dict plus its
    position and its own diagnostics (§11.2)."""

    @property
    def index(self) -> int:
        """0-based position in the document."""
    @property
    def line(self) -> int:
        """1-based source line of the record line."""
    @property
    def field_list(self) -> int:
        """Index into the reader's field lists."""
    @property
    def values(self) -> dict[str, Any]:
        """The record itself, as a plain dict."""
    @property
    def diagnostics(self) -> list[_KirvlDiagnostic]:
        """Diagnostics produced by this record alone (§11.2)."""
    def to_dict(self) -> dict[str, Any]:
        """Alias for `values` — mirrors `dict(record)` usage."""
    def keys(self) -> list[str]: ...
    def get(self, key: str, default: Any = None) -> Any:
        """`dict`-style lookup with a default."""
    def items(self) -> list[tuple[str, Any]]:
        """`(name, value)` pairs, like a dict.

        There is no matching `values()` method: `record.values` is already the
        record's dict (a getter), and shadowing it with a dict-style method
        would break every caller that reads the attribute."""
    def __getitem__(self, key: str, /) -> Any: ...
    def __contains__(self, key: object, /) -> bool: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[str]: ...

class _KirvlRecordStream:
    @property
    def version(self) -> int:
        """Format version from the prologue (§4.1)."""
    @property
    def field_lists(self) -> list[_KirvlFieldList]:
        """Field lists seen so far, in declaration order (§4.2)."""
    def __iter__(self) -> _KirvlRecordStream: ...
    def __next__(self) -> Any: ...

@final
class KirvlStream(_KirvlRecordStream):
    """Iterator over the records of an in-memory KIRVL document.

    Yields record dicts, or `KirvlRecord` objects when built by
    `kirvl_stream_records`. A hard error (§11.1) is raised from `__next__` and
    ends the iteration."""

    @property
    def trailing_diagnostics(self) -> list[_KirvlDiagnostic]:
        """Diagnostics found after the last record — `OrphanBlockLine` at end of
        input (§11.2). Empty until iteration finishes."""

@final
class KirvlFileStream(_KirvlRecordStream):
    """Iterator over the records of a KIRVL **file**, read incrementally (§15.1).

    The document is never held in memory: live memory is one record, bounded by
    `MAX_KIRVL_RECORD_BYTES` (§13). A malformed document raises `KirvlError`; a
    failed read raises `OSError`."""

    @property
    def trailing_diagnostics(self) -> list[_KirvlDiagnostic]:
        """Diagnostics recorded after the last record (§11.2)."""

def kirvl_parse(text: str, *, validate: bool = False, strict: bool = False) -> KirvlDocument:
    """Parse a whole KIRVL document (§4–§10).

    `validate=True` turns on the §8.4 validating mode, which reports declared
    constraint violations as `ConstraintViolation` diagnostics.
    Raises `KirvlError` on any §11.1 hard error."""

def kirvl_load(file_path: str | PathLike[str], *, validate: bool = False, strict: bool = False) -> KirvlDocument:
    """Read a `.kirvl` file and parse it (§4–§10)."""

def kirvl_stream(text: str, *, validate: bool = False, strict: bool = False) -> KirvlStream:
    """Stream records without materialising the document (§15.1).

    Returns an iterator of record dicts: `for record in kirvl_stream(text): ...`"""

def kirvl_stream_records(text: str, *, validate: bool = False, strict: bool = False) -> KirvlStream:
    """Like `kirvl_stream`, but yields `KirvlRecord` objects, which add `index`,
    `line`, `field_list` and per-record `diagnostics` (§11.2)."""

def kirvl_stream_file(file_path: str | PathLike[str], *, validate: bool = False, strict: bool = False) -> KirvlFileStream:
    """Stream records straight off disk, without loading the file (§15.1).

    Live memory is one record, bounded by `MAX_KIRVL_RECORD_BYTES` (§13) — use
    this instead of `kirvl_load` for datasets that do not fit in memory. A
    malformed document raises `KirvlError`; a read failure raises `OSError`."""

def kirvl_stream_file_records(file_path: str | PathLike[str], *, validate: bool = False, strict: bool = False) -> KirvlFileStream:
    """Like `kirvl_stream_file`, but yields `KirvlRecord` objects, which add
    `index`, `line`, `field_list` and per-record `diagnostics` (§11.2)."""

def kirvl_to_json(text: str, *, validate: bool = False, strict: bool = False) -> str:
    """KIRVL text → canonical JSON array (§12.1)."""

def kirvl_to_ndjson(text: str, *, validate: bool = False, strict: bool = False) -> str:
    """KIRVL text → canonical NDJSON (§12.2), one object per line."""

def kirvl_write(
    records: Iterable[Mapping[str, Any]],
    fields: Iterable[str | Mapping[str, Any]] | None = None,
    *,
    strict: bool = False,
) -> str:
    """Serialize records to canonical KIRVL text (§14).

    `records` is any iterable of mappings. `fields` declares the columns and
    their order; when omitted, the field list is synthesized from the keys of
    the records in first-seen order. Values that have no inline form (objects,
    arrays, multi-line strings) are promoted to `[block]` automatically (§14.3).
    Raises `KirvlError` with kind `Unwritable` when a value has no KIRVL
    rendering at all (§14.3).

    NaN and infinities, which read back as null, issue a
    `KirvDataLossWarning`, or with `strict=True` raise `ValueError`."""

def kirvl_to_arrow(
    source: str | bytes | PathLike[str],
    *,
    columns: Iterable[str] | None = None,
    validate: bool = False,
    mixed: Literal["error", "json"] = "error",
    strict: bool = False,
    threads: int | None = None,
) -> tuple[pyarrow.Table, list[_KirvlDiagnostic]]:
    """Read KIRVL straight into a `pyarrow.Table`; returns `(table, diagnostics)`.

    `source` is KIRVL text (str), UTF-8 bytes, or a path given as an
    `os.PathLike` (`pathlib.Path`); a str is always text, never a path.
    Every field of every field list becomes a column (records of a list
    without the field hold null). Typed fields keep their type; untyped
    ones take the narrowest of bool, int64, float64 and string that holds
    every value exactly (ints widen to float64 only when exact); blocks
    become struct and list columns. A field whose values no type holds
    raises ValueError, or with `mixed="json"` holds each value's canonical
    JSON text. `columns` selects and orders columns. Diagnostics are
    those of `kirvl_parse`. Needs pyarrow (`kirv-native[arrow]`).

    `threads` caps the threads reading a text in memory (1 to 64); None
    takes two for a text of 512 KiB or more, unless validating. The result
    is the same with any number of threads."""

def kirvl_batches(
    path: str | PathLike[str],
    *,
    batch_rows: int = 65536,
    columns: Iterable[str] | None = None,
    validate: bool = False,
    mixed: Literal["error", "json"] = "error",
    strict: bool = False,
) -> Iterator[pyarrow.RecordBatch]:
    """Iterate over a KIRVL file as `pyarrow.RecordBatch`es of at most
    `batch_rows` rows, reading the file incrementally: live memory is one
    batch. A column keeps the type of the first batch that has values in
    it; a later value that does not fit raises ValueError. Diagnostics are
    not reported: use `kirvl_stream_file_records` to see them."""

def kirvl_from_arrow(
    table: pyarrow.Table | pyarrow.RecordBatch, path: str | PathLike[str] | None = None, *, strict: bool = False
) -> str | None:
    """Write a `pyarrow.Table` (or RecordBatch) as canonical KIRVL text, through
    `kirvl_write`. Integer, float and boolean columns are declared with their
    type. Returns the text when `path` is None, else writes the file.
    NaN and infinities, which read back as null, issue a
    `KirvDataLossWarning`, or with `strict=True` raise `ValueError` before
    any file is written."""

KIRVL_VERSION: int
MAX_KIRVL_RECORD_BYTES: int
MAX_KIRVL_FIELDS: int
MAX_KIRVL_FIELD_NAME_BYTES: int
MAX_KIRVL_FIELD_LISTS: int
MAX_KIRVL_RECORDS: int

__version__: str
