#include "kirvl/validate.hpp"

#include "kirv/parser.hpp"

namespace kirv {
namespace {

// The first failing check for one declaration, or nothing. A null field is
// only ever missing: no other rule applies to it.
std::optional<std::string> violation(const FieldDecl& decl, const Value& v, PatternCache& patterns) {
  if (v.kind() == Value::Kind::Null && !decl.constraints.required) return std::nullopt;
  std::optional<std::string> rule = broken_constraint(v, decl.constraints, '`', &patterns);
  if (!rule) return std::nullopt;
  return "`" + decl.name + "` " + *rule;
}

}  // namespace

void validate_record(const FieldList& list, const Value* values, KirvlRecord& record, PatternCache& patterns,
                     const std::function<std::uint64_t(std::size_t)>& line_of) {
  for (std::size_t i = 0; i < list.fields.size(); ++i) {
    if (auto message = violation(list.fields[i], values[i], patterns)) {
      record.diagnostics.push_back(
          Diagnostic{std::move(*message), record.index, line_of(i), DiagnosticKind::ConstraintViolation});
    }
  }
}

}  // namespace kirv
