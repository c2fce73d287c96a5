#include "kirvl/validate.hpp"

#include <re2/re2.h>

#include <charconv>

#include "kirv/engine.hpp"
#include "writers/positional.hpp"

namespace kirv {
namespace {

std::string positional(double value) {
  std::string text;
  append_positional(text, value);
  return text;
}

// The text an enum check compares: the string itself, the decimal form of
// a number, true or false, and nothing for other kinds.
std::string enum_text(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::String:
      return v.as_string();
    case Value::Kind::Int:
      return std::to_string(v.as_int());
    case Value::Kind::Float:
      return positional(v.as_float());
    case Value::Kind::Bool:
      return v.as_bool() ? "true" : "false";
    default:
      return {};
  }
}

bool has_type(const Value& v, std::string_view type) {
  if (type == "int") return v.kind() == Value::Kind::Int;
  if (type == "bool") return v.kind() == Value::Kind::Bool;
  if (type == "float") return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Float;
  if (type == "string") return v.kind() == Value::Kind::String;
  return true;
}

std::optional<double> measure(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Int:
      return static_cast<double>(v.as_int());
    case Value::Kind::Float:
      return v.as_float();
    case Value::Kind::String:
      return static_cast<double>(v.as_string().size());
    default:
      return std::nullopt;
  }
}

// Patterns are compiled per check: a compiled pattern is never shared
// between calls.
bool matches(const std::string& pattern, const std::string& text) {
  RE2::Options options;
  options.set_log_errors(false);
  RE2 re(pattern, options);
  if (!re.ok()) return true;  // a pattern that does not compile is not checked
  return RE2::PartialMatch(text, re);
}

// The first failing check for one declaration, or nothing.
std::optional<std::string> violation(const FieldDecl& decl, const Value& v) {
  const Constraints& c = decl.constraints;
  const std::string quoted = "`" + decl.name + "`";
  const bool is_null = v.kind() == Value::Kind::Null;
  if (c.required && (is_null || (v.is_string() && v.as_string().empty()))) return quoted + " is required";
  if (is_null) return std::nullopt;
  if (c.type_name && !has_type(v, *c.type_name)) return quoted + " expected type `" + *c.type_name + "`";
  if (c.enum_values) {
    std::string text = enum_text(v);
    bool listed = false;
    for (const std::string& allowed : *c.enum_values) listed = listed || allowed == text;
    if (!listed) {
      std::string joined;
      for (std::size_t i = 0; i < c.enum_values->size(); ++i) {
        if (i > 0) joined += '|';
        joined += (*c.enum_values)[i];
      }
      return quoted + " must be one of [" + joined + "]";
    }
  }
  if (auto number = measure(v)) {
    if (c.min && *number < *c.min)
      return quoted + " value " + positional(*number) + " is below min " + positional(*c.min);
    if (c.max && *number > *c.max)
      return quoted + " value " + positional(*number) + " exceeds max " + positional(*c.max);
  }
  if (c.pattern && v.is_string() && c.pattern->size() <= MAX_PATTERN_BYTES && !matches(*c.pattern, v.as_string())) {
    return quoted + " does not match pattern /" + *c.pattern + "/";
  }
  return std::nullopt;
}

}  // namespace

void validate_record(const FieldList& list, const Value* values, KirvlRecord& record,
                     const std::function<std::uint64_t(std::size_t)>& line_of) {
  for (std::size_t i = 0; i < list.fields.size(); ++i) {
    if (auto message = violation(list.fields[i], values[i])) {
      record.diagnostics.push_back(
          Diagnostic{std::move(*message), record.index, line_of(i), DiagnosticKind::ConstraintViolation});
    }
  }
}

}  // namespace kirv
