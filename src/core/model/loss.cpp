/*
 * Builds key paths for loss records and turns a LossReport into one line of text: only the first
 * loss is spelled out, and any others survive only as a count, which located also keeps when it
 * adds a place to the reason.
 */
#include "kirv/loss.hpp"

namespace kirv {

void append_path_key(std::string& path, std::string_view key) {
  if (!path.empty()) path += '.';
  path += key;
}

// No dot goes before the bracket, so key "items" followed by index 2 gives "items[2]".
void append_path_index(std::string& path, std::size_t index) {
  path += '[';
  path += std::to_string(index);
  path += ']';
}

std::string describe_loss(std::string_view function, const LossReport& report) {
  if (report.empty()) return {};
  const Loss& first = report.first();
  std::string text(function);
  text += ": ";
  text += first.reason;
  if (!first.path.empty()) {
    text += " at key '";
    text += first.path;
    text += '\'';
  }
  if (first.line != 0) {
    text += first.path.empty() ? " at line " : " (line ";
    text += std::to_string(first.line);
    if (!first.path.empty()) text += ')';
  }
  if (report.count() > 1) {
    text += "; ";
    text += std::to_string(report.count());
    text += " places in all";
  }
  return text;
}

LossReport located(const LossReport& report, std::string_view where) {
  if (report.empty()) return report;
  Loss first = report.first();
  first.reason += " in ";
  first.reason += where;
  LossReport moved;
  moved.note(std::move(first));
  for (std::size_t i = 1; i < report.count(); ++i) moved.count_another();
  return moved;
}

}  // namespace kirv
