// kirvl_write: records from any iterable of mappings, the field list from
// the records' keys or from field specs, then the core writer.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "args.hpp"
#include "convert.hpp"
#include "kirvl_convert.hpp"
#include "kirvl_functions.hpp"
#include "owned.hpp"
#include "reader_call.hpp"

namespace kirv::py {
namespace {

constexpr std::array<const char*, 3> WRITE_NAMES{"records", "fields", "strict"};

// Every record converted, one at a time off the iterator: promotion to
// block needs all of them before the first line is written.
std::optional<std::vector<Value>> convert_records(PyObject* records, FieldSynthesis* synthesised) {
  Owned iterator(PyObject_GetIter(records));
  if (!iterator) return std::nullopt;
  std::vector<Value> values;
  while (Owned item{PyIter_Next(iterator.get())}) {
    auto value = py_to_value_at(item.get(), 0);
    if (!value) return std::nullopt;
    if (!value->is_object()) {
      PyErr_SetString(PyExc_TypeError, "each KIRVL record must be a mapping");
      return std::nullopt;
    }
    if (synthesised) synthesised->add(value->as_object(), PyDict_CheckExact(item.get()));
    values.push_back(std::move(*value));
  }
  if (PyErr_Occurred()) return std::nullopt;
  return values;
}

// A dict entry that is absent, or of the given type; false with an error set
// otherwise.
bool optional_entry(PyObject* spec, const char* key, Owned& out) {
  PyObject* found = nullptr;
  if (PyDict_GetItemStringRef(spec, key, &found) < 0) return false;
  out = Owned(found);
  return true;
}

std::optional<FieldDecl> dict_spec(PyObject* module, PyObject* spec) {
  Owned name, block, type;
  if (!optional_entry(spec, "name", name) || !optional_entry(spec, "block", block) ||
      !optional_entry(spec, "type", type)) {
    return std::nullopt;
  }
  if (!name) {
    PyErr_SetString(PyExc_TypeError, "field spec dict requires a `name` key");
    return std::nullopt;
  }
  auto name_text = str_argument(name.get(), "name");
  if (!name_text) return std::nullopt;
  bool is_block = false;
  if (block) {
    auto flag = exact_bool_argument(block.get(), "block");
    if (!flag) return std::nullopt;
    is_block = *flag;
  }
  std::optional<std::string> type_hint;
  if (type && type.get() != Py_None) {
    auto hint = str_argument(type.get(), "type");
    if (!hint) return std::nullopt;
    type_hint = std::string(*hint);
  }
  FieldDecl decl(std::string(*name_text), std::move(type_hint), {}, is_block);
  // Refused as each spec is read, so that a later spec's TypeError does not
  // come first.
  if (auto checked = block_with_type(decl, 0); !checked) {
    raise_module_error(module, checked.error());
    return std::nullopt;
  }
  return decl;
}

std::optional<std::vector<FieldDecl>> field_specs(PyObject* module, PyObject* fields) {
  if (PyUnicode_Check(fields)) {
    PyErr_SetString(PyExc_TypeError,
                    "fields must be a sequence of field specs, not a single string; pass e.g. [\"id\", \"name\"]");
    return std::nullopt;
  }
  Owned iterator(PyObject_GetIter(fields));
  if (!iterator) return std::nullopt;
  std::vector<FieldDecl> decls;
  while (Owned spec{PyIter_Next(iterator.get())}) {
    if (PyUnicode_Check(spec.get())) {
      auto name = str_argument(spec.get(), nullptr);
      if (!name) return std::nullopt;
      decls.emplace_back(std::string(*name));
    } else if (PyDict_Check(spec.get())) {
      auto decl = dict_spec(module, spec.get());
      if (!decl) return std::nullopt;
      decls.push_back(std::move(*decl));
    } else {
      PyErr_SetString(PyExc_TypeError, "field spec must be a str or a dict with a `name` key");
      return std::nullopt;
    }
  }
  if (PyErr_Occurred()) return std::nullopt;
  return decls;
}

}  // namespace

PyObject* write_records(PyObject* module, const char* function, PyObject* records, PyObject* fields, bool strict) {
  const bool synthesise = fields == nullptr || fields == Py_None;
  FieldSynthesis synthesised;
  auto values = convert_records(records, synthesise ? &synthesised : nullptr);
  if (!values) return nullptr;
  auto decls = synthesise ? std::optional(std::move(synthesised).take()) : field_specs(module, fields);
  if (!decls) return nullptr;
  LossReport losses;
  auto written = write_lines(*decls, *values, &losses);
  if (!written) return raise_module_error(module, written.error());
  return with_losses(module, function, string_to_py(*written), losses, strict);
}

PyObject* kirvl_write(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[3];
  if (!bind_arguments({"kirvl_write", WRITE_NAMES, 1, 2}, args, nargs, kwnames, argv)) return nullptr;
  auto strict = strict_argument(argv[2]);
  if (!strict) return nullptr;
  return write_records(module, "kirvl_write", argv[0], argv[1], *strict);
}

}  // namespace kirv::py
