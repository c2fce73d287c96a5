// The KIRV text writer over any tree that answers a node's few questions,
// so that trees held elsewhere are written without first being copied into
// Values. A Node is a cheap handle with:
//   kind()                      the Value::Kind it stands for
//   text(), integer(), real(), truth()   its scalar
//   list_size(), element(i)     a list's elements, each a Node
//   object_size()               an object's entry count
//   for_each_entry(visit)       visit(std::string_view key, Node child), in the object's order
//   for_each_sorted_entry(visit)  the same, in ascending byte order of the keys
// Keys and texts must stay valid while the writer runs.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kirv/loss.hpp"
#include "kirv/text.hpp"
#include "kirv/value.hpp"
#include "writers/output_buffer.hpp"
#include "writers/read_back.hpp"
#include "writers/sorted_entries.hpp"

namespace kirv {

// A node of a Value tree.
class ValueNode {
 public:
  explicit ValueNode(const Value& value) : value_(&value) {}

  Value::Kind kind() const { return value_->kind(); }
  std::string_view text() const { return value_->as_string(); }
  std::int64_t integer() const { return value_->as_int(); }
  double real() const { return value_->as_float(); }
  bool truth() const { return value_->as_bool(); }

  std::size_t list_size() const { return value_->as_array().size(); }
  ValueNode element(std::size_t index) const { return ValueNode(value_->as_array()[index]); }

  std::size_t object_size() const { return value_->as_object().size(); }
  template <class Visit>
  void for_each_entry(Visit&& visit) const {
    for (const auto& [key, child] : value_->as_object()) visit(std::string_view(key), ValueNode(child));
  }
  template <class Visit>
  void for_each_sorted_entry(Visit&& visit) const {
    kirv::for_each_sorted_entry(value_->as_object(), [&visit](const Object::Entry& entry) {
      visit(std::string_view(entry.first), ValueNode(entry.second));
    });
  }

 private:
  const Value* value_;
};

template <class Node>
bool is_string_node(Node node) {
  return node.kind() == Value::Kind::String;
}
template <class Node>
bool is_object_node(Node node) {
  return node.kind() == Value::Kind::Object;
}
template <class Node>
bool is_array_node(Node node) {
  return node.kind() == Value::Kind::Array;
}

// The shortest text of a float that reads back as it, with ".0" when that
// text would read as an int.
void append_float(OutputBuffer& out, double number);

// One-line text of a value: lists inline, objects and secrets as markers.
template <class Node>
void append_primitive(OutputBuffer& out, Node value) {
  switch (value.kind()) {
    case Value::Kind::String:
      out.write(value.text());
      return;
    case Value::Kind::Int: {
      char buffer[24];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.integer());
      (void)ec;
      out.write(buffer, static_cast<std::size_t>(end - buffer));
      return;
    }
    case Value::Kind::Float:
      append_float(out, value.real());
      return;
    case Value::Kind::Bool:
      out.write(value.truth() ? std::string_view("true") : std::string_view("false"));
      return;
    case Value::Kind::Null:
      out.write("null");
      return;
    case Value::Kind::Array: {
      out.put('[');
      for (std::size_t i = 0, n = value.list_size(); i < n; ++i) {
        if (i != 0) out.write(", ");
        append_primitive(out, value.element(i));
      }
      out.put(']');
      return;
    }
    case Value::Kind::Object:
      out.write("[Object]");
      return;
    case Value::Kind::Secret:
      out.write("[SECRET]");
      return;
  }
}

// Texts, the most common values, are written without the call.
template <class Node>
[[gnu::always_inline]] inline void append_value(OutputBuffer& out, Node value) {
  if (is_string_node(value)) {
    out.write(value.text());
  } else {
    append_primitive(out, value);
  }
}

inline void append_indent(OutputBuffer& out, std::size_t depth) { out.fill(2 * depth, ' '); }

void append_block_string(OutputBuffer& out, std::size_t depth, std::string_view key, std::string_view marker,
                         std::string_view text);

inline bool has_line_feed(std::string_view text) { return text.find('\n') != std::string_view::npos; }

