// Whether bytes, or a hex text of them, start a .kirvb file.
#include "kirv/binary.hpp"
#include "kirv/hex.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

// is_kirvb_hex looks at no more than this many hex digits.
constexpr std::size_t HEX_PREFIX_DIGITS = 16;
// Trimmed texts this short are never taken for a file.
constexpr std::size_t MAX_NON_FILE_HEX_DIGITS = 9;

}  // namespace

bool is_kirvb(std::string_view bytes) { return bytes.starts_with(KIRVB_MAGIC); }

Result<bool> is_kirvb_hex(std::string_view text) {
  text = unicode::trim(text);
  if (text.size() <= MAX_NON_FILE_HEX_DIGITS) return false;
  auto prefix = decode_hex(text.substr(0, HEX_PREFIX_DIGITS));
  if (!prefix) return prefix.error();
  return is_kirvb(prefix.value());
}

}  // namespace kirv
