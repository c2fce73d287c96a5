// The calc marker: numbers of the document substituted into the written
// expression by name, then evaluated.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/calc.hpp"
#include "engine/chain.hpp"
#include "engine/values.hpp"
#include "util/ascii.hpp"

namespace kirv::engine {
namespace {

// A name that a substituted number can never spell or touch: word
// characters only, not all digits, and not "NaN" or "inf". When every name
// in play is plain, the names of an expression are exactly its maximal
// runs of word characters, and one pass that looks each run up replaces
// what replacing name after name would.
bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "NaN" || name == "inf") return false;
  bool has_non_digit = false;
  for (char c : name) {
    if (!ascii::is_word(c)) return false;
    has_non_digit |= !ascii::is_digit(c);
  }
  return has_non_digit;
}

// Copies text to out, handing each maximal run of word bytes (and dots,
// when `dots`) to rewrite, which appends what stands for it; false from
// rewrite stops the copy and is returned.
template <class Rewrite>
bool rewrite_words(std::string_view text, bool dots, std::string& out, Rewrite&& rewrite) {
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (!ascii::is_word(text[pos])) {
      out += text[pos++];
      continue;
    }
    std::size_t end = pos;
    while (end < text.size() && (ascii::is_word(text[end]) || (dots && text[end] == '.'))) ++end;
    if (!rewrite(text.substr(pos, end - pos), end)) return false;
    pos = end;
  }
  return true;
}

bool all_names_plain(Resolution& run, const Object& object) {
  auto [entry, inserted] = run.plain_names.try_emplace(&object, true);
  if (inserted) {
    entry->second = std::all_of(object.begin(), object.end(), [](const auto& e) { return is_plain_name(e.first); });
  }
  return entry->second;
}

class Substitution {
 public:
  Substitution(const KeyContext& k, std::string text) : k_(k), text_(std::move(text)) {}

  // The expression with every number substituted; empty when it grew past
  // MAX_CALC_RESOLVED_BYTES on the way.
  std::optional<std::string> run() && {
    const Object* root = k_.root().is_object() ? &k_.root().as_object() : nullptr;
    const bool plain = (root == nullptr || all_names_plain(k_.run, *root)) && all_names_plain(k_.run, k_.node);
    if (!(plain ? names_in_one_pass(root) : names_one_by_one(root))) return std::nullopt;
    if (!dotted_paths()) return std::nullopt;
    return std::move(text_);
  }

 private:
  // Replaces name after name, in the order the values take precedence:
  // top-level numbers first, then the key's siblings.
  bool names_one_by_one(const Object* root) {
    auto replace_numbers_of = [&](const Object& object) {
      for (const auto& [name, value] : object) {
        if (!is_number(value) || text_.find(name) == std::string::npos) continue;
        text_ = replace_word(text_, name, format_number(number_of(value)));
        if (text_.size() > MAX_CALC_RESOLVED_BYTES) return false;
      }
      return true;
    };
    return (root == nullptr || replace_numbers_of(*root)) && replace_numbers_of(k_.node);
  }

  // The same result in one pass. The length limit applies after each
  // name's replacements, so the growth is replayed in that order.
  bool names_in_one_pass(const Object* root) {
    // Entries sit in one vector, so their addresses follow iteration order.
    struct Growth {
      bool sibling;
      const Value* entry;
      std::ptrdiff_t bytes;
      auto order() const { return std::pair(sibling, reinterpret_cast<std::uintptr_t>(entry)); }
    };
    std::vector<Growth> growth;
    std::string out;
    rewrite_words(text_, false, out, [&](std::string_view word, std::size_t) {
      // A plain name has a non-digit, so literals need no lookup.
      const bool literal = word.find_first_not_of("0123456789") == std::string_view::npos;
      const Value* number = root != nullptr && !literal ? numeric(root->find_value(word)) : nullptr;
      const bool sibling = number == nullptr;
      if (sibling && !literal) number = numeric(k_.node.find_value(word));
      if (number == nullptr) {
        out += word;
        return true;
      }
      std::string replacement = format_number(number_of(*number));
      out += replacement;
      growth.push_back({sibling, number,
                        static_cast<std::ptrdiff_t>(replacement.size()) - static_cast<std::ptrdiff_t>(word.size())});
      return true;
    });
    std::stable_sort(growth.begin(), growth.end(),
                     [](const Growth& a, const Growth& b) { return a.order() < b.order(); });
    auto length = static_cast<std::ptrdiff_t>(text_.size());
    for (std::size_t i = 0; i < growth.size(); ++i) {
      length += growth[i].bytes;
      const bool last_of_name = i + 1 == growth.size() || growth[i + 1].order() != growth[i].order();
      if (last_of_name && length > static_cast<std::ptrdiff_t>(MAX_CALC_RESOLVED_BYTES)) return false;
    }
    text_ = std::move(out);
    return true;
  }

  // Words holding a "." that name a number by path.
  bool dotted_paths() {
    if (text_.find('.') == std::string::npos) return true;
    std::string out;
    const bool fits = rewrite_words(text_, true, out, [&](std::string_view word, std::size_t end) {
      const Value* number = word.find('.') != std::string_view::npos ? numeric(deep_find(k_.root(), word)) : nullptr;
      if (number == nullptr) {
        out += word;
        return true;
      }
      out += format_number(number_of(*number));
      return out.size() + (text_.size() - end) <= MAX_CALC_RESOLVED_BYTES;
    });
    if (fits) text_ = std::move(out);
    return fits;
  }

  const KeyContext& k_;
  std::string text_;
};

}  // namespace

Value evaluate_to_value(std::string_view expression) {
  auto result = safe_calc(expression);
  if (!result) return Value("CALC_ERR: " + result.error().message);
  return normalize_number(result.value());
}

Flow apply_calc(const KeyContext& k) {
  const Value& written = k.slot;
  if (!written.is_string()) return Flow::Continue;
  const std::string& expression = written.as_string();
  if (expression.size() > MAX_CALC_EXPRESSION_BYTES) {
    k.store("CALC_ERR: expression too long (" + std::to_string(expression.size()) + " chars, max " +
            std::to_string(MAX_CALC_EXPRESSION_BYTES) + ")");
    return Flow::End;
  }
  auto substituted = Substitution(k, expression).run();
  if (!substituted) {
    k.store("CALC_ERR: resolved expression too long (max " + std::to_string(MAX_CALC_RESOLVED_BYTES) + " bytes)");
    return Flow::End;
  }
  k.store(evaluate_to_value(*substituted));
  return Flow::Continue;
}

}  // namespace kirv::engine