// What the parser makes of a value written by append_primitive at place.
// Multi-line texts on key lines are the caller's.
template <class Node>
Lost other_primitive_loss(Node value, TextPlace place) {
  switch (value.kind()) {
    case Value::Kind::String: {
      std::string_view text = value.text();
      if (has_line_feed(text)) return Lost::LineBreakInItem;
      return bare_text_loss(text, place);
    }
    case Value::Kind::Float:
      if (std::isnan(value.real())) return Lost::NotANumber;
      return std::isinf(value.real()) ? Lost::Infinity : Lost::None;
    case Value::Kind::Secret:
      return Lost::Secret;
    case Value::Kind::Array:
      return place == TextPlace::Element ? Lost::ListInList : Lost::ListInItem;
    case Value::Kind::Object:
      return Lost::ObjectInItem;
    default:
      return Lost::None;
  }
}

// A text without line feeds: the common one settles without a call.
inline Lost line_text_loss(std::string_view text, TextPlace place) {
  return quick_text_reads_back(text) ? Lost::None : bare_text_loss(text, place);
}

// The common values settle here without a call: ints, bools, null, finite
// floats and short plain texts.
template <class Node>
[[gnu::always_inline]] inline Lost primitive_loss(Node value, TextPlace place) {
  switch (value.kind()) {
    case Value::Kind::Int:
    case Value::Kind::Bool:
    case Value::Kind::Null:
      return Lost::None;
    case Value::Kind::Float:
      return std::isfinite(value.real()) ? Lost::None : other_primitive_loss(value, place);
    case Value::Kind::String:
      return quick_text_reads_back(value.text()) ? Lost::None : other_primitive_loss(value, place);
    default:
      return other_primitive_loss(value, place);
  }
}

// The text a loss is told with: the key's, or the scalar's.
template <class Node>
std::string_view loss_text(Node value) {
  return is_string_node(value) ? value.text() : std::string_view();
}

// A step of the key path to the value being written. Steps live on the
// writer's call stack, each pointing to the one outside it: entering one
// costs two stores, and the path is spelled out only for the first loss.
struct PathStep {
  std::string_view key;
  std::size_t index = 0;
  bool element = false;
  const PathStep* outer = nullptr;
};

// Notes a loss at the key path ending in path: spelled out for the first
// loss only, counted for the others.
[[gnu::cold, gnu::noinline]] void note_loss(LossReport& losses, const PathStep* path, Lost lost, std::string_view text);

// The losses of the document as a whole, found in its finished text.
void check_document(std::string& text, LossReport& losses, bool strict);

// Writes a tree as KIRV text. Without a loss report it writes the plain
// serializer's text; with one, it also notes every place the parser will
// not give back as written. Strict, it writes the forms that read back
// exactly and notes the places that have none.
template <class Node>
class TextWriter {
 public:
  TextWriter(std::string& out, LossReport* losses, bool strict) : out_(out), losses_(losses), strict_(strict) {}

  // Whether the text written is a document of key lines, which the caller
  // checks as a whole once the writer is gone.
  bool document(Node value, std::size_t depth) {
    if (!is_object_node(value)) {
      if (depth > MAX_SERIALIZE_DEPTH) {
        out_.write("[kirv:max-depth]\n");
        note(Lost::DepthCut, {});
        return false;
      }
      note(Lost::TopLevelNotObject, {});
      append_value(out_, value);
      return false;
    }
    object(value, depth, depth + 1);
    return true;
  }

 private:
  using Entry = std::pair<std::string_view, Node>;

  // --- losses -------------------------------------------------------------

  [[gnu::cold, gnu::noinline]] void note(Lost lost, std::string_view text) {
    if (losses_) note_loss(*losses_, path_, lost, text);
  }

  [[gnu::cold, gnu::noinline]] void note_at(PathStep step, Lost lost, std::string_view text) {
    Entered entered(*this, step);
    note(lost, text);
  }

  // The step of the values written while it exists.
  class Entered {
   public:
    Entered(TextWriter& writer, PathStep step) : writer_(writer), step_(step) {
      step_.outer = writer.path_;
      writer.path_ = &step_;
    }
    ~Entered() { writer_.path_ = step_.outer; }
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;

   private:
    TextWriter& writer_;
    PathStep step_;
  };

  // Notes a key the parser would not read back, at that key.
  [[gnu::always_inline]] void check_key(std::string_view key, bool value_follows, KeyPlace place = KeyPlace::Line) {
    if (!losses_) return;
    Lost lost = quick_key_loss(key, value_follows, place);
    if (lost != Lost::None) [[unlikely]]
      note_at({key}, lost, key);
  }

