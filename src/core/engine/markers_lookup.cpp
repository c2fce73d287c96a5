// Markers whose result comes from elsewhere: the environment, other keys,
// the options' language and region, a table of entries.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/chain.hpp"
#include "engine/typed_text.hpp"
#include "engine/values.hpp"
#include "parser/type_hints.hpp"
#include "util/unicode.hpp"

namespace kirv::engine {
namespace {

// Text from outside the document, typed as the key asks.
Value typed_outside_text(const Meta& meta, std::string text) {
  // Only an explicit String type hint keeps the text as it is. Without one, cast_primitive decides
  // the type from the text.
  if (meta.type_hint && type_named(*meta.type_hint) == TypeName::String) return Value(std::move(text));
  return cast_primitive(text);
}

std::optional<std::string> lookup_env(const Options& options, const std::string& name) {
  // When options.env is set, it replaces the process environment entirely: a name missing from it
  // counts as unset even if the process defines it.
  if (options.env) {
    const std::string* found = options.env->find_value(name);
    if (found == nullptr) return std::nullopt;
    return *found;
  }
  // A name with a NUL byte would look up a shorter variable.
  if (name.find('\0') != std::string::npos) return std::nullopt;
  const char* text = std::getenv(name.c_str());
  // A value that is not valid UTF-8 is treated as unset. An empty value is returned here and
  // treated as unset by apply_env.
  if (text == nullptr || !unicode::is_valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "ru" counts 2 and a
  // two-byte "é" counts 1.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Gives the entry that comes first in the Object's iteration order, or null for an empty object.
const Value* first_entry(const Object& object) { return object.empty() ? nullptr : &object.begin()->second; }

}  // namespace

std::string_view plural_category(std::string_view language, std::int64_t n) {
  // The magnitude is computed in unsigned arithmetic so that INT64_MIN does not overflow; it maps
  // to 2^63.
  const std::uint64_t m = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::uint64_t m10 = m % 10, m100 = m % 100;
  auto is = [&](std::initializer_list<std::string_view> codes) {
    for (std::string_view code : codes) {
      if (language == code) return true;
    }
    return false;
  };
  // The language is compared whole, so a tag such as "ru-RU" has five characters and gets the
  // one/other rule here.
  if (character_count(language) != 2) return m == 1 ? "one" : "other";
  if (is({"ru", "uk", "be", "pl"})) {
    // For 21, m10 is 1 and m100 is 21, giving "one". For 24 the result is "few". For 12, m100 is
    // 12, giving "many", and 11 through 14 never count as one or few.
    if (m10 == 1 && m100 != 11) return "one";
    if (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) return "few";
    return "many";
  }
  if (is({"cs", "sk"})) return m == 1 ? "one" : (m >= 2 && m <= 4) ? "few" : "other";
  if (is({"ar"})) {
    if (m == 0) return "zero";
    if (m == 1) return "one";
    if (m == 2) return "two";
    if (m100 >= 3 && m100 <= 10) return "few";
    // The checks on m100 send 111 to "many" and 103 to "few". 100, 101 and 102 fall through to
    // "other", because the zero, one and two tests look at the whole number.
    if (m100 >= 11) return "many";
    return "other";
  }
  // Here both 0 and 1 give "one".
  if (is({"fr", "pt"})) return m <= 1 ? "one" : "other";
  if (is({"ja", "zh", "ko", "vi", "th"})) return "other";
  return m == 1 ? "one" : "other";
}

void apply_env(const KeyContext& k) {
  const Value& name = k.slot;
  if (!name.is_string()) return;
  std::optional<std::string> found = lookup_env(k.options(), name.as_string());
  // An empty variable counts as missing, so the joined default arguments apply. With no default,
  // the value becomes Null.
  if (found && !found->empty()) {
    k.store(typed_outside_text(k.meta, std::move(*found)));
  } else if (auto fallback = joined_arguments(k.meta, "default")) {
    k.store(typed_outside_text(k.meta, std::move(*fallback)));
  } else {
    k.store(Null{});
  }
}

void apply_default(const KeyContext& k) {
  // The default is applied only when is_unset reports the slot unset, and it is typed the same way
  // as an environment value.
  if (!is_unset(k)) return;
  if (auto fallback = joined_arguments(k.meta, "default")) k.store(typed_outside_text(k.meta, std::move(*fallback)));
}

bool apply_ref(const KeyContext& k) {
  const Value& path = k.slot;
  // Returns true only on the path that has already applied the calc suffix itself. A non-string
  // slot is left alone, and a missing target stores Null.
  if (!path.is_string()) return false;
  const Value* found = find_path_or_sibling(k, path.as_string());
  if (found == nullptr) {
    k.store(Null{});
    return false;
  }
  if (has_marker(k.meta, "calc") && numeric(found)) {
    auto suffix = marker_argument(k.meta, "calc");
    // The suffix must begin with an operator. A target of 10 with calc "*2" evaluates "10 *2". A
    // suffix like "2*" skips this branch and copies the target.
    if (suffix && !suffix->empty() && std::string_view("+-*/%").find(suffix->front()) != std::string_view::npos) {
      std::string expression = format_number(number_of(*found));
      expression += ' ';
      expression += *suffix;
      // A failure is a text, which the calc step would otherwise evaluate
      // in turn and so hide.
      k.store(evaluate_to_value(expression));
      return true;
    }
  }
  k.store_copy(*found);
  return false;
}

void apply_alias(const KeyContext& k) {
  const Value& written = k.slot;
  if (!written.is_string()) return;
  const std::string target = written.as_string();
  const std::string full = k.full_key();
  // Compares the target with both the bare key and the full dotted key, so "a.b" aliasing either
  // "b" or "a.b" is rejected.
  if (target == k.key || target == full) {
    k.store("ALIAS_ERR: self-referential alias: " + full + " → " + target);
    return;
  }
  const Value* found = deep_find(k.root(), target);
  const std::size_t dot = target.rfind('.');
  // The metadata lookup splits the target at its last dot: "x.y.z" gives parent "x.y" and leaf
  // "z", and "z" gives an empty parent.
  std::string_view parent = dot == std::string::npos ? std::string_view() : std::string_view(target).substr(0, dot);
  std::string_view leaf =
      dot == std::string::npos ? std::string_view(target) : std::string_view(target).substr(dot + 1);
  bool target_is_alias = false;
  if (const KeyMap<Meta>* level = k.run.metadata.find_value(parent)) {
    const Meta* meta = level->find_value(leaf);
    target_is_alias = meta != nullptr && has_marker(*meta, "alias");
  }
  // Detects only two-key loops, where the target is itself an alias whose value names this key.
  if (target_is_alias && found && found->is_string() && (found->as_string() == k.key || found->as_string() == full)) {
    // The pair is written in sorted order, so both keys report the same text. "a" aliasing "b" and
    // "b" aliasing "a" both give "a → b".
    const bool full_first = full < target;
    k.store("ALIAS_ERR: circular alias detected: " + (full_first ? full : target) + " → " +
            (full_first ? target : full));
    return;
  }
  if (found != nullptr) {
    k.store_copy(*found);
  } else {
    k.store(Null{});
  }
}

void apply_i18n(const KeyContext& k) {
  const Value& current = k.slot;
  if (!current.is_object()) return;
  const Object& translations = current.as_object();
  // Translations are tried for the options language first, then "en", then the object's first
  // entry.
  std::string_view language = k.options().lang_or_default();
  const Value* selected = translations.find_value(language);
  if (selected == nullptr) selected = translations.find_value("en");
  if (selected == nullptr) selected = first_entry(translations);
  if (selected == nullptr) {
    k.store(Null{});
    return;
  }
  auto count_key = marker_argument(k.meta, "i18n");
  // Without a count argument, or when the selected translation is not an object, the translation
  // is stored as it is.
  if (!count_key || !selected->is_object()) {
    Value result = *selected;
    k.store(std::move(result));
    return;
  }
  // The count key is looked up first among the node's own members, then from the root. A missing
  // or non-numeric value counts as 0.
  const Value* count_value = numeric(k.node.find_value(*count_key));
  if (count_value == nullptr) count_value = numeric(deep_find(k.root(), *count_key));
  const std::int64_t count = count_value ? saturating_int64(number_of(*count_value)) : 0;
  const Object& forms = selected->as_object();
  // Plural forms are tried for the category, then "other", then the first entry. With language
  // "ru", count 3 and the form "{count} items", the result is "3 items".
  const Value* form = forms.find_value(plural_category(language, count));
  if (form == nullptr) form = forms.find_value("other");
  if (form == nullptr) form = first_entry(forms);
  Value result = form == nullptr     ? Value(Null{})
                 : form->is_string() ? Value(replace_every(form->as_string(), "{count}", std::to_string(count)))
                                     : *form;
  k.store(std::move(result));
}

void apply_geo(const KeyContext& k) {
  const Value& current = k.slot;
  if (!current.is_array()) return;
  const Array& entries = current.as_array();
  // Entries are expected to look like "REGION text". With region "DE", the entries ["US a", "DE
  // b"] give "b". The trailing space keeps "DEX c" from matching.
  std::string prefix(k.options().region_or_default());
  prefix += ' ';
  for (const Value& entry : entries) {
    if (entry.is_string() && entry.as_string().starts_with(prefix)) {
      k.store(std::string(unicode::trim(std::string_view(entry.as_string()).substr(prefix.size()))));
      return;
    }
  }
  if (entries.empty()) {
    k.store(Null{});
    return;
  }
  const Value& first = entries.front();
  // When nothing matches, the text after the first entry's first space is used. A first entry
  // without a space, or one that is not text, is stored unchanged.
  std::size_t space = first.is_string() ? first.as_string().find(' ') : std::string::npos;
  Value result = space != std::string::npos
                     ? Value(std::string(unicode::trim(std::string_view(first.as_string()).substr(space + 1))))
                     : first;
  k.store(std::move(result));
}

void apply_map(const KeyContext& k) {
  const Value& current = k.slot;
  if (!current.is_array()) return;
  // A text is compared where it stands: every map key may name the same
  // long value.
  std::string converted;
  std::string_view lookup;
  if (auto source = marker_argument(k.meta, "map"); source && !source->empty()) {
    if (const Value* found = find_path_or_sibling(k, *source)) {
      if (found->is_string()) {
        lookup = found->as_string();
      } else {
        converted = value_to_string(*found);
        lookup = converted;
      }
    }
  }
  for (const Value& entry : current.as_array()) {
    if (!entry.is_string()) continue;
    std::string_view text = entry.as_string();
    std::size_t colon = text.find(':');
    // Each entry splits at its first colon, so the value may contain colons: "a: b:c" gives "b:c".
    // The first entry that matches wins, and no match stores Null.
    if (colon == std::string_view::npos || unicode::trim(text.substr(0, colon)) != lookup) continue;
    k.store(cast_primitive(unicode::trim(text.substr(colon + 1))));
    return;
  }
  k.store(Null{});
}

}  // namespace kirv::engine
