// The JSON reader's structure: values, arrays and objects read with an
// explicit stack (the nesting bound never becomes C stack depth), and the
// failure message with its line and column.
#include <algorithm>
#include <utility>
#include <vector>

#include "json/cursor.hpp"
#include "kirv/json.hpp"
#include "util/ascii.hpp"

namespace kirv {
namespace {

using json::Cursor;

// An array or object being filled.
struct Frame {
  Value container;
  std::string key;  // objects: the key whose value is being read
};

// Integer literals past 64 bits are named in a loss by this many bytes.
constexpr std::size_t LITERAL_PREVIEW_BYTES = 40;

class Reader {
 public:
  Reader(std::string_view text, LossReport* losses) : losses_(losses) { cursor_.text = text; }

  Result<Value> run() && {
    Value root;
    if (read(root)) return Result<Value>(std::move(root));
    return Failure{message()};
  }

 private:
  bool read(Value& root) {
    Value value;
    while (true) {
      bool complete = false;
      if (!read_value_start(value, complete)) return false;
      if (!complete) continue;  // an array or object opened and wants a member
      // Hand the value to its container, closing each container that ends
      // right after it, until one wants another member.
      while (true) {
        if (frames_.empty()) {
          root = std::move(value);
          return finish();
        }
        bool closed = false;
        if (!add_member(value, closed)) return false;
        if (!closed) break;
        value = std::move(frames_.back().container);
        frames_.pop_back();
      }
    }
  }

  // Reads a scalar into value (complete), or opens a container and moves
  // past to its first member; an empty container is complete at once.
  bool read_value_start(Value& value, bool& complete) {
    const int next = cursor_.skip_whitespace();
    switch (next) {
      case -1:
        return cursor_.fail_at_next(json::EOF_IN_VALUE);
      case '[':
      case '{':
        return open(next == '[', value, complete);
      case '"':
        ++cursor_.index;
        complete = true;
        return read_string(value);
      case 'n':
        complete = true;
        value = Value(Null{});
        return scan_ident("null");
      case 't':
        complete = true;
        value = Value(true);
        return scan_ident("true");
      case 'f':
        complete = true;
        value = Value(false);
        return scan_ident("false");
      default:
        if (next == '-' || ascii::is_digit(next)) {
          complete = true;
          const std::size_t start = cursor_.index;
          if (!json::scan_number(cursor_, value)) return false;
          if (losses_ != nullptr && value.kind() == Value::Kind::Float) check_integer_literal(start);
          return true;
        }
        return cursor_.fail_at_next(json::EXPECTED_VALUE);
    }
  }

  bool open(bool array, Value& value, bool& complete) {
    if (frames_.size() >= MAX_JSON_READ_NESTING) return cursor_.fail_at_next(json::RECURSION_LIMIT_EXCEEDED);
    ++cursor_.index;
    const int next = cursor_.skip_whitespace();
    if (array) {
      if (next == -1) return cursor_.fail_at_next(json::EOF_IN_LIST);
      if (next == ']') {
        ++cursor_.index;
        value = Value(Array{});
        complete = true;
        return true;
      }
      frames_.push_back(Frame{Value(Array{}), {}});
      return true;
    }
    if (next == -1) return cursor_.fail_at_next(json::EOF_IN_OBJECT);
    if (next == '}') {
      ++cursor_.index;
      value = Value(Object{});
      complete = true;
      return true;
    }
    if (next != '"') return cursor_.fail_at_next(json::KEY_MUST_BE_STRING);
    frames_.push_back(Frame{Value(Object{}), {}});
    return read_key();
  }

  // Stores value in the innermost container, then reads up to its next
  // member (closed stays false) or past its end (closed becomes true).
  bool add_member(Value& value, bool& closed) {
    Frame& frame = frames_.back();
    if (Array* array = frame.container.if_array()) {
      array->push_back(std::move(value));
      return after_member(']', json::EOF_IN_LIST, json::EXPECTED_LIST_COMMA_OR_END, closed);
    }
    frame.container.as_object().set(frame.key, std::move(value));
    if (!after_member('}', json::EOF_IN_OBJECT, json::EXPECTED_OBJECT_COMMA_OR_END, closed)) return false;
    return closed || read_key();
  }