  // --- objects and key lines -----------------------------------------------

  // stack: the parser's open containers while it reads this object's lines.
  void object(Node object, std::size_t depth, std::size_t stack) {
    if (depth > MAX_SERIALIZE_DEPTH) {
      out_.write("[kirv:max-depth]\n");
      note(Lost::DepthCut, {});
      return;
    }
    object.for_each_sorted_entry(
        [this, depth, stack](std::string_view key, Node child) { this->entry(key, child, depth, stack); });
  }

  void entry(std::string_view key, Node child, std::size_t depth, std::size_t stack) {
    if (is_string_node(child)) {
      string_entry(key, child, depth);
    } else if (is_object_node(child)) {
      object_entry(key, child, depth, stack);
    } else if (is_array_node(child)) {
      list_entry(key, child, depth, stack);
    } else {
      scalar_entry(key, child, depth);
    }
  }

  void object_entry(std::string_view key, Node child, std::size_t depth, std::size_t stack) {
    check_key(key, false);
    append_indent(out_, depth);
    out_.write(key);
    out_.put('\n');
    Entered entered(*this, {key});
    // A full stack leaves the object empty and its lines to the one around.
    if (stack >= MAX_STACK_ENTRIES && child.object_size() != 0) note(Lost::DepthCut, {});
    object(child, depth + 1, stack + 1);
  }

  [[gnu::always_inline]] void scalar_entry(std::string_view key, Node child, std::size_t depth) {
    if (strict_) {
      check_key(key, true);
      append_indent(out_, depth);
      out_.write(key);
      Lost lost = append_exact_line_value(child, TextPlace::KeyLine);
      if (lost != Lost::None) note_at({key}, lost, loss_text(child));
      out_.put('\n');
      return;
    }
    line_entry(key, child, depth, losses_ ? primitive_loss(child, TextPlace::KeyLine) : Lost::None);
  }

  // A text: on its key line unless it holds a line feed. The quick check
  // settles most texts, and a text it passes holds none, which then needs
  // no search.
  [[gnu::always_inline]] void string_entry(std::string_view key, Node child, std::size_t depth) {
    std::string_view text = child.text();
    if (strict_) {
      text_entry(key, text, depth);
      return;
    }
    const bool reads_back = losses_ && quick_text_reads_back(text);
    if (!reads_back && has_line_feed(text)) {
      text_entry(key, text, depth);
      return;
    }
    line_entry(key, child, depth, reads_back || !losses_ ? Lost::None : bare_text_loss(text, TextPlace::KeyLine));
  }

  // "key value" as the plain serializer writes it, with the value's loss.
  [[gnu::always_inline]] void line_entry(std::string_view key, Node child, std::size_t depth, Lost lost) {
    check_key(key, true);
    append_indent(out_, depth);
    out_.write(key);
    out_.put(' ');
    append_value(out_, child);
    if (lost != Lost::None) [[unlikely]]
      note_at({key}, lost, loss_text(child));
    out_.put('\n');
  }

  // A text on a key line: multi-line texts as blocks; strict, also the
  // one-line texts that only a block keeps.
  void text_entry(std::string_view key, std::string_view text, std::size_t depth) {
    check_key(key, true);
    if (!strict_) {
      append_block_string(out_, depth, key, "|", text);
      if (losses_) {
        Lost lost = block_loss(text, false);
        if (lost != Lost::None) note_at({key}, lost, text);
      }
      return;
    }
    Lost line_loss = Lost::None;
    if (!has_line_feed(text)) {
      line_loss = line_text_loss(text, TextPlace::KeyLine);
      if (line_loss == Lost::None || quoted_text_reads_back(text)) {
        append_indent(out_, depth);
        out_.write(key);
        append_line_text(text, line_loss == Lost::None);
        out_.put('\n');
        return;
      }
    }
    Lost lost = block_loss(text, false);
    std::string_view marker = "|";
    if (lost != Lost::None && block_loss(text, true) == Lost::None) {
      lost = Lost::None;
      marker = "|+";
    }
    if (lost != Lost::None) note_at({key}, line_loss != Lost::None ? line_loss : lost, text);
    append_block_string(out_, depth, key, marker, text);
  }

