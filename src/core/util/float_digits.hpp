// Shortest round-trip decimal digits of a finite binary64 value, the common
// ground of every number layout the library produces.
#pragma once

#include <charconv>
#include <string>

namespace kirv {

struct DecimalDigits {
  char digits[24];  // significant digits, no leading or trailing zeros
  int count;        // n
  int exponent;     // E: the value is digits x 10^E
  bool negative;
};

// value must be finite and non-zero.
inline DecimalDigits shortest_digits(double value) {
  char buffer[40];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)ec;  // 40 bytes always hold a shortest scientific binary64
  DecimalDigits d{};
  const char* p = buffer;
  d.negative = *p == '-';
  if (d.negative) ++p;
  const char* e = p;
  while (*e != 'e') ++e;
  for (const char* q = p; q < e; ++q) {
    if (*q != '.') d.digits[d.count++] = *q;
  }
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  const char* exponent_text = e + 1;
  if (*exponent_text == '+') ++exponent_text;
  int sci_exponent = 0;
  std::from_chars(exponent_text, end, sci_exponent);
  // scientific: d.ddd x 10^sci  ==  dddd x 10^(sci - (n - 1))
  d.exponent = sci_exponent - (d.count - 1);
  return d;
}

}  // namespace kirv
