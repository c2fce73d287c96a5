// Writing value trees as KIRV text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kirv/loss.hpp"
#include "kirv/result.hpp"
#include "kirv/value.hpp"

namespace kirv {

// Objects nested deeper than this are replaced by a marker line.
inline constexpr std::size_t MAX_SERIALIZE_DEPTH = 128;

// One-line text of any value.
std::string format_primitive(const Value& value);

// KIRV text of a value tree.
std::string serialize(const Value& value);

struct TextWrite {
  std::string text;
  LossReport losses;
};

// Default: the text of serialize(value), byte for byte, and every place
// where the parser will not give back what was written. Strict: a text the
// parser reads back as value exactly, and the places that have no form that
// does (when there are any, the text is not to be used).
TextWrite serialize_checked(const Value& value, bool strict);

// A tree held outside the model (by a host language, say), seen through the
// few questions the writer asks, so that it is written without first being
// copied into Values. Nodes are the source's own handles. A node's kind is
// asked once; the other questions are asked only of nodes of the kind they
// concern. Every text and key given out must stay valid while the write
// runs, and the tree must not change under it.
class TreeSource {
 public:
  using Node = const void*;
  // A key and its value, named as in a map's entries.
  struct Entry {
    std::string_view first;
    Node second;
  };

  virtual Value::Kind kind(Node node) const = 0;
  virtual std::string_view text(Node node) const = 0;
  virtual std::int64_t integer(Node node) const = 0;
  virtual double real(Node node) const = 0;
  virtual bool truth(Node node) const = 0;
  virtual std::size_t list_size(Node list) const = 0;
  virtual Node element(Node list, std::size_t index) const = 0;
  virtual std::size_t object_size(Node object) const = 0;
  // Fills out, of object_size(object) entries, in the object's order; the
  // keys of one object are distinct.
  virtual void entries(Node object, std::span<Entry> out) const = 0;

 protected:
  ~TreeSource() = default;
};

// serialize_checked of the tree at root: the same text and the same losses
// as for the Value tree holding the same values.
TextWrite serialize_checked(const TreeSource& source, TreeSource::Node root, bool strict);

// The KIRV text of JSON text: serialize_checked of what read_json(json_text,
// losses) reads, with the reader's losses before the writer's, or
// read_json's failure; mostly without building the value tree.
Result<TextWrite> json_to_kirv_text(std::string_view json_text, bool strict);

// The label of a prompt block when the caller names none.
inline constexpr std::string_view DEFAULT_PROMPT_LABEL = "Memory";

// Wraps text in a labelled kirv code block for language-model prompts.
std::string to_prompt_block(std::string_view text, std::string_view label = DEFAULT_PROMPT_LABEL);

}  // namespace kirv