  void append_line_text(std::string_view text, bool bare) {
    out_.put(' ');
    if (bare) {
      out_.write(text);
      return;
    }
    out_.put('"');
    out_.write(text);
    out_.put('"');
  }

  // Strict: appends what follows a key (on a key line or at an item's
  // head) so that the line reads back as the scalar exactly (" text",
  // " \"text\"", "(float) nan"), or gives the loss and appends nothing.
  Lost append_exact_line_value(Node value, TextPlace place) {
    switch (value.kind()) {
      case Value::Kind::String: {
        std::string_view text = value.text();
        if (has_line_feed(text)) return Lost::LineBreakInItem;
        Lost lost = bare_text_loss(text, place);
        if (lost != Lost::None && !quoted_text_reads_back(text)) return lost;
        append_line_text(text, lost == Lost::None);
        return Lost::None;
      }
      case Value::Kind::Float: {
        double number = value.real();
        if (std::isnan(number)) {
          out_.write("(float) nan");
          return Lost::None;
        }
        if (std::isinf(number)) {
          out_.write(number > 0 ? "(float) inf" : "(float) -inf");
          return Lost::None;
        }
        break;
      }
      case Value::Kind::Secret:
        return Lost::Secret;
      case Value::Kind::Array:
        return Lost::ListInItem;
      case Value::Kind::Object:
        return Lost::ObjectInItem;
      default:
        break;
    }
    out_.put(' ');
    append_value(out_, value);
    return Lost::None;
  }

  // --- lists ----------------------------------------------------------------

  void list_entry(std::string_view key, Node list, std::size_t depth, std::size_t stack) {
    Entered entered(*this, {key});
    const std::size_t size = list.list_size();
    if (size > MAX_LIST_ELEMENTS) note(Lost::ListTooLong, {});
    if (strict_) {
      // Only one list is open at a time: a list inside an item ends the
      // outer list, so it reads back only inside the last items.
      if (followed_item_) note(Lost::ListInItem, {});
      check_key(key, size == 0);
      append_indent(out_, depth);
      out_.write(key);
      // The list markers make an empty value an empty list.
      out_.write(size == 0 ? ":join\n" : "\n");
      for (std::size_t i = 0; i < size; ++i) exact_element(list.element(i), i, i + 1 == size, depth, stack);
    } else {
      check_key(key, false);
      if (losses_ && size == 0) note(Lost::EmptyList, {});
      append_indent(out_, depth);
      out_.write(key);
      out_.put('\n');
      for (std::size_t i = 0; i < size; ++i) element(list.element(i), i, depth, stack);
    }
  }

  void element(Node element, std::size_t index, std::size_t depth, std::size_t stack) {
    if (is_object_node(element)) {
      item_object(element, index, depth, stack);
      return;
    }
    append_indent(out_, depth);
    out_.write("  - ");
    append_value(out_, element);
    out_.put('\n');
    if (losses_) {
      Lost lost = primitive_loss(element, TextPlace::Element);
      if (lost != Lost::None) [[unlikely]]
        note_at({{}, index, true}, lost, loss_text(element));
    }
  }

  void item_object(Node object, std::size_t index, std::size_t depth, std::size_t stack) {
    Entered entered(*this, {{}, index, true});
    bool first = true;
    object.for_each_entry([this, depth, &first](std::string_view key, Node value) {
      append_indent(out_, depth);
      out_.write(first ? "  - " : "    ");
      out_.write(key);
      out_.put(' ');
      append_value(out_, value);
      out_.put('\n');
      if (losses_) {
        check_key(key, true, first ? KeyPlace::ItemHead : KeyPlace::Line);
        Lost lost = primitive_loss(value, first ? TextPlace::ItemHead : TextPlace::KeyLine);
        if (lost != Lost::None) [[unlikely]]
          note_at({key}, lost, loss_text(value));
      }
      first = false;
    });
    if (losses_) {
      // With one entry or none, nothing deeper follows the item line: it
      // reads back as text. A full stack sends the deeper lines elsewhere.
      const std::size_t size = object.object_size();
      if (size < 2) {
        note(size == 0 ? Lost::EmptyObjectInList : Lost::OneEntryObjectInList, {});
      } else if (stack >= MAX_STACK_ENTRIES) {
        note(Lost::DepthCut, {});
      }
    }
  }

