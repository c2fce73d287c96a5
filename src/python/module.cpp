// The kirv_native module: definition, initialisation and the ordered table
// of document functions.
#include "functions.hpp"
#include "kirvl_functions.hpp"

namespace kirv::py {
namespace {

#define KIRV_ENTRY(name, doc) \
  { #name, reinterpret_cast < PyCFunction>(reinterpret_cast <void (*)()>(name)), METH_FASTCALL | METH_KEYWORDS, doc }

// Registration order is part of the module's interface. Each docstring opens
// with the signature line and "--", from which CPython derives
// __text_signature__.
PyMethodDef document_functions[] = {
    KIRV_ENTRY(parse, "parse(text)\n--\n\nParse a KIRV string and return a Python dict."),
    KIRV_ENTRY(parse_to_json,
               "parse_to_json(text)\n--\n\n"
               "Parse a KIRV string as JSON. Returns a JSON string (faster for large files)."),
    KIRV_ENTRY(stringify_json,
               "stringify_json(json_text)\n--\n\n"
               "JSON text → KIRV text (boundary helper for string-only interop)."),
    KIRV_ENTRY(stringify, "stringify(obj)\n--\n\nConvert a Python dict/list/value back to a KIRV string."),
    KIRV_ENTRY(to_prompt_block,
               "to_prompt_block(text, label=\"Memory\")\n--\n\n"
               "Wrap raw KIRV text in a labeled code block suitable for LLM system prompts.\n"
               "\n"
               "Returns a string like:\n"
               "  Core memory (KIRV):\n"
               "  ```kirv\n"
               "  <text>\n"
               "  ```"),
    KIRV_ENTRY(load, "load(file_path)\n--\n\nLoad and parse a .kirv file. Returns a Python dict."),
    KIRV_ENTRY(save, "save(file_path, obj)\n--\n\nSerialize a Python dict and save to a .kirv file."),
    KIRV_ENTRY(from_json, "from_json(json_text)\n--\n\nConvert a JSON string to KIRV text."),
    {nullptr, nullptr, 0, nullptr},
};

#undef KIRV_ENTRY

// The document functions first, then the line-record part.
int exec_module(PyObject* module) {
  if (PyModule_AddFunctions(module, document_functions) < 0) return -1;
  return register_kirvl(module);
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "kirv_native", "KIRV Python module.", 0, nullptr, slots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace kirv::py

PyMODINIT_FUNC PyInit_kirv_native() { return PyModuleDef_Init(&kirv::py::module_definition); }
