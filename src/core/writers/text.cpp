// The KIRV text serializer and the one-line rendering of values.
#include "kirv/text.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "util/unicode.hpp"
#include "writers/positional.hpp"
#include "writers/sorted_entries.hpp"

namespace kirv {
namespace {

void append_primitive(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::String:
      out += value.as_string();
      return;
    case Value::Kind::Int: {
      char buffer[24];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.as_int());
      (void)ec;
      out.append(buffer, end);
      return;
    }
    case Value::Kind::Float: {
      std::size_t start = out.size();
      append_positional(out, value.as_float());
      if (out.find('.', start) == std::string::npos) out += ".0";
      return;
    }
    case Value::Kind::Bool:
      out += value.as_bool() ? "true" : "false";
      return;
    case Value::Kind::Null:
      out += "null";
      return;
    case Value::Kind::Array: {
      out += '[';
      bool first = true;
      for (const Value& element : value.as_array()) {
        if (!first) out += ", ";
        first = false;
        append_primitive(out, element);
      }
      out += ']';
      return;
    }
    case Value::Kind::Object:
      out += "[Object]";
      return;
    case Value::Kind::Secret:
      out += "[SECRET]";
      return;
  }
}

void append_indent(std::string& out, std::size_t depth) { out.append(2 * depth, ' '); }

void append_block_string(std::string& out, std::size_t depth, std::string_view key, std::string_view text) {
  append_indent(out, depth);
  out += key;
  out += " |\n";
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    append_indent(out, depth + 1);
    out += line;
    out += '\n';
    start = end + 1;
  }
}

void append_list(std::string& out, std::size_t depth, const Array& list) {
  for (const Value& element : list) {
    if (element.is_object()) {
      bool first = true;
      for (const auto& [key, value] : element.as_object()) {
        append_indent(out, depth);
        out += first ? "  - " : "    ";
        first = false;
        out += key;
        out += ' ';
        append_primitive(out, value);
        out += '\n';
      }
      continue;
    }
    append_indent(out, depth);
    out += "  - ";
    append_primitive(out, element);
    out += '\n';
  }
}

void append_object(std::string& out, const Value& value, std::size_t depth) {
  if (depth > MAX_SERIALIZE_DEPTH) {
    out += "[kirv:max-depth]\n";
    return;
  }
  for_each_sorted_entry(value.as_object(), [&out, depth](const Object::Entry& entry) {
    const std::string& key = entry.first;
    const Value& child = entry.second;
    if (child.is_string() && child.as_string().find('\n') != std::string::npos) {
      append_block_string(out, depth, key, child.as_string());
    } else if (child.is_object()) {
      append_indent(out, depth);
      out += key;
      out += '\n';
      append_object(out, child, depth + 1);
    } else if (child.is_array()) {
      append_indent(out, depth);
      out += key;
      out += '\n';
      append_list(out, depth, child.as_array());
    } else {
      append_indent(out, depth);
      out += key;
      out += ' ';
      append_primitive(out, child);
      out += '\n';
    }
  });
}

}  // namespace

std::string format_primitive(const Value& value) {
  std::string out;
  append_primitive(out, value);
  return out;
}

std::string serialize(const Value& value, std::size_t depth) {
  if (depth > MAX_SERIALIZE_DEPTH) return "[kirv:max-depth]\n";
  if (!value.is_object()) return format_primitive(value);
  std::string out;
  append_object(out, value, depth);
  return out;
}

std::string to_prompt_block(std::string_view text, std::string_view label) {
  std::string out;
  std::string_view body = unicode::trim(text);
  out.reserve(label.size() + body.size() + 32);
  out += label;
  out += " (KIRV):\n```kirv\n";
  out += body;
  out += "\n```";
  return out;
}

}  // namespace kirv
