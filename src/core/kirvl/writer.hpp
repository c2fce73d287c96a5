// The pieces of the KIRVL writer shared between the record lines and the
// indented KIRV text of blocks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kirv/kirvl.hpp"

namespace kirv {

// Nesting beyond this many levels has no block form.
inline constexpr std::size_t MAX_KIRVL_BLOCK_DEPTH = 128;

// A finite number in its shortest exact decimal form without exponent, with
// ".0" added when it has no fraction; nothing for NaN and the infinities.
void write_float(std::string& out, double number);

// The shortest exact decimal form without exponent and without a ".0" tail,
// as constraint bounds are written; the field-list reader takes "inf",
// "-inf" and "NaN" back, so a bound that overflowed keeps its meaning.
std::string trim_float(double number);

// Whether a String cannot be written bare on a record line under the
// reading of its field.
bool inline_needs_quote(std::string_view text, const FieldDecl& decl);

// A scalar's one-line KIRV form; empty for collections and for texts that
// no quoting can carry.
std::optional<std::string> kirv_scalar(const Value& value);

// One block entry at the given indentation; nothing beyond the depth bound.
void write_kirv_entry(std::string& out, std::string_view key, const Value& value, std::size_t indent,
                      std::size_t depth);

}  // namespace kirv
