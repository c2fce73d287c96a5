// The KIRV text serializer and the one-line rendering of values.
#include "kirv/text.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "kirv/parser.hpp"
#include "util/positional.hpp"
#include "util/unicode.hpp"
#include "writers/text_writer.hpp"

namespace kirv {

void append_float(OutputBuffer& out, double number) {
  std::string digits;
  // The digits go into a separate string first so they can be scanned for a '.' before the ".0"
  // suffix is chosen.
  append_positional(digits, number);
  out.write(digits);
  // A loop over these few bytes costs less than the library search.
  if (std::none_of(digits.begin(), digits.end(), [](char c) { return c == '.'; })) out.write(".0");
}

void append_block_string(OutputBuffer& out, std::size_t depth, std::string_view key, std::string_view marker,
                         std::string_view text) {
  append_indent(out, depth);
  out.write(key);
  out.put(' ');
  out.write(marker);
  out.put('\n');
  std::size_t start = 0;
  // The loop stops once start reaches the end, so a final line feed adds no empty line: "a\nb\n"
  // (size 4) gives "a" (start 0 to 2), then "b" (start 2 to 4). An empty text writes only the key
  // line.
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    // A carriage return is dropped only before a line feed, so CRLF text is written as LF lines,
    // while a carriage return on a last line with no line feed stays.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    append_indent(out, depth + 1);
    out.write(line);
    out.put('\n');
    start = end + 1;
  }
}

void note_loss(LossReport& losses, const PathStep* path, Lost lost, std::string_view text) {
  // Without details, only the count grows and the path is never walked.
  if (!losses.wants_details()) {
    losses.count_another();
    return;
  }
  std::vector<const PathStep*> steps;
  // Steps point outward, so they are gathered innermost first and then spelled from the reversed
  // list, outermost key first.
  for (const PathStep* step = path; step != nullptr; step = step->outer) steps.push_back(step);
  std::string spelled;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    if ((*step)->element) {
      append_path_index(spelled, (*step)->index);
    } else {
      append_path_key(spelled, (*step)->key);
    }
  }
  losses.note(Loss{std::move(spelled), 0, describe(lost, text)});
}

// Strict, a byte order mark that the parser would drop gets a blank line
// before it, which keeps the key whole.
void check_document(std::string& text, LossReport& losses, bool strict) {
  if (std::string_view(text).starts_with(unicode::BYTE_ORDER_MARK)) {
    if (strict) {
      // Only the strict form changes the text; otherwise the mark stays and a loss is noted
      // instead.
      text.insert(text.begin(), '\n');
    } else {
      note_loss(losses, nullptr, Lost::ByteOrderMark, {});
    }
  }
  // The size is checked after any strict insertion, so the added line feed counts towards the
  // limit.
  if (text.size() > MAX_INPUT_BYTES) note_loss(losses, nullptr, Lost::DocumentTooLong, {});
  // A text of at most MAX_LINES bytes cannot hold more than MAX_LINES line feeds, so the count
  // runs only for longer texts.
  if (text.size() > MAX_LINES && static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) > MAX_LINES) {
    note_loss(losses, nullptr, Lost::TooManyLines, {});
  }
}

std::string format_primitive(const Value& value) {
  std::string out;
  {
    OutputBuffer buffer(out);
    append_primitive(buffer, ValueNode(value));
  }
  return out;
}

std::string serialize(const Value& value) {
  std::string out;
  // With no loss report and not strict, this is the plain serializer's text; the result of
  // document() is ignored, so no whole-document check runs.
  TextWriter<ValueNode>(out, nullptr, false).document(ValueNode(value), 0);
  return out;
}

TextWrite serialize_checked(const Value& value, bool strict) { return write_checked(ValueNode(value), strict); }

}  // namespace kirv
