#include "wide_str.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "owned.hpp"

namespace kirv::py {
namespace {

// The bit no ASCII byte sets, in each byte of a word.
constexpr std::uint64_t ASCII_HIGH_BITS = 0x8080808080808080ULL;
constexpr std::size_t WORD = sizeof(std::uint64_t);

// The first byte of a sequence of two, three and four bytes; continuation
// bytes lie below the first of these.
constexpr unsigned char FIRST_LEAD_2 = 0xC2;
constexpr unsigned char FIRST_LEAD_3 = 0xE0;
constexpr unsigned char FIRST_LEAD_4 = 0xF0;
constexpr unsigned char LAST_LEAD_4 = 0xF4;
// Two-byte sequences led by these bytes at most stay below U+0100.
constexpr unsigned char LAST_LATIN_1_LEAD = 0xC3;

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

std::uint64_t word_at(const unsigned char* bytes, std::size_t i) {
  std::uint64_t word;
  std::memcpy(&word, bytes + i, WORD);
  return word;
}

// The end of the ASCII bytes from i on, a word at a time.
std::size_t ascii_run_end(const unsigned char* bytes, std::size_t i, std::size_t n) {
  while (i + WORD <= n && (word_at(bytes, i) & ASCII_HIGH_BITS) == 0) i += WORD;
  while (i < n && bytes[i] < 0x80) ++i;
  return i;
}

struct Measure {
  Py_ssize_t length = 0;
  Py_UCS4 max_char = 0;
};

// Of valid UTF-8: every byte but a continuation byte starts a character,
// and the lead bytes tell the widest character's width. Each test below
// leaves in bit 7 of a byte whether that byte passes: shifting the word
// left by k brings bit 7 - k of every byte there.
Measure measure(const unsigned char* bytes, std::size_t n) {
  std::size_t continuation = 0;
  std::uint64_t past_latin_1 = 0;  // leads of U+0100 and beyond: 11xxxxxx with one of bits 5..2 set
  std::uint64_t four_byte = 0;     // leads of four bytes: 1111xxxx
  std::size_t i = 0;
  for (; i + WORD <= n; i += WORD) {
    const std::uint64_t w = word_at(bytes, i);
    if ((w & ASCII_HIGH_BITS) == 0) continue;
    continuation += static_cast<std::size_t>(__builtin_popcountll(w & ~(w << 1) & ASCII_HIGH_BITS));
    const std::uint64_t lead = w & (w << 1);
    past_latin_1 |= lead & ((w << 2) | (w << 3) | (w << 4) | (w << 5));
    four_byte |= lead & (w << 2) & (w << 3);
  }
  for (; i < n; ++i) {
    const unsigned char b = bytes[i];
    continuation += is_continuation(b) ? 1 : 0;
    past_latin_1 |= b > LAST_LATIN_1_LEAD ? 0x80 : 0;
    four_byte |= b >= FIRST_LEAD_4 ? 0x80 : 0;
  }
  Measure m;
  m.length = static_cast<Py_ssize_t>(n - continuation);
  m.max_char = (four_byte & ASCII_HIGH_BITS) ? 0x10FFFF : (past_latin_1 & ASCII_HIGH_BITS) ? 0xFFFF : 0xFF;
  return m;
}

// The code point of the sequence at i and its length, or 0 when it is no
// valid UTF-8 (overlong, a surrogate, past U+10FFFF, cut short).
std::size_t sequence_at(const unsigned char* bytes, std::size_t i, std::size_t n, Py_UCS4& code_point) {
  const unsigned char lead = bytes[i];
  std::size_t length = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  if (lead >= FIRST_LEAD_2 && lead < FIRST_LEAD_3) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= FIRST_LEAD_3 && lead < FIRST_LEAD_4) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= FIRST_LEAD_4 && lead <= LAST_LEAD_4) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (n - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (!is_continuation(bytes[i + k])) return 0;
    code_point = (code_point << 6) | (bytes[i + k] & 0x3F);
  }
  if (length == 3 && (code_point < 0x800 || (code_point >= 0xD800 && code_point <= 0xDFFF))) return 0;
  if (length == 4 && (code_point < 0x10000 || code_point > 0x10FFFF)) return 0;
  return length;
}

// Fills the str's characters; false when the text is no valid UTF-8 or does
// not match its measure. ASCII runs are widened in one loop the compiler
// turns into vector code.
template <class Char>
bool fill(const unsigned char* bytes, std::size_t n, Char* out, Py_ssize_t length) {
  const auto room = static_cast<std::size_t>(length);
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run_end = ascii_run_end(bytes, i, n);
    if (run_end - i > room - written) return false;
    for (std::size_t k = i; k < run_end; ++k) out[written + (k - i)] = bytes[k];
    written += run_end - i;
    i = run_end;
    if (i == n) break;
    Py_UCS4 code_point = 0;
    const std::size_t used = sequence_at(bytes, i, n, code_point);
    if (used == 0 || written == room || code_point > std::numeric_limits<Char>::max()) return false;
    out[written++] = static_cast<Char>(code_point);
    i += used;
  }
  return written == room;
}

}  // namespace

PyObject* wide_string_to_py(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const Measure m = measure(bytes, n);
  Owned str(PyUnicode_New(m.length, m.max_char));
  if (!str) return nullptr;
  bool filled = false;
  switch (PyUnicode_KIND(str.get())) {
    case PyUnicode_1BYTE_KIND:
      filled = fill(bytes, n, PyUnicode_1BYTE_DATA(str.get()), m.length);
      break;
    case PyUnicode_2BYTE_KIND:
      filled = fill(bytes, n, PyUnicode_2BYTE_DATA(str.get()), m.length);
      break;
    default:
      filled = fill(bytes, n, PyUnicode_4BYTE_DATA(str.get()), m.length);
      break;
  }
  if (!filled) return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(n));
  return str.release();
}

}  // namespace kirv::py
