"""KIRV Python module."""

from typing import Any

def parse(text: str) -> dict[str, Any]:
    """Parse a KIRV string and return a Python dict."""

def parse_to_json(text: str) -> str:
    """Parse a KIRV string as JSON. Returns a JSON string (faster for large files)."""

def parse_active_to_json(text: str, env: dict[str, str] | None = None, base_path: str | None = None) -> str:
    """Same as `parse_active` but returns **canonical JSON** (sorted keys)."""

def stringify_json(json_text: str) -> str:
    """JSON text → KIRV text (boundary helper for string-only interop)."""

def compile_hex(text: str, resolved: bool = False) -> str:
    """`.kirvb` bytes as lowercase hex (no `0x` prefix)."""

def decompile_hex(hex: str) -> str: ...

def is_kirvb_hex(hex: str) -> bool:
    """True if decoding the hex prefix (up to 16 hex chars) yields a `.kirvb` magic header."""

def parse_active(text: str, env: dict[str, str] | None = None, base_path: str | None = None) -> dict[str, Any]:
    """Parse with engine resolution (!active mode)."""

def stringify(obj: Any) -> str:
    """Convert a Python dict/list/value back to a KIRV string."""

def compile(text: str, resolved: bool = False) -> bytes:
    """Compile a KIRV string into compact binary .kirvb format."""

def decompile(data: bytes) -> str:
    """Decompile a .kirvb binary back into a KIRV string."""

def is_kirvb(data: bytes) -> bool:
    """Check whether bytes start with the .kirvb magic header."""

def to_prompt_block(text: str, label: str = "Memory") -> str:
    """Wrap raw KIRV text in a labeled code block suitable for LLM system prompts."""

def load(file_path: str) -> dict[str, Any]:
    """Load and parse a .kirv file. Returns a Python dict."""

def load_active(file_path: str, base_path: str | None = None) -> dict[str, Any]:
    """Load, parse and resolve a .kirv file with !active engine. Returns a Python dict."""

def save(file_path: str, obj: Any) -> None:
    """Serialize a Python dict and save to a .kirv file."""

def from_json(json_text: str) -> str:
    """Convert a JSON string to KIRV text."""