  bool after_member(char close, std::string_view eof_reason, std::string_view separator_reason, bool& closed) {
    int next = cursor_.skip_whitespace();
    if (next == -1) return cursor_.fail_at_next(eof_reason);
    if (next == close) {
      ++cursor_.index;
      closed = true;
      return true;
    }
    if (next != ',') return cursor_.fail_at_next(separator_reason);
    ++cursor_.index;
    next = cursor_.skip_whitespace();
    if (next == close) return cursor_.fail_at_next(json::TRAILING_COMMA);
    if (next == -1) return cursor_.fail_at_next(json::EOF_IN_VALUE);
    if (close == '}' && next != '"') return cursor_.fail_at_next(json::KEY_MUST_BE_STRING);
    return true;
  }

  // At the opening quotation mark of a key: the key, then the colon.
  bool read_key() {
    ++cursor_.index;
    if (!json::scan_string(cursor_, frames_.back().key)) return false;
    const int next = cursor_.skip_whitespace();
    if (next == ':') {
      ++cursor_.index;
      return true;
    }
    return cursor_.fail_at_next(next == -1 ? json::EOF_IN_OBJECT : json::EXPECTED_COLON);
  }

  bool read_string(Value& value) {
    std::string text;
    if (!json::scan_string(cursor_, text)) return false;
    value = Value(std::move(text));
    return true;
  }

  // The literal's first letter has been seen, not consumed; each following
  // byte is consumed before it is compared.
  bool scan_ident(std::string_view literal) {
    ++cursor_.index;
    for (char expected : literal.substr(1)) {
      if (cursor_.at_end()) return cursor_.fail(json::EOF_IN_VALUE);
      if (cursor_.text[cursor_.index++] != expected) return cursor_.fail(json::EXPECTED_IDENT);
    }
    return true;
  }

  // An integer literal read as a float did not fit 64 bits.
  void check_integer_literal(std::size_t start) {
    std::string_view literal = cursor_.text.substr(start, cursor_.index - start);
    // Most floats are decimals whose point comes early; a loop finds it
    // sooner than a library search per byte.
    if (std::any_of(literal.begin(), literal.end(), [](char c) { return c == '.' || c == 'e' || c == 'E'; })) return;
    if (!losses_->wants_details()) {
      losses_->count_another();
      return;
    }
    std::string path;
    for (const Frame& frame : frames_) {
      if (frame.container.is_array()) {
        append_path_index(path, frame.container.as_array().size());
      } else {
        append_path_key(path, frame.key);
      }
    }
    std::string reason = "integer '";
    reason += literal.substr(0, LITERAL_PREVIEW_BYTES);
    if (literal.size() > LITERAL_PREVIEW_BYTES) reason += "...";
    reason += "' past 64 bits becomes a float";
    losses_->note(Loss{std::move(path), 0, std::move(reason)});
  }

  bool finish() { return cursor_.skip_whitespace() == -1 || cursor_.fail_at_next(json::TRAILING_CHARACTERS); }

  // Lines count line feeds before the failure point; the column is the
  // number of bytes between the line's start and that point.
  std::string message() const {
    const std::string_view before = cursor_.text.substr(0, cursor_.failure_offset);
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    std::string text(cursor_.failure_reason);
    text += " at line ";
    text += std::to_string(line);
    text += " column ";
    text += std::to_string(before.size() - line_start);
    return text;
  }

  Cursor cursor_;
  std::vector<Frame> frames_;
  LossReport* losses_;
};

}  // namespace

Result<Value> read_json(std::string_view text) { return Reader(text, nullptr).run(); }

Result<Value> read_json(std::string_view text, LossReport& losses) { return Reader(text, &losses).run(); }

}  // namespace kirv
