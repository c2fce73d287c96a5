// Reading JSON text into a value tree.
#include <string>
#include <utility>
#include <vector>

#include "json/grammar.hpp"
#include "kirv/json.hpp"

namespace kirv {
namespace {

// Builds the Value tree: each container is filled as its members complete.
class ValueSink {
 public:
  // The number of containers still open, outermost first in frames_; zero while the top-level
  // value is being read.
  std::size_t depth() const { return frames_.size(); }

  void null() { value_ = Value(Null{}); }
  void boolean(bool truth) { value_ = Value(truth); }
  void number(const json::Number& number) {
    // The number scanner sets integer only for a literal with no fraction or exponent that fits 64
    // signed bits, so "3" becomes an Int Value and "3.0" or "1e2" a Float.
    value_ = number.integer ? Value(number.int_value) : Value(number.float_value);
  }
  bool string(json::Cursor& cursor) {
    std::string text;
    if (!json::scan_string(cursor, text)) return false;
    value_ = Value(std::move(text));
    return true;
  }
  // The key is read into the innermost frame, replacing that object's previous key, and stays
  // there until the next key so that add() and append_path() can use it.
  bool key(json::Cursor& cursor) { return json::scan_string(cursor, frames_.back().key); }

  void empty(bool array) { value_ = array ? Value(Array{}) : Value(Object{}); }
  void open(bool array) { frames_.push_back(Frame{array ? Value(Array{}) : Value(Object{}), {}}); }
  // Moves the last value into the innermost container; returns true when that container is an
  // array, false for an object.
  bool add() {
    Frame& frame = frames_.back();
    if (Array* array = frame.container.if_array()) {
      array->push_back(std::move(value_));
      return true;
    }
    frame.container.as_object().set(frame.key, std::move(value_));
    return false;
  }
  // The finished container becomes value_, so the enclosing frame's next add() inserts it like any
  // scalar.
  bool close() {
    value_ = std::move(frames_.back().container);
    frames_.pop_back();
    return true;
  }

  void append_path(std::string& path) const {
    for (const Frame& frame : frames_) {
      if (frame.container.is_array()) {
        // An array's current size is the index of the element being read, since each element is
        // added once complete.
        append_path_index(path, frame.container.as_array().size());
      } else {
        append_path_key(path, frame.key);
      }
    }
  }

  Value take() && { return std::move(value_); }

 private:
  // An array or object being filled.
  struct Frame {
    Value container;
    std::string key;  // objects: the key whose value is being read
  };

  Value value_;  // the value read last
  std::vector<Frame> frames_;
};

// A null losses pointer reads without recording losses.
Result<Value> read(std::string_view text, LossReport* losses) {
  ValueSink sink;
  json::Grammar<ValueSink> grammar(text, sink, losses);
  if (!grammar.run()) return Failure{grammar.message()};
  return std::move(sink).take();
}

}  // namespace

Result<Value> read_json(std::string_view text) { return read(text, nullptr); }

Result<Value> read_json(std::string_view text, LossReport& losses) { return read(text, &losses); }

}  // namespace kirv