  // Strict elements: scalars on their item line, objects as an item line
  // and deeper key lines.
  void exact_element(Node element, std::size_t index, bool last, std::size_t depth, std::size_t stack) {
    Entered entered(*this, {{}, index, true});
    if (is_object_node(element)) {
      exact_item_object(element, last, depth, stack);
    } else if (is_array_node(element)) {
      note(Lost::ListInList, {});
    } else {
      append_indent(out_, depth);
      out_.write("  - ");
      Lost lost = append_exact_element_value(element);
      if (lost != Lost::None) note(lost, loss_text(element));
      out_.put('\n');
    }
  }

  Lost append_exact_element_value(Node element) {
    if (is_string_node(element)) {
      std::string_view text = element.text();
      if (has_line_feed(text)) return Lost::LineBreakInItem;
      Lost lost = bare_text_loss(text, TextPlace::Element);
      if (lost != Lost::None && !quoted_text_reads_back(text)) return lost;
      if (lost == Lost::None) {
        out_.write(text);
      } else {
        out_.put('"');
        out_.write(text);
        out_.put('"');
      }
      return Lost::None;
    }
    Lost lost = primitive_loss(element, TextPlace::Element);
    if (lost == Lost::None) append_value(out_, element);
    return lost;
  }

  void exact_item_object(Node object, bool last, std::size_t depth, std::size_t stack) {
    const std::size_t item_depth = depth + 2;
    if (object.object_size() == 0) {
      // A reserved key is dropped wherever it appears: the item opens an
      // object (a deeper line follows) that stays empty.
      append_indent(out_, depth);
      out_.write("  - __proto__\n");
      append_indent(out_, item_depth);
      out_.write("__proto__\n");
      return;
    }
    // Without a ListItem entry for the item, its deeper lines would land in
    // the object holding the list.
    if (stack >= MAX_STACK_ENTRIES) {
      note(Lost::DepthCut, {});
      return;
    }
    std::vector<Entry> entries;
    entries.reserve(object.object_size());
    object.for_each_sorted_entry([&entries](std::string_view key, Node value) { entries.emplace_back(key, value); });

    // The item line holds the first entry that fits on one line; without
    // one, the first key alone opens the object and its deeper line sets it.
    const Entry* head = nullptr;
    append_indent(out_, depth);
    out_.write("  - ");
    const std::size_t mark = out_.size();
    for (const Entry& entry : entries) {
      Node value = entry.second;
      if (is_object_node(value) || is_array_node(value) || (is_string_node(value) && has_line_feed(value.text()))) {
        continue;
      }
      if (key_loss(entry.first, true, KeyPlace::Line) != Lost::None) continue;
      out_.write(entry.first);
      if (append_exact_line_value(value, TextPlace::ItemHead) == Lost::None) {
        head = &entry;
        break;
      }
      out_.truncate(mark);
    }
    if (head == nullptr) {
      check_key(entries.front().first, false, KeyPlace::ItemHead);
      out_.write(entries.front().first);
    }
    out_.put('\n');

    // Deeper lines: objects first, then lists, then the other entries, so
    // that a key line comes last and closes the nested objects before the
    // next item (which would otherwise look for its object in them).
    const bool outer_followed = followed_item_;
    followed_item_ = outer_followed || !last;
    bool line_last = false;
    for (int pass = 0; pass < 3; ++pass) {
      for (const Entry& entry : entries) {
        Node value = entry.second;
        int kind_pass = is_object_node(value) ? 0 : is_array_node(value) ? 1 : 2;
        if (&entry == head || kind_pass != pass) continue;
        this->entry(entry.first, value, item_depth, stack + 1);
        line_last = pass == 2;
      }
    }
    if (!line_last) {
      if (head != nullptr) {
        this->entry(head->first, head->second, item_depth, stack + 1);
      } else if (!last) {
        note(Lost::NoItemForm, {});
      }
    }
    followed_item_ = outer_followed;
  }

  OutputBuffer out_;
  LossReport* losses_;
  const bool strict_;
  const PathStep* path_ = nullptr;
  // Strict: inside a list item that another item follows.
  bool followed_item_ = false;
};

// serialize_checked over any tree.
template <class Node>
TextWrite write_checked(Node root, bool strict) {
  TextWrite result;
  bool whole = TextWriter<Node>(result.text, &result.losses, strict).document(root, 0);
  if (whole) check_document(result.text, result.losses, strict);
  return result;
}

}  // namespace kirv
