/*
 * Reconciles a key's resolved value with the text it was written as: restore_typed_text puts back
 * the plain cast of that text when the type hint cannot read it, value_as_written_text returns a
 * number's original spelling, and is_unset tells which values count as empty.
 */
#include "engine/typed_text.hpp"

#include "kirv/parser.hpp"
#include "parser/type_hints.hpp"
#include "util/numbers.hpp"
#include "util/unicode.hpp"

namespace kirv::engine {
namespace {

// True when the text parses as the hinted type; any hint that is not Int, Float or Bool accepts
// every text.
bool hint_reads(std::string_view hint, std::string_view text) {
  switch (type_named(hint)) {
    case TypeName::Int:
      return numbers::parse_i64(text, numbers::PlusSign::Allowed).has_value();
    case TypeName::Float:
      return numbers::parse_f64(text).has_value();
    case TypeName::Bool: {
      std::string_view t = unicode::trim(text);
      return t == "true" || t == "false";
    }
    default:
      return true;
  }
}

}  // namespace

void restore_typed_text(const KeyContext& k) {
  const Meta& meta = k.meta;
  // Only keys with markers, a hint and written text qualify.
  if (!meta.type_hint || meta.markers.empty() || meta.value_text.empty()) return;
  if (hint_reads(*meta.type_hint, meta.value_text)) return;
  auto kind = k.slot.kind();
  // Strings and objects are left untouched.
  if (kind != Value::Kind::Int && kind != Value::Kind::Float && kind != Value::Kind::Bool) return;
  k.store(cast(meta.value_text));
}

std::optional<std::string_view> value_as_written_text(const KeyContext& k) {
  if (k.slot.is_string()) return std::string_view(k.slot.as_string());
  // The written text is used only while it still casts to the stored value, so a number a marker
  // changed is not reported with stale text.
  if (is_number(k.slot) && !k.meta.value_text.empty() && cast(k.meta.value_text) == k.slot) {
    return std::string_view(k.meta.value_text);
  }
  return std::nullopt;
}

bool is_unset(const KeyContext& k) {
  const Value& value = k.slot;
  switch (value.kind()) {
    case Value::Kind::Null:
      return true;
    case Value::Kind::String:
      return value.as_string().empty();
    case Value::Kind::Object:
      // An empty object is unset only when no text was written for it.
      return value.as_object().empty() && k.meta.value_text.empty();
    default:
      return false;
  }
}

}  // namespace kirv::engine
