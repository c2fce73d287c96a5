#include "writers/json_output.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "util/float_digits.hpp"
#include "util/plain_run.hpp"

namespace kirv {
namespace {

// Decimal point positions up to this are written without an exponent.
constexpr int MAX_POSITIONAL_POINT = 16;
// Decimal point positions above this (down to four zeros after the point)
// are written as 0.000ddd rather than with a negative exponent.
constexpr int MIN_POSITIONAL_POINT = -5;

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void append_exponent(OutputBuffer& out, int exponent) {
  out.put('e');
  char buffer[8];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, exponent);
  (void)ec;  // binary64 exponents have at most four digits
  // Byte by byte: GCC cannot tell that to_chars wrote at most eight bytes
  // and reports the buffer's 16-byte short copy as reading past them.
  for (const char* c = buffer; c != end; ++c) out.put(*c);
}

// Position of the first byte at or after i that needs escaping, or the
// text's size.
std::size_t next_escape(std::string_view text, std::size_t i) {
  std::uint64_t seen = 0;
  return plain_run_end(text, i, seen);
}

}  // namespace

void append_json_int(OutputBuffer& out, std::int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 24 bytes hold any int64
  out.write(buffer, static_cast<std::size_t>(end - buffer));
}

void append_json_float(OutputBuffer& out, double value) {
  if (!std::isfinite(value)) {
    out.write("null");
    return;
  }
  if (value == 0) {
    out.write(std::signbit(value) ? "-0.0" : "0.0");
    return;
  }
  const DecimalDigits d = shortest_digits(value);
  const int n = d.count;
  const int k = n + d.exponent;  // position of the decimal point
  if (d.negative) out.put('-');
  if (d.exponent >= 0 && k <= MAX_POSITIONAL_POINT) {
    out.write(d.digits, static_cast<std::size_t>(n));
    out.fill(static_cast<std::size_t>(d.exponent), '0');
    out.write(".0");
  } else if (k > 0 && k <= MAX_POSITIONAL_POINT) {
    out.write(d.digits, static_cast<std::size_t>(k));
    out.put('.');
    out.write(d.digits + k, static_cast<std::size_t>(n - k));
  } else if (k > MIN_POSITIONAL_POINT && k <= 0) {
    out.write("0.");
    out.fill(static_cast<std::size_t>(-k), '0');
    out.write(d.digits, static_cast<std::size_t>(n));
  } else {
    out.put(d.digits[0]);
    if (n > 1) {
      out.put('.');
      out.write(d.digits + 1, static_cast<std::size_t>(n - 1));
    }
    append_exponent(out, k - 1);
  }
}

void append_json_string(OutputBuffer& out, std::string_view text, JsonEscapes escapes) {
  out.put('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = next_escape(text, 0); i < text.size(); i = next_escape(text, i + 1)) {
    const auto c = static_cast<unsigned char>(text[i]);
    out.write(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '\t':
        out.write("\\t");
        break;
      case '\n':
        out.write("\\n");
        break;
      case '\r':
        out.write("\\r");
        break;
      case '"':
        out.write("\\\"");
        break;
      case '\\':
        out.write("\\\\");
        break;
      default: {
        if (escapes == JsonEscapes::ShortBackspaceAndFormFeed && (c == '\b' || c == '\f')) {
          out.write(c == '\b' ? "\\b" : "\\f");
          break;
        }
        const char escape[] = {'\\', 'u', '0', '0', HEX_DIGITS[c >> 4], HEX_DIGITS[c & 0xF]};
        out.write(escape, sizeof escape);
        break;
      }
    }
  }
  out.write(text.data() + run, text.size() - run);
  out.put('"');
}

}  // namespace kirv
