// The arithmetic of the calc marker, and the whole-word substitution that
// puts values into its expressions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kirv/result.hpp"

namespace kirv {

inline constexpr std::size_t MAX_CALC_EXPRESSION_BYTES = 4096;
inline constexpr std::size_t MAX_CALC_RESOLVED_BYTES = 65536;
inline constexpr std::size_t MAX_REPLACE_WORD_BYTES = 4 * 1024 * 1024;
// Parentheses nest at most this deep; the evaluator recurses once per level.
inline constexpr std::size_t MAX_CALC_NESTING = 256;

// Evaluates + - * / % and parentheses over binary64 numbers. A failure's
// message is a "KIRV :calc — ..." text.
Result<double> safe_calc(std::string_view text);

// text with every whole-word occurrence of word (not touching an ASCII
// letter, digit or "_" on either side) replaced; never longer than
// MAX_REPLACE_WORD_BYTES.
std::string replace_word(std::string_view text, std::string_view word, std::string_view replacement);

}  // namespace kirv
