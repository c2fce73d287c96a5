// The canonical JSON writer. Everything goes into the caller's one buffer;
// the only allocation of its own is the sorted entry list of each object.
#include <charconv>
#include <cmath>
#include <cstdint>

#include "kirv/json.hpp"
#include "writers/float_digits.hpp"
#include "writers/sorted_entries.hpp"

namespace kirv {
namespace {

// Decimal point positions up to this are written without an exponent.
constexpr int MAX_POSITIONAL_POINT = 16;
// Decimal point positions above this (down to four zeros after the point)
// are written as 0.000ddd rather than with a negative exponent.
constexpr int MIN_POSITIONAL_POINT = -5;

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void append_int(std::string& out, std::int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 24 bytes hold any int64
  out.append(buffer, end);
}

void append_exponent(std::string& out, int exponent) {
  out += 'e';
  char buffer[8];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, exponent);
  (void)ec;  // binary64 exponents have at most four digits
  out.append(buffer, end);
}

void append_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  const DecimalDigits d = shortest_digits(value);
  const int n = d.count;
  const int k = n + d.exponent;  // position of the decimal point
  if (d.negative) out += '-';
  if (d.exponent >= 0 && k <= MAX_POSITIONAL_POINT) {
    out.append(d.digits, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(d.exponent), '0');
    out += ".0";
  } else if (k > 0 && k <= MAX_POSITIONAL_POINT) {
    out.append(d.digits, static_cast<std::size_t>(k));
    out += '.';
    out.append(d.digits + k, static_cast<std::size_t>(n - k));
  } else if (k > MIN_POSITIONAL_POINT && k <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-k), '0');
    out.append(d.digits, static_cast<std::size_t>(n));
  } else {
    out += d.digits[0];
    if (n > 1) {
      out += '.';
      out.append(d.digits + 1, static_cast<std::size_t>(n - 1));
    }
    append_exponent(out, k - 1);
  }
}

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

void append_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needs_escape(c)) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', HEX_DIGITS[c >> 4], HEX_DIGITS[c & 0xF]};
        out.append(escape, sizeof escape);
        break;
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

}  // namespace

void write_json_depth(std::string& buffer, const Value& value, std::size_t depth) {
  if (depth > MAX_JSON_WRITE_DEPTH) {
    buffer += "null";
    return;
  }
  switch (value.kind()) {
    case Value::Kind::Null:
      buffer += "null";
      return;
    case Value::Kind::Bool:
      buffer += value.as_bool() ? "true" : "false";
      return;
    case Value::Kind::Int:
      append_int(buffer, value.as_int());
      return;
    case Value::Kind::Float:
      append_float(buffer, value.as_float());
      return;
    case Value::Kind::String:
      append_string(buffer, value.as_string());
      return;
    case Value::Kind::Secret:
      // The secret text itself never reaches output.
      buffer += "\"[SECRET]\"";
      return;
    case Value::Kind::Array: {
      buffer += '[';
      bool first = true;
      for (const Value& element : value.as_array()) {
        if (!first) buffer += ',';
        first = false;
        write_json_depth(buffer, element, depth + 1);
      }
      buffer += ']';
      return;
    }
    case Value::Kind::Object: {
      buffer += '{';
      bool first = true;
      for (const auto* entry : sorted_entries(value.as_object())) {
        if (!first) buffer += ',';
        first = false;
        append_string(buffer, entry->first);
        buffer += ':';
        write_json_depth(buffer, entry->second, depth + 1);
      }
      buffer += '}';
      return;
    }
  }
}

std::string to_json(const Value& value) {
  // Enough for scalars and small trees in one allocation.
  constexpr std::size_t INITIAL_CAPACITY = 64;
  std::string buffer;
  buffer.reserve(INITIAL_CAPACITY);
  write_json_depth(buffer, value, 0);
  return buffer;
}

}  // namespace kirv
