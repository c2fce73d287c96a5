// kirvl_write: records from any iterable of mappings, the field list from
// the records' keys or from field specs, then the core writer.
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "args.hpp"
#include "convert.hpp"
#include "kirvl_convert.hpp"
#include "kirvl_functions.hpp"
#include "owned.hpp"
#include "py_source.hpp"
#include "reader_call.hpp"

namespace kirv::py {
namespace {

constexpr std::array<const char*, 3> WRITE_NAMES{"records", "fields", "strict"};

// The records off the iterator, one at a time: kept as they are while every
// one is a plain dict (is_plain_tree), converted into values from the first
// that is not on. Promotion to block needs all of them before the first line
// is written.
struct Gathered {
  bool plain = true;
  std::vector<Owned> dicts;
  std::vector<Value> values;
};

bool convert_record(PyObject* item, Gathered& gathered, FieldSynthesis* synthesised) {
  auto value = py_to_value_at(item, 0);
  if (!value) return false;
  if (!value->is_object()) {
    PyErr_SetString(PyExc_TypeError, "each KIRVL record must be a mapping");
    return false;
  }
  if (synthesised) synthesised->add(value->as_object(), PyDict_CheckExact(item));
  gathered.values.push_back(std::move(*value));
  return true;
}

// The plain dicts kept so far, converted; their keys are already named.
bool convert_kept(Gathered& gathered) {
  gathered.plain = false;
  gathered.values.reserve(gathered.dicts.size());
  for (const Owned& dict : gathered.dicts) {
    if (!convert_record(dict.get(), gathered, nullptr)) return false;
  }
  gathered.dicts.clear();
  return true;
}

std::optional<Gathered> gather_records(PyObject* records, FieldSynthesis* synthesised) {
  Owned iterator(PyObject_GetIter(records));
  if (!iterator) return std::nullopt;
  Gathered gathered;
  while (Owned item{PyIter_Next(iterator.get())}) {
    if (gathered.plain && PyDict_CheckExact(item.get()) && is_plain_tree(item.get(), 0)) {
      if (synthesised) {
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(item.get(), &position, &key, &value)) {
          Py_ssize_t length = 0;
          const char* name = PyUnicode_AsUTF8AndSize(key, &length);
          synthesised->add_name(std::string_view(name, static_cast<std::size_t>(length)));
        }
      }
      gathered.dicts.push_back(std::move(item));
      continue;
    }
    if (gathered.plain && !convert_kept(gathered)) return std::nullopt;
    if (!convert_record(item.get(), gathered, synthesised)) return std::nullopt;
  }
  if (PyErr_Occurred()) return std::nullopt;
  return gathered;
}

// Two exact strs of the same text; the common case, the same object, costs
// one comparison.
bool same_text(PyObject* a, PyObject* b) {
  if (a == b) return true;
  const Py_ssize_t length = PyUnicode_GET_LENGTH(a);
  return length == PyUnicode_GET_LENGTH(b) && PyUnicode_KIND(a) == PyUnicode_KIND(b) &&
         std::memcmp(PyUnicode_DATA(a), PyUnicode_DATA(b), static_cast<std::size_t>(length) * PyUnicode_KIND(a)) == 0;
}

// Plain dicts laid out by field: only the fields' values are converted.
// Dicts mostly hold their keys in the field list's order, so each field is
// first looked for at the dict's next entry; keys are unique, so a match
// there is the entry a lookup would find.
std::optional<RecordTable> table_of(const std::vector<Owned>& dicts, std::span<const FieldDecl> fields) {
  std::vector<Owned> names;
  names.reserve(fields.size());
  for (const FieldDecl& decl : fields) {
    PyObject* name = PyUnicode_FromStringAndSize(decl.name.data(), static_cast<Py_ssize_t>(decl.name.size()));
    if (name == nullptr) return std::nullopt;
    // Keys written in code are interned: the same object then matches.
    PyUnicode_InternInPlace(&name);
    names.emplace_back(name);
  }
  RecordTable table{fields.size(), {}};
  table.cells.reserve(dicts.size() * fields.size());
  for (const Owned& dict : dicts) {
    Py_ssize_t position = 0;
    for (const Owned& name : names) {
      PyObject* key = nullptr;
      PyObject* found = nullptr;
      if (!PyDict_Next(dict.get(), &position, &key, &found) || !same_text(key, name.get())) {
        found = PyDict_GetItemWithError(dict.get(), name.get());
        if (found == nullptr && PyErr_Occurred()) return std::nullopt;
      }
      if (found == nullptr) {
        table.cells.emplace_back();
        continue;
      }
      auto value = plain_to_value(found, 1);
      if (!value) return std::nullopt;
      table.cells.emplace_back(std::move(*value));
    }
  }
  return table;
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
  auto gathered = gather_records(records, synthesise ? &synthesised : nullptr);
  if (!gathered) return nullptr;
  // Specs other than a plain list may run Python code as they are read,
  // which could change the records kept: those are converted first.
  if (!synthesise && gathered->plain && !(PyList_CheckExact(fields) && is_plain_tree(fields, 0)) &&
      !convert_kept(*gathered)) {
    return nullptr;
  }
  auto decls = synthesise ? std::optional(std::move(synthesised).take()) : field_specs(module, fields);
  if (!decls) return nullptr;
  LossReport losses;
  KirvlResult<std::string> written = std::string();
  if (gathered->plain) {
    auto table = table_of(gathered->dicts, *decls);
    if (!table) return nullptr;
    written = write_lines(*decls, *table, &losses);
  } else {
    written = write_lines(*decls, gathered->values, &losses);
  }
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
