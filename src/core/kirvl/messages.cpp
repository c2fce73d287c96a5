// The names of the hard-error and diagnostic kinds, the text form of a hard
// error and the shortening of quoted source text.
#include "kirv/kirvl.hpp"
#include "util/unicode.hpp"

namespace kirv {

// Maps each hard-error kind to the text of its enumerator's name, which to_text puts right after
// "KIRVL ".
std::string_view kind_name(KirvlErrorKind kind) {
  switch (kind) {
    case KirvlErrorKind::MissingPrologue:
      return "MissingPrologue";
    case KirvlErrorKind::UnsupportedVersion:
      return "UnsupportedVersion";
    case KirvlErrorKind::UnknownDirective:
      return "UnknownDirective";
    case KirvlErrorKind::NoFieldList:
      return "NoFieldList";
    case KirvlErrorKind::MalformedFieldList:
      return "MalformedFieldList";
    case KirvlErrorKind::DuplicateField:
      return "DuplicateField";
    case KirvlErrorKind::MarkerChain:
      return "MarkerChain";
    case KirvlErrorKind::NonDeterministicHint:
      return "NonDeterministicHint";
    case KirvlErrorKind::BlockWithType:
      return "BlockWithType";
    case KirvlErrorKind::ZeroArity:
      return "ZeroArity";
    case KirvlErrorKind::Unwritable:
      return "Unwritable";
    case KirvlErrorKind::LimitExceeded:
      return "LimitExceeded";
  }
  // Reached only by a value outside the listed enumerators, which gets an empty name.
  return "";
}

// The same naming for diagnostic kinds; an unlisted value falls through to an empty name.
std::string_view kind_name(DiagnosticKind kind) {
  switch (kind) {
    case DiagnosticKind::MissingFields:
      return "MissingFields";
    case DiagnosticKind::ExtraFields:
      return "ExtraFields";
    case DiagnosticKind::CastFailed:
      return "CastFailed";
    case DiagnosticKind::UnknownBlockKey:
      return "UnknownBlockKey";
    case DiagnosticKind::BlockFieldNotDeclared:
      return "BlockFieldNotDeclared";
    case DiagnosticKind::OrphanBlockLine:
      return "OrphanBlockLine";
    case DiagnosticKind::ConstraintViolation:
      return "ConstraintViolation";
    case DiagnosticKind::RecordTruncated:
      return "RecordTruncated";
  }
  return "";
}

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
  // Text no longer than the limit comes back whole, with no ellipsis.
  if (text.size() <= KIRVL_ELIDE_BYTES) return std::string(text);
  // The cut moves back to a character boundary so no multi-byte UTF-8 character is split. The
  // ellipsis then adds three bytes, so the result may pass KIRVL_ELIDE_BYTES.
  std::string out(text.substr(0, unicode::floor_char_boundary(text, KIRVL_ELIDE_BYTES)));
  out += "\u2026";
  return out;
}

}  // namespace kirv
