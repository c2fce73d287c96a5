/*
 * Lower-cases UTF-8 text one character at a time. ASCII is folded by arithmetic. Each well-formed
 * multi-byte character is decoded to a code point, mapped by towlower_l under a private C.UTF-8
 * ctype locale, and re-encoded. Bytes that start no well-formed sequence are copied unchanged.
 */
#include "util/lowercase.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "util/unicode.hpp"

namespace kirv::unicode {
namespace {

constexpr char32_t CAPITAL_I_WITH_DOT = 0x130;
constexpr std::string_view SMALL_I_WITH_COMBINING_DOT = "i\xCC\x87";

// A locale object of its own rather than setlocale(): the process's locale
// stays the host's, and the object is immutable once made, so threads may
// share it.
locale_t utf8_ctype() {
  // Made once, on the first call. If newlocale fails it stays null, and append_lowercase then
  // copies non-ASCII characters as they are.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

char32_t decode(std::string_view sequence) {
  auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
  // sequence comes from valid_sequence_at, so it is 2 to 4 bytes long and well-formed; the default
  // case is the four-byte form.
  switch (sequence.size()) {
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

}  // namespace

void append_lowercase(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      ++i;
      continue;
    }
    std::size_t n = valid_sequence_at(text, i);
    if (n == 0) {
      out += text[i++];
      continue;
    }
    char32_t code = decode(text.substr(i, n));
    locale_t locale = utf8_ctype();
    // towlower maps one character to one character, so it cannot give U+0130's two-character
    // result; that case is written out directly.
    if (code == CAPITAL_I_WITH_DOT) {
      out += SMALL_I_WITH_COMBINING_DOT;
    } else if (locale != static_cast<locale_t>(0)) {
      append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), locale)));
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
}

}  // namespace kirv::unicode
