// The kirv_native module: definition, initialisation and the ordered table
// of document functions.
#include "functions.hpp"
#include "guarded.hpp"
#include "kirvl_functions.hpp"
#include "loss.hpp"

namespace kirv::py {
namespace {

// Registration order is part of the module's interface. Each docstring opens
// with the signature line and "--", from which CPython derives
// __text_signature__.
PyMethodDef document_functions[] = {
    KIRV_ENTRY(parse, "parse(text, *, strict=False)\n--\n\nParse a KIRV string and return a Python dict."),
    KIRV_ENTRY(parse_to_json,
               "parse_to_json(text, *, strict=False)\n--\n\n"
               "Parse a KIRV string as JSON. Returns a JSON string (faster for large files)."),
    KIRV_ENTRY(parse_active_to_json,
               "parse_active_to_json(text, env=None, base_path=None, *, strict=False)\n--\n\n"
               "Same as `parse_active` but returns **canonical JSON** (sorted keys) — eases non-Python callers "
               "(e.g. Mojo via `Python.import_module`)."),
    KIRV_ENTRY(parse_tool_to_json,
               "parse_tool_to_json(text, env=None, base_path=None, *, strict=False)\n--\n\n"
               "Same as `parse_tool` but returns **canonical JSON** string."),
    KIRV_ENTRY(stringify_json,
               "stringify_json(json_text, *, strict=False)\n--\n\n"
               "JSON text → KIRV text (boundary helper for string-only interop)."),
    KIRV_ENTRY(compile_hex,
               "compile_hex(text, resolved=False, *, strict=False)\n--\n\n"
               "`.kirvb` bytes as lowercase hex (no `0x` prefix) for environments without raw bytes "
               "(e.g. Mojo ↔ Python string bridge)."),
    KIRV_ENTRY(decompile_hex, "decompile_hex(hex, *, strict=False)\n--\n\n"),
    KIRV_ENTRY(is_kirvb_hex,
               "is_kirvb_hex(hex)\n--\n\n"
               "True if decoding the **hex prefix** (up to 16 hex chars → 8 bytes) yields a `.kirvb` magic header."),
    KIRV_ENTRY(parse_active,
               "parse_active(text, env=None, base_path=None, *, strict=False)\n--\n\n"
               "Parse with engine resolution (!active mode).\n"
               "Accepts optional env dict and base_path for :env and :include resolution."),
    KIRV_ENTRY(parse_tool,
               "parse_tool(text, env=None, base_path=None, *, strict=False)\n--\n\n"
               "Parse a `!tool` KIRV string. Returns `{ tool: \"name\", params: { ... } }` for calls,\n"
               "or `{ tools: [ { name, params } ] }` for schema definitions.\n"
               "If the text is also `!active`, markers are resolved before reshaping."),
    KIRV_ENTRY(stringify,
               "stringify(obj, *, strict=False)\n--\n\nConvert a Python dict/list/value back to a KIRV string."),
    KIRV_ENTRY(format,
               "format(text, *, strict=False)\n--\n\n"
               "Reformat a KIRV string into canonical form (sorted keys, normalized indentation)."),
    KIRV_ENTRY(compile,
               "compile(text, resolved=False, *, strict=False)\n--\n\n"
               "Compile a KIRV string into compact binary .kirvb format.\n"
               "If `resolved` is true, metadata/includes are stripped and values are resolved."),
    KIRV_ENTRY(decompile, "decompile(data, *, strict=False)\n--\n\nDecompile a .kirvb binary back into a KIRV string."),
    KIRV_ENTRY(is_kirvb, "is_kirvb(data)\n--\n\nCheck whether bytes start with the .kirvb magic header."),
    KIRV_ENTRY(to_prompt_block,
               "to_prompt_block(text, label=\"Memory\")\n--\n\n"
               "Wrap raw KIRV text in a labeled code block suitable for LLM system prompts.\n"
               "\n"
               "Returns a string like:\n"
               "  Core memory (KIRV):\n"
               "  ```kirv\n"
               "  <text>\n"
               "  ```"),
    KIRV_ENTRY(diff,
               "diff(a, b, *, strict=False)\n--\n\n"
               "Structural diff between two parsed KIRV dicts.\n"
               "Returns `{ \"added\": {...}, \"removed\": {...}, \"changed\": {...}, \"unchanged\": [...] }`."),
    KIRV_ENTRY(
        diff_json,
        "diff_json(text_a, text_b, *, strict=False)\n--\n\nStructural diff between two KIRV strings. Returns JSON."),
    KIRV_ENTRY(load, "load(file_path, *, strict=False)\n--\n\nLoad and parse a .kirv file. Returns a Python dict."),
    KIRV_ENTRY(load_active,
               "load_active(file_path, base_path=None, *, strict=False)\n--\n\n"
               "Load, parse and resolve a .kirv file with !active engine. Returns a Python dict."),
    KIRV_ENTRY(save, "save(file_path, obj, *, strict=False)\n--\n\nSerialize a Python dict and save to a .kirv file."),
    KIRV_ENTRY(from_json, "from_json(json_text, *, strict=False)\n--\n\nConvert a JSON string to KIRV text."),
    {nullptr, nullptr, 0, nullptr},
};

#undef KIRV_ENTRY

// The document functions first, then the line-record part.
int exec_module(PyObject* module) {
  // PyModule_AddFunctions adds the table in its order and stops at the all-null entry. Each step
  // below returns -1 with the exception left set. Returning -1 from the exec slot makes CPython
  // fail the import instead of handing back a half-built module.
  if (PyModule_AddFunctions(module, document_functions) < 0) return -1;
  // The steps stop at the first failure. If register_kirvl fails, the document functions are
  // already added, but the import still fails because the -1 reaches the exec slot.
  if (register_kirvl(module) < 0) return -1;
  // PyModule_AddStringConstant takes a C string, so KIRV_VERSION must expand to one; the value is
  // fixed when the module is built.
  if (PyModule_AddStringConstant(module, "__version__", KIRV_VERSION) < 0) return -1;
  // The warning category is added last. report_loss looks it up at call time through
  // module_attribute under the name KirvDataLossWarning, so that attribute name and this one must
  // stay the same, or every lossy call in non-strict mode fails.
  return register_loss_warning(module);
}

// With multi-phase initialisation, CPython creates the module object and then runs exec_module on
// it through the Py_mod_exec slot. Py_MOD_GIL_NOT_USED declares the module usable without the GIL
// on free-threaded builds; on those builds write_directly skips its check-then-write path. The
// zero entry ends the slot list.
PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

// An m_size of 0 means the module keeps no per-module state, so no traverse, clear or free
// function is needed. m_methods is null because the functions are added by the exec slot instead.
PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "kirv_native", "KIRV Python module.", 0, nullptr, slots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace kirv::py

// PyModuleDef_Init returns the definition rather than a finished module, which tells CPython to
// create the module and run the slots. The suffix after PyInit_ must match the name kirv_native in
// the definition for the import to find it.
PyMODINIT_FUNC PyInit_kirv_native() { return PyModuleDef_Init(&kirv::py::module_definition); }
