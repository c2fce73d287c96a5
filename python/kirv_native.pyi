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
    """Same as `parse_active` but returns **canonical JSON** (sorted keys)."""

def parse_tool_to_json(text: str, env: Mapping[str, str] | None = None, base_path: str | PathLike[str] | None = None, *, strict: bool = False) -> str:
    """Same as `parse_tool` but returns **canonical JSON** string."""

def stringify_json(json_text: str, *, strict: bool = False) -> str:
    """JSON text → KIRV text (boundary helper for string-only interop)."""

def compile_hex(text: str, resolved: bool = False, *, strict: bool = False) -> str:
    """`.kirvb` bytes as lowercase hex (no `0x` prefix)."""

def decompile_hex(hex: str, *, strict: bool = False) -> str: ...

def is_kirvb_hex(hex: str) -> bool:
    """True if decoding the hex prefix (up to 16 hex chars) yields a `.kirvb` magic header."""

def parse_active(text: str, env: Mapping[str, str] | None = None, base_path: str | PathLike[str] | None = None, *, strict: bool = False) -> dict[str, Any]:
    """Parse with engine resolution (!active mode)."""

def parse_tool(
    text: str, env: Mapping[str, str] | None = None, base_path: str | PathLike[str] | None = None, *, strict: bool = False
) -> _ToolCall | _ToolSchema:
    """Parse a `!tool` KIRV string: `{tool, params}` for calls, `{tools: [{name, params}]}` for schemas."""

def stringify(obj: Any, *, strict: bool = False) -> str:
    """Convert a Python dict/list/value back to a KIRV string."""

def format(text: str, *, strict: bool = False) -> str:
    """Reformat a KIRV string into canonical form (sorted keys, normalized indentation)."""
def compile(text: str, resolved: bool = False, *, strict: bool = False) -> bytes:
    """Compile a KIRV string into compact binary .kirvb format."""

def decompile(data: bytes, *, strict: bool = False) -> str:
    """Decompile a .kirvb binary back into a KIRV string."""

def is_kirvb(data: bytes) -> bool:
    """Check whether bytes start with the .kirvb magic header."""

def to_prompt_block(text: str, label: str = "Memory") -> str:
    """Wrap raw KIRV text in a labeled code block suitable for LLM system prompts."""

def diff(a: Any, b: Any, *, strict: bool = False) -> _DiffResult:
    """Structural diff between two parsed KIRV dicts."""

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
    """A fully parsed KIRVL document (§4–§10)."""

    @property
    def version(self) -> int: ...
    @property
    def records(self) -> list[dict[str, Any]]: ...
    @property
    def diagnostics(self) -> list[_KirvlDiagnostic]: ...
    @property
    def field_lists(self) -> list[_KirvlFieldList]: ...
    @property
    def record_field_lists(self) -> list[int]: ...
    @property
    def record_lines(self) -> list[int]: ...
    def field_list_for(self, index: int) -> _KirvlFieldList | None: ...
    def to_json(self) -> str: ...
    def to_ndjson(self) -> str: ...
    def to_kirvl(self, *, strict: bool = False) -> str: ...
    def __len__(self) -> int: ...
    def __getitem__(self, index: int, /) -> dict[str, Any]: ...
    def __iter__(self) -> Iterator[dict[str, Any]]: ...

@final
class KirvlRecord:
    """One record produced by `kirvl_stream_records` — the values dict plus its position and its own diagnostics."""

    @property
    def index(self) -> int: ...
    @property
    def line(self) -> int: ...
    @property
    def field_list(self) -> int: ...
    @property
    def values(self) -> dict[str, Any]: ...
    @property
    def diagnostics(self) -> list[_KirvlDiagnostic]: ...
    def to_dict(self) -> dict[str, Any]: ...
    def keys(self) -> list[str]: ...
    def get(self, key: str, default: Any = None) -> Any: ...
    def items(self) -> list[tuple[str, Any]]: ...
    def __getitem__(self, key: str, /) -> Any: ...
    def __contains__(self, key: object, /) -> bool: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[str]: ...

class _KirvlRecordStream:
    @property
    def version(self) -> int: ...
    @property
    def field_lists(self) -> list[_KirvlFieldList]: ...
    @property
    def trailing_diagnostics(self) -> list[_KirvlDiagnostic]: ...
    def __iter__(self) -> _KirvlRecordStream: ...
    def __next__(self) -> Any: ...

@final
class KirvlStream(_KirvlRecordStream):
    """Iterator over the records of an in-memory KIRVL document."""

@final
class KirvlFileStream(_KirvlRecordStream):
    """Iterator over the records of a KIRVL file, read incrementally (§15.1)."""

def kirvl_parse(text: str, *, validate: bool = False, strict: bool = False) -> KirvlDocument:
    """Parse a whole KIRVL document (§4–§10)."""

def kirvl_load(file_path: str | PathLike[str], *, validate: bool = False, strict: bool = False) -> KirvlDocument:
    """Read a `.kirvl` file and parse it (§4–§10)."""

def kirvl_stream(text: str, *, validate: bool = False, strict: bool = False) -> KirvlStream:
    """Stream records (dicts) without materialising the document (§15.1)."""

def kirvl_stream_records(text: str, *, validate: bool = False, strict: bool = False) -> KirvlStream:
    """Like `kirvl_stream`, but yields `KirvlRecord` objects."""

def kirvl_stream_file(file_path: str | PathLike[str], *, validate: bool = False, strict: bool = False) -> KirvlFileStream:
    """Stream records (dicts) straight off disk, without loading the file (§15.1)."""

def kirvl_stream_file_records(file_path: str | PathLike[str], *, validate: bool = False, strict: bool = False) -> KirvlFileStream:
    """Like `kirvl_stream_file`, but yields `KirvlRecord` objects."""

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
) -> tuple[pyarrow.Table, list[_KirvlDiagnostic]]:
    """Read KIRVL straight into a `pyarrow.Table`; returns `(table, diagnostics)`.

    `source` is KIRVL text (str), UTF-8 bytes, or a path given as an
    `os.PathLike` (`pathlib.Path`); a str is always text, never a path."""

def kirvl_batches(
    path: str | PathLike[str],
    *,
    batch_rows: int = 65536,
    columns: Iterable[str] | None = None,
    validate: bool = False,
    mixed: Literal["error", "json"] = "error",
    strict: bool = False,
) -> Iterator[pyarrow.RecordBatch]:
    """Iterate over a KIRVL file as `pyarrow.RecordBatch`es of at most `batch_rows` rows."""

def kirvl_from_arrow(
    table: pyarrow.Table | pyarrow.RecordBatch, path: str | PathLike[str] | None = None, *, strict: bool = False
) -> str | None:
    """Write a `pyarrow.Table` as canonical KIRVL text; the text when `path` is None."""

KIRVL_VERSION: int
MAX_KIRVL_RECORD_BYTES: int
MAX_KIRVL_FIELDS: int
MAX_KIRVL_FIELD_NAME_BYTES: int
MAX_KIRVL_FIELD_LISTS: int
MAX_KIRVL_RECORDS: int

__version__: str
