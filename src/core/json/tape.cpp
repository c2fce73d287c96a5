// Reading JSON text into a tape, through the grammar the value tree's
// reader uses.
#include "json/tape.hpp"

#include <algorithm>
#include <span>

#include "json/grammar.hpp"

namespace kirv::json {
namespace {

// Objects up to this many keys look for a repeated key as each key comes,
// through a 64-bit filter; larger ones sort their keys once complete.
constexpr std::size_t FILTERED_KEYS = 16;
// A first guess at the nodes a text holds per byte, so that the vector
// rarely grows.
constexpr std::size_t BYTES_PER_NODE_GUESS = 8;

// A bit chosen by a few bytes of the key: equal keys choose the same bit.
std::uint64_t key_bit(std::string_view key) {
  std::uint64_t h = key.size();
  if (!key.empty()) {
    h = (h << 8) | static_cast<unsigned char>(key.front());
    h = (h << 8) | static_cast<unsigned char>(key[key.size() / 2]);
    h = (h << 8) | static_cast<unsigned char>(key.back());
  }
  return std::uint64_t{1} << ((h * 0x9E3779B97F4A7C15ULL) >> 58);
}

class TapeSink {
 public:
  TapeSink(Tape& tape, std::string_view text) : nodes_(tape.nodes), decoded_(tape.decoded) {
    nodes_.reserve(text.size() / BYTES_PER_NODE_GUESS + 1);
    // A decoded text is never longer than its literal.
    if (text.find('\\') != std::string_view::npos) decoded_.reserve(text.size());
  }

  bool declined() const { return declined_; }

  std::size_t depth() const { return frames_.size(); }

  void null() { scalar({.integer = 0}, 0, Value::Kind::Null); }
  void boolean(bool truth) { scalar({.truth = truth}, 0, Value::Kind::Bool); }
  void number(const Number& number) {
    if (number.integer) {
      scalar({.integer = number.int_value}, 0, Value::Kind::Int);
    } else {
      scalar({.real = number.float_value}, 0, Value::Kind::Float);
    }
  }
  bool string(Cursor& cursor) {
    std::string_view body;
    if (!scan_string(cursor, decoded_, body)) return false;
    scalar({.chars = body.data()}, body.size(), Value::Kind::String);
    return true;
  }
  bool key(Cursor& cursor) {
    if (!string(cursor)) return false;
    Frame& frame = frames_.back();
    frame.key = static_cast<std::uint32_t>(nodes_.size() - 1);
    if (frame.count >= FILTERED_KEYS) return true;
    const std::uint64_t bit = key_bit(nodes_.back().text());
    if ((frame.seen & bit) != 0 && repeats_earlier_key(frame)) {
      declined_ = true;
      return false;
    }
    frame.seen |= bit;
    return true;
  }

  void empty(bool array) { scalar({.integer = 0}, 0, array ? Value::Kind::Array : Value::Kind::Object); }
  void open(bool array) {
    frames_.push_back(Frame{static_cast<std::uint32_t>(nodes_.size()), 0, 0, 0, array});
    scalar({.integer = 0}, 0, array ? Value::Kind::Array : Value::Kind::Object);
  }
  bool add() {
    Frame& frame = frames_.back();
    ++frame.count;
    return frame.array;
  }
  bool close() {
    const Frame& frame = frames_.back();
    TapeNode& node = nodes_[frame.node];
    node.size = frame.count;
    node.skip = static_cast<std::uint32_t>(nodes_.size() - frame.node);
    if (!frame.array && frame.count > FILTERED_KEYS && has_repeated_key(node)) {
      declined_ = true;
      return false;
    }
    frames_.pop_back();
    return true;
  }

  void append_path(std::string& path) const {
    for (const Frame& frame : frames_) {
      if (frame.array) {
        append_path_index(path, frame.count);
      } else {
        append_path_key(path, nodes_[frame.key].text());
      }
    }
  }

 private:
  // An array or object being filled.
  struct Frame {
    std::uint32_t node;  // its node
    std::uint32_t key;   // objects: the node of the key whose value is being read
    std::size_t count;   // members complete
    std::uint64_t seen;  // objects: the key_bit of each key so far
    bool array;
  };

  void scalar(TapeNode::Scalar value, std::size_t size, Value::Kind kind) {
    nodes_.push_back(TapeNode{value, size, 1, kind});
  }

  // Whether the key just read equals one before it in the same object.
  bool repeats_earlier_key(const Frame& frame) const {
    const std::string_view key = nodes_[frame.key].text();
    const TapeNode* at = &nodes_[frame.node + 1];
    for (std::size_t i = 0; i < frame.count; ++i) {
      if (at->text() == key) return true;
      at += 1 + at[1].skip;
    }
    return false;
  }

  static bool has_repeated_key(const TapeNode& object) {
    std::vector<std::string_view> keys;
    keys.reserve(object.size);
    const TapeNode* at = &object + 1;
    for (std::size_t i = 0; i < object.size; ++i) {
      keys.push_back(at->text());
      at += 1 + at[1].skip;
    }
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
  }

  std::vector<TapeNode>& nodes_;
  std::string& decoded_;
  std::vector<Frame> frames_;
  bool declined_ = false;
};

}  // namespace

Result<bool> read_tape(std::string_view text, Tape& tape, LossReport& losses) {
  if (text.size() > MAX_TAPE_TEXT_BYTES) return false;
  TapeSink sink(tape, text);
  Grammar<TapeSink> grammar(text, sink, &losses);
  if (grammar.run()) return true;
  if (sink.declined()) return false;
  return Failure{grammar.message()};
}

}  // namespace kirv::json
