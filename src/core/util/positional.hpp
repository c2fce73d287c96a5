// Binary64 numbers in plain positional notation, shared by the text writer,
// the KIRVL writer, the constraint checks and the engine, which all promise
// never to show an exponent.
#pragma once

#include <string>

namespace kirv {

// Shortest round-trip digits laid out without an exponent; "NaN", "inf",
// "-inf", "0" and "-0" for the values that have no digits.
void append_positional(std::string& out, double value);

}  // namespace kirv
