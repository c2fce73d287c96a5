#include "util/positional.hpp"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "util/float_digits.hpp"

namespace kirv {
namespace {

// The longest layout: a sign, "0." and 323 zeros before the one digit of
// the smallest subnormal (the largest values need 309 bytes).
constexpr std::size_t MAX_POSITIONAL_BYTES = 1 + 2 + 323 + 1;

}  // namespace

void append_positional(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  if (value == 0) {
    out += std::signbit(value) ? "-0" : "0";
    return;
  }
  DecimalDigits d = shortest_digits(value);
  // Laid out in place and appended once: the layout is several pieces.
  char buffer[MAX_POSITIONAL_BYTES];
  char* p = buffer;
  auto put = [&p](const char* from, std::size_t n) {
    std::memcpy(p, from, n);
    p += n;
  };
  auto zeros = [&p](std::size_t n) {
    std::memset(p, '0', n);
    p += n;
  };
  if (d.negative) *p++ = '-';
  const int k = d.count + d.exponent;
  const auto count = static_cast<std::size_t>(d.count);
  if (d.exponent >= 0) {
    put(d.digits, count);
    zeros(static_cast<std::size_t>(d.exponent));
  } else if (k > 0) {
    put(d.digits, static_cast<std::size_t>(k));
    *p++ = '.';
    put(d.digits + k, count - static_cast<std::size_t>(k));
  } else {
    put("0.", 2);
    zeros(static_cast<std::size_t>(-k));
    put(d.digits, count);
  }
  out.append(buffer, static_cast<std::size_t>(p - buffer));
}

}  // namespace kirv
