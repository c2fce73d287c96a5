// The formatter's promise, and the diff written as JSON two ways.
#include "check.hpp"
#include "checks.hpp"
#include "kirv/diff.hpp"
#include "kirv/format.hpp"
#include "kirv/json.hpp"
#include "kirv/kirv.hpp"
#include "kirv/parser.hpp"
#include "tools/same_reading.hpp"

namespace kirv::fuzz {

void format_and_diff(std::string_view input) {
  const std::string once = format_kirv(input);
  KIRV_FUZZ_CHECK(
      same_reading(parse_with(input, ParseMode::DocumentNoRandom), parse_with(once, ParseMode::DocumentNoRandom)));
  KIRV_FUZZ_CHECK(format_kirv(once) == once);

  const std::size_t cut = std::min(input.find('\0'), input.size());
  const Object first = Kirv::parse(input.substr(0, cut));
  const Object second = Kirv::parse(input.substr(std::min(cut + 1, input.size())));
  KIRV_FUZZ_CHECK(diff_to_json(first, second) == to_json(diff_to_value(Kirv::diff(first, second))));
}

}  // namespace kirv::fuzz
