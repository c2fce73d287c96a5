"""KIRV Python module."""

from collections.abc import Iterator
from os import PathLike
from typing import Any, TypedDict, final

def parse(text: str) -> dict[str, Any]:
    """Parse a KIRV string and return a Python dict."""

def parse_to_json(text: str) -> str:
    """Parse a KIRV string as JSON. Returns a JSON string (faster for large files)."""

def stringify_json(json_text: str) -> str:
    """JSON text → KIRV text (boundary helper for string-only interop)."""

def stringify(obj: Any) -> str:
    """Convert a Python dict/list/value back to a KIRV string."""

def to_prompt_block(text: str, label: str = "Memory") -> str:
    """Wrap raw KIRV text in a labeled code block suitable for LLM system prompts."""

def load(file_path: str) -> dict[str, Any]:
    """Load and parse a .kirv file. Returns a Python dict."""

def save(file_path: str, obj: Any) -> None:
    """Serialize a Python dict and save to a .kirv file."""

def from_json(json_text: str) -> str:
    """Convert a JSON string to KIRV text."""

# --- KIRVL line records -------------------------------------------------------

class KirvlDiagnostic(TypedDict):
    record_index: int
    line: int
    kind: str
    message: str

class KirvlFieldDecl(TypedDict):
    name: str
    type: str | None
    block: bool
    required: bool
    readonly: bool
    min: float | None
    max: float | None
    pattern: str | None
    enum: list[str] | None

class KirvlFieldList(TypedDict):
    line: int
    arity: int
    fields: list[KirvlFieldDecl]

class KirvlError(ValueError):
    """KIRVL hard error (KIRVL-1 §11.1). Carries `kind`, `line` and `message`."""

    kind: str
    line: int
    message: str

@final
class KirvlDocument:
    """A fully parsed KIRVL document (§4–§10)."""

    @property
    def version(self) -> int: ...
    @property
    def records(self) -> list[dict[str, Any]]: ...
    @property
    def diagnostics(self) -> list[KirvlDiagnostic]: ...
    @property
    def field_lists(self) -> list[KirvlFieldList]: ...
    @property
    def record_field_lists(self) -> list[int]: ...
    @property
    def record_lines(self) -> list[int]: ...
    def field_list_for(self, index: int) -> KirvlFieldList | None: ...
    def to_json(self) -> str: ...
    def to_ndjson(self) -> str: ...
    def __len__(self) -> int: ...
    def __getitem__(self, index: int) -> dict[str, Any]: ...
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
    def diagnostics(self) -> list[KirvlDiagnostic]: ...
    def to_dict(self) -> dict[str, Any]: ...
    def keys(self) -> list[str]: ...
    def get(self, key: str, default: Any = None) -> Any: ...
    def items(self) -> list[tuple[str, Any]]: ...
    def __getitem__(self, key: str) -> Any: ...
    def __contains__(self, key: object) -> bool: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[str]: ...

class _KirvlRecordStream:
    @property
    def version(self) -> int: ...
    @property
    def field_lists(self) -> list[KirvlFieldList]: ...
    @property
    def trailing_diagnostics(self) -> list[KirvlDiagnostic]: ...
    def __iter__(self) -> _KirvlRecordStream: ...
    def __next__(self) -> Any: ...

@final
class KirvlStream(_KirvlRecordStream):
    """Iterator over the records of an in-memory KIRVL document."""

@final
class KirvlFileStream(_KirvlRecordStream):
    """Iterator over the records of a KIRVL file, read incrementally (§15.1)."""

def kirvl_parse(text: str, *, validate: bool = False) -> KirvlDocument:
    """Parse a whole KIRVL document (§4–§10)."""

def kirvl_load(file_path: str | PathLike[str], *, validate: bool = False) -> KirvlDocument:
    """Read a `.kirvl` file and parse it (§4–§10)."""

def kirvl_stream(text: str, *, validate: bool = False) -> KirvlStream:
    """Stream records (dicts) without materialising the document (§15.1)."""

def kirvl_stream_records(text: str, *, validate: bool = False) -> KirvlStream:
    """Like `kirvl_stream`, but yields `KirvlRecord` objects."""

def kirvl_stream_file(file_path: str | PathLike[str], *, validate: bool = False) -> KirvlFileStream:
    """Stream records (dicts) straight off disk, without loading the file (§15.1)."""

def kirvl_stream_file_records(file_path: str | PathLike[str], *, validate: bool = False) -> KirvlFileStream:
    """Like `kirvl_stream_file`, but yields `KirvlRecord` objects."""

def kirvl_to_json(text: str, *, validate: bool = False) -> str:
    """KIRVL text → canonical JSON array (§12.1)."""

def kirvl_to_ndjson(text: str, *, validate: bool = False) -> str:
    """KIRVL text → canonical NDJSON (§12.2), one object per line."""

KIRVL_VERSION: int
MAX_KIRVL_RECORD_BYTES: int
MAX_KIRVL_FIELDS: int
MAX_KIRVL_FIELD_NAME_BYTES: int
MAX_KIRVL_FIELD_LISTS: int
MAX_KIRVL_RECORDS: int
