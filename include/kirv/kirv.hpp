// The document-level operations in one place, for a host that wants text in
// and results out without assembling parser, engine and writers itself.
#pragma once

#include <string>
#include <string_view>

#include "kirv/diff.hpp"
#include "kirv/loss.hpp"
#include "kirv/result.hpp"
#include "kirv/value.hpp"

namespace kirv {

// Stateless entry to the document-level operations.
struct Kirv {
  // Parses text (directives and random hints allowed) without resolving
  // markers and returns the root object's map.
  static Object parse(std::string_view text);
  // Parses text, resolves it with default options when `resolved` and the
  // document is active, and returns its .kirvb bytes. Never fails. What the
  // parser cut and what the file has no place for go to *losses when given.
  static std::string compile(std::string_view text, bool resolved, LossReport* losses = nullptr);
  // The KIRV text of .kirvb bytes: directive lines, then the values; or the
  // decoder's failure. What the text has no place for (markers, type hints,
  // constraints, includes) and the values it will not give back go to
  // *losses when given; strict (with losses only) writes the values in the
  // form that reads back exactly wherever there is one.
  static Result<std::string> decompile(std::string_view bytes, LossReport* losses = nullptr, bool strict = false);
  // Compares two documents key by key (see kirv/diff.hpp). The result takes
  // its values from the documents: pass them as rvalues when they are not
  // needed afterwards, and nothing is copied.
  static DiffResult diff(Object first, Object second);
};

}  // namespace kirv
