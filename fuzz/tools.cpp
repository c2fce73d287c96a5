// The formatter's promise, and the diff written as JSON two ways.
#include "check.hpp"
#include "checks.hpp"
#include "kirv/diff.hpp"
#include "kirv/format.hpp"
#include "kirv/json.hpp"
#include "kirv/parser.hpp"
#include "tools/same_reading.hpp"

namespace kirv::fuzz {

// Formatting must keep what the parser reads and be idempotent, so the formatted text formatted
// again is unchanged.
void format_and_diff(std::string_view input) {
  const std::string once = format_kirv(input);
  KIRV_FUZZ_CHECK(
      same_reading(parse_with(input, ParseMode::DocumentNoRandom), parse_with(once, ParseMode::DocumentNoRandom)));
  KIRV_FUZZ_CHECK(format_kirv(once) == once);

  // The input splits at its first NUL into two documents, and without a NUL the second is empty.
  // For example, "ab\0c" gives cut 2 and the halves "ab" and "c".
  const std::size_t cut = std::min(input.find('\0'), input.size());
  const std::string_view first_text = input.substr(0, cut);
  const std::string_view second_text = input.substr(std::min(cut + 1, input.size()));
  // Random type hints would draw differently in each parse.
  const Value first = parse_with(first_text, ParseMode::DocumentNoRandom).root;
  const Value second = parse_with(second_text, ParseMode::DocumentNoRandom).root;
  // The diff written straight from stored entries must equal, byte for byte, the canonical JSON of
  // the diff built through the value tree.
  KIRV_FUZZ_CHECK(diff_to_json(parse_top_level(first_text, ParseMode::DocumentNoRandom).entries,
                               parse_top_level(second_text, ParseMode::DocumentNoRandom).entries) ==
                  to_json(diff_to_value(diff_documents(first.as_object(), second.as_object()))));
}

}  // namespace kirv::fuzz
