// JSON text read into one vector of nodes in document order, for writers
// that walk it once: no allocation per container or per text, and texts
// without escapes stay views of the JSON text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "kirv/loss.hpp"
#include "kirv/result.hpp"
#include "kirv/value.hpp"

namespace kirv::json {

// Subtree sizes are counted in 32 bits; every node takes at least one byte
// of the text, so texts up to this size fit.
inline constexpr std::size_t MAX_TAPE_TEXT_BYTES = std::numeric_limits<std::uint32_t>::max();

// A value, or a key: an object's members follow it as key, value pairs, an
// array's as its elements, each with its own subtree.
struct TapeNode {
  union Scalar {
    const char* chars;  // texts and keys
    std::int64_t integer;
    double real;
    bool truth;
  } scalar;
  std::size_t size;    // bytes of a text, elements of an array, entries of an object
  std::uint32_t skip;  // nodes of its subtree, itself included: the next sibling is this far on
  Value::Kind kind;    // keys are Strings

  std::string_view text() const { return {scalar.chars, size}; }
};

struct Tape {
  std::vector<TapeNode> nodes;  // the root first
  std::string decoded;          // texts with escapes, decoded; reserved once so that views of it stay valid
};

// Reads JSON text as read_json does, into tape (which must be empty), with
// the same losses and the same failures. True when read; false when the tape
// declines the text and the value tree is the way: an object with a repeated
// key (whose last value takes the first one's place there), or a text past
// MAX_TAPE_TEXT_BYTES. After a decline, tape and losses hold partial work.
Result<bool> read_tape(std::string_view text, Tape& tape, LossReport& losses);

}  // namespace kirv::json
