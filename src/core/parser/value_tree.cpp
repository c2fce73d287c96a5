/*
 * Parses text into a fresh Object through a ValueTreeSink and returns it as the result's root.
 */
#include "parser/value_tree_sink.hpp"

namespace kirv {

ParseResult parse_with(std::string_view text, ParseMode mode) {
  Object root;
  ValueTreeSink sink(root);
  ParseResult result = parse_into(text, mode, sink);
  result.root = Value(std::move(root));
  return result;
}

}  // namespace kirv
