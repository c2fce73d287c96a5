#include "util/positional.hpp"

#include <cmath>

#include "util/float_digits.hpp"

namespace kirv {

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
  if (d.negative) out += '-';
  int k = d.count + d.exponent;
  if (d.exponent >= 0) {
    out.append(d.digits, d.count);
    out.append(static_cast<std::size_t>(d.exponent), '0');
  } else if (k > 0) {
    out.append(d.digits, k);
    out += '.';
    out.append(d.digits + k, d.count - k);
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-k), '0');
    out.append(d.digits, d.count);
  }
}

}  // namespace kirv
