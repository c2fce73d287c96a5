// A document's top level for the diff, which sorts its keys anyway. Entries
// are appended as they are stored, without the index a map keeps to find the
// entry a store replaces: with millions of keys that index misses the cache
// on every store. A key stored again is appended again, and the diff keeps
// its last entry.
#include <iterator>
#include <utility>

#include "kirv/diff.hpp"
#include "parser/value_tree_sink.hpp"

namespace kirv {
namespace {

// Below the top level everything goes into the value tree as usual. At the
// top, a lookup (which only lists need) is answered by the last entry when it
// holds the key, as it does for a list under the key just stored; any other
// moves the entries into an indexed map once, and the rest of the document
// goes there.
class TopLevelSink final : public ValueTreeSink {
 public:
  TopLevelSink() : ValueTreeSink(map_) {}

  Handle root() override { return &entries_; }

  void set(Handle object, std::string_view key, const Scalar& value) override {
    if (unindexed_top(object)) {
      append_entry(key, to_value(value));
    } else {
      ValueTreeSink::set(in_tree(object), key, value);
    }
  }

  void set_text(Handle object, std::string_view key, std::string text) override {
    if (unindexed_top(object)) {
      append_entry(key, Value(std::move(text)));
    } else {
      ValueTreeSink::set_text(in_tree(object), key, std::move(text));
    }
  }

  Handle set_object(Handle object, std::string_view key) override {
    if (unindexed_top(object)) return &append_entry(key, Value(Object{})).as_object();
    return ValueTreeSink::set_object(in_tree(object), key);
  }

  void set_array(Handle object, std::string_view key) override {
    if (unindexed_top(object)) {
      append_entry(key, Value(Array{}));
    } else {
      ValueTreeSink::set_array(in_tree(object), key);
    }
  }

  Handle array_for_append(Handle object, std::string_view key) override {
    if (Value* last = last_entry_under(object, key)) return last->if_array();
    return ValueTreeSink::array_for_append(in_tree(object), key);
  }

  Handle element_object(Handle object, std::string_view key, std::size_t index) override {
    if (Value* last = last_entry_under(object, key)) return element_of(last, index);
    return ValueTreeSink::element_object(in_tree(object), key, index);
  }

  std::vector<Object::Entry> take() && {
    if (!indexed_) return std::move(entries_);
    return {std::make_move_iterator(map_.begin()), std::make_move_iterator(map_.end())};
  }

 private:
  bool unindexed_top(Handle object) const { return object == &entries_ && !indexed_; }

  Handle in_tree(Handle object) { return object == &entries_ ? static_cast<Handle>(&map_) : object; }

  Value& append_entry(std::string_view key, Value value) {
    return entries_.emplace_back(std::string(key), std::move(value)).second;
  }

  // The top level's last entry when it is key's; otherwise null, after
  // indexing the top level if object is it.
  Value* last_entry_under(Handle object, std::string_view key) {
    if (!unindexed_top(object)) return nullptr;
    if (!entries_.empty() && entries_.back().first == key) return &entries_.back().second;
    indexed_ = true;
    // Stores replace, so the last entry of each key is the one kept; the
    // values' boxes move, so handles to their objects and arrays hold.
    for (Object::Entry& entry : entries_) map_.set(entry.first, std::move(entry.second));
    std::vector<Object::Entry>().swap(entries_);
    return nullptr;
  }

  std::vector<Object::Entry> entries_;
  Object map_;
  bool indexed_ = false;
};

}  // namespace

TopLevel parse_top_level(std::string_view text, ParseMode mode) {
  TopLevelSink sink;
  ParseResult result = parse_into(text, mode, sink);
  return TopLevel{std::move(sink).take(), std::move(result.losses)};
}

}  // namespace kirv
