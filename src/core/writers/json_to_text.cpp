// KIRV text of JSON text, written from a tape of the JSON rather than a
// value tree.
#include <span>
#include <utility>

#include "json/tape.hpp"
#include "kirv/json.hpp"
#include "kirv/text.hpp"
#include "writers/text_writer.hpp"

namespace kirv {
namespace {

using json::TapeNode;

// A node of a tape. The writer asks for a list's elements in order, so the
// handle remembers where the next one starts.
class TapeHandle {
 public:
  explicit TapeHandle(const TapeNode* node) : node_(node) {}

  Value::Kind kind() const { return node_->kind; }
  std::string_view text() const { return node_->text(); }
  std::int64_t integer() const { return node_->scalar.integer; }
  double real() const { return node_->scalar.real; }
  bool truth() const { return node_->scalar.truth; }

  std::size_t list_size() const { return node_->size; }
  TapeHandle element(std::size_t index) const {
    if (index != next_index_) {
      next_index_ = 0;
      next_ = node_ + 1;
      while (next_index_ < index) next_ += next_->skip, ++next_index_;
    }
    const TapeNode* element = next_;
    next_ += element->skip;
    ++next_index_;
    return TapeHandle(element);
  }

  std::size_t object_size() const { return node_->size; }
  template <class Visit>
  void for_each_entry(Visit&& visit) const {
    const TapeNode* key = node_ + 1;
    for (std::size_t i = 0; i < node_->size; ++i) {
      const TapeNode* value = key + 1;
      visit(key->text(), TapeHandle(value));
      key = value + value->skip;
    }
  }
  template <class Visit>
  void for_each_sorted_entry(Visit&& visit) const {
    with_entry_room<Entry>(node_->size, [this, &visit](std::span<Entry> entries) {
      std::size_t n = 0;
      for_each_entry([&entries, &n](std::string_view key, TapeHandle value) { entries[n++] = {key, value.node_}; });
      kirv::for_each_sorted_entry(entries,
                                  [&visit](const Entry& entry) { visit(entry.first, TapeHandle(entry.second)); });
    });
  }

 private:
  // A key and its value, named as in a map's entries.
  struct Entry {
    std::string_view first;
    const TapeNode* second;
  };

  const TapeNode* node_;
  mutable const TapeNode* next_ = node_ + 1;  // lists: where element next_index_ starts
  mutable std::size_t next_index_ = 0;
};

}  // namespace

Result<TextWrite> json_to_kirv_text(std::string_view json_text, bool strict) {
  LossReport losses;
  TextWrite written;
  json::Tape tape;
  auto read = json::read_tape(json_text, tape, losses);
  if (!read) return std::move(read).error();
  if (*read) {
    written = write_checked(TapeHandle(tape.nodes.data()), strict);
  } else {
    losses = LossReport();
    auto value = read_json(json_text, losses);
    if (!value) return std::move(value).error();
    written = serialize_checked(*value, strict);
  }
  losses.merge(written.losses);
  written.losses = std::move(losses);
  return written;
}

}  // namespace kirv
