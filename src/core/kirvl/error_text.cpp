// The names of the hard-error and diagnostic kinds, the text form of a hard
// error and the shortening of quoted source text.
#include <iterator>

#include "kirv/kirvl.hpp"
#include "kirvl/errors.hpp"
#include "util/unicode.hpp"

namespace kirv {

namespace {

// Indexed by the enumerations' values, which run in declaration order.
constexpr std::string_view ERROR_KIND_NAMES[] = {
    "MissingPrologue",    "UnsupportedVersion", "UnknownDirective", "NoFieldList",
    "MalformedFieldList", "DuplicateField",     "MarkerChain",      "NonDeterministicHint",
    "BlockWithType",      "ZeroArity",          "Unwritable",       "LimitExceeded",
};
static_assert(std::size(ERROR_KIND_NAMES) == static_cast<std::size_t>(KirvlErrorKind::LimitExceeded) + 1);

constexpr std::string_view DIAGNOSTIC_KIND_NAMES[] = {
    "MissingFields",         "ExtraFields",     "CastFailed",          "UnknownBlockKey",
    "BlockFieldNotDeclared", "OrphanBlockLine", "ConstraintViolation", "RecordTruncated",
};
static_assert(std::size(DIAGNOSTIC_KIND_NAMES) == static_cast<std::size_t>(DiagnosticKind::RecordTruncated) + 1);

}  // namespace

std::string_view kind_name(KirvlErrorKind kind) { return ERROR_KIND_NAMES[static_cast<std::size_t>(kind)]; }

std::string_view kind_name(DiagnosticKind kind) { return DIAGNOSTIC_KIND_NAMES[static_cast<std::size_t>(kind)]; }

std::string to_text(const KirvlHardError& error) {
  std::string text = "KIRVL ";
  text += kind_name(error.kind);
  text += " at line ";
  text += std::to_string(error.line);
  text += ": ";
  text += error.message;
  return text;
}

std::string elide(std::string_view text) {
  if (text.size() <= KIRVL_ELIDE_BYTES) return std::string(text);
  std::string out(text.substr(0, unicode::floor_char_boundary(text, KIRVL_ELIDE_BYTES)));
  out += "\u2026";
  return out;
}

}  // namespace kirv
