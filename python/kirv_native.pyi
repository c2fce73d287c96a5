"""KIRV Python module."""

from typing import Any, Literal, TypedDict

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

def parse(text: str) -> dict[str, Any]:
    """Parse a KIRV string and return a Python dict."""

def parse_to_json(text: str) -> str:
    """Parse a KIRV string as JSON. Returns a JSON string (faster for large files)."""

def parse_active_to_json(text: str, env: dict[str, str] | None = None, base_path: str | None = None) -> str:
    """Same as `parse_active` but returns **canonical JSON** (sorted keys)."""

def parse_tool_to_json(text: str, env: dict[str, str] | None = None, base_path: str | None = None) -> str:
    """Same as `parse_tool` but returns **canonical JSON** string."""

def stringify_json(json_text: str) -> str:
    """JSON text → KIRV text (boundary helper for string-only interop)."""

def compile_hex(text: str, resolved: bool = False) -> str:
    """`.kirvb` bytes as lowercase hex (no `0x` prefix)."""

def decompile_hex(hex: str) -> str: ...

def is_kirvb_hex(hex: str) -> bool:
    """True if decoding the hex prefix (up to 16 hex chars) yields a `.kirvb` magic header."""

def parse_active(text: str, env: dict[str, str] | None = None, base_path: str | None = None) -> dict[str, Any]:
    """Parse with engine resolution (!active mode)."""

def parse_tool(
    text: str, env: dict[str, str] | None = None, base_path: str | None = None
) -> _ToolCall | _ToolSchema:
    """Parse a `!tool` KIRV string: `{tool, params}` for calls, `{tools: [{name, params}]}` for schemas."""

def stringify(obj: Any) -> str:
    """Convert a Python dict/list/value back to a KIRV string."""

def format(text: str) -> str:
    """Reformat a KIRV string into canonical form (sorted keys, normalized indentation)."""
def compile(text: str, resolved: bool = False) -> bytes:
    """Compile a KIRV string into compact binary .kirvb format."""

def decompile(data: bytes) -> str:
    """Decompile a .kirvb binary back into a KIRV string."""

def is_kirvb(data: bytes) -> bool:
    """Check whether bytes start with the .kirvb magic header."""

def to_prompt_block(text: str, label: str = "Memory") -> str:
    """Wrap raw KIRV text in a labeled code block suitable for LLM system prompts."""

def diff(a: Any, b: Any) -> _DiffResult:
    """Structural diff between two parsed KIRV dicts."""

def diff_json(text_a: str, text_b: str) -> str:
    """Structural diff between two KIRV strings. Returns JSON."""

def load(file_path: str) -> dict[str, Any]:
    """Load and parse a .kirv file. Returns a Python dict."""

def load_active(file_path: str, base_path: str | None = None) -> dict[str, Any]:
    """Load, parse and resolve a .kirv file with !active engine. Returns a Python dict."""

def save(file_path: str, obj: Any) -> None:
    """Serialize a Python dict and save to a .kirv file."""

def from_json(json_text: str) -> str:
    """Convert a JSON string to KIRV text."""
