// Writing a tree held outside the model, through its TreeSource.
#include <span>

#include "kirv/text.hpp"
#include "writers/text_writer.hpp"

namespace kirv {
namespace {

// A node of a TreeSource, with its kind asked once.
class SourceNode {
 public:
  // The kind is asked of the source once, here, and kept, because the writer asks kind() several
  // times for each node; every other accessor goes back to the source on each call.
  SourceNode(const TreeSource& source, TreeSource::Node node)
      : source_(&source), node_(node), kind_(source.kind(node)) {}

  Value::Kind kind() const { return kind_; }
  std::string_view text() const { return source_->text(node_); }
  std::int64_t integer() const { return source_->integer(node_); }
  double real() const { return source_->real(node_); }
  bool truth() const { return source_->truth(node_); }

  std::size_t list_size() const { return source_->list_size(node_); }
  // Each element becomes a new SourceNode, so the source is asked for the child's kind as soon as
  // the child is reached.
  SourceNode element(std::size_t index) const { return SourceNode(*source_, source_->element(node_, index)); }

  std::size_t object_size() const { return source_->object_size(node_); }
  template <class Visit>
  void for_each_entry(Visit&& visit) const {
    with_entries([this, &visit](std::span<TreeSource::Entry> entries) {
      for (const TreeSource::Entry& entry : entries) visit(entry.first, SourceNode(*source_, entry.second));
    });
  }
  template <class Visit>
  void for_each_sorted_entry(Visit&& visit) const {
    with_entries([this, &visit](std::span<TreeSource::Entry> entries) {
      kirv::for_each_sorted_entry(entries, [this, &visit](const TreeSource::Entry& entry) {
        visit(entry.first, SourceNode(*source_, entry.second));
      });
    });
  }

 private:
  template <class Use>
  void with_entries(Use&& use) const {
    // Room is made for object_size() entries and the source fills it, so both for_each_entry and
    // for_each_sorted_entry ask the source for the entries again on each call.
    with_entry_room<TreeSource::Entry>(source_->object_size(node_), [this, &use](std::span<TreeSource::Entry> entries) {
      source_->entries(node_, entries);
      use(entries);
    });
  }

  const TreeSource* source_;
  TreeSource::Node node_;
  Value::Kind kind_;
};

}  // namespace

// The root goes through the same write_checked as Value trees, so a source tree gets the same
// text, loss notes and whole-document check.
TextWrite serialize_checked(const TreeSource& source, TreeSource::Node root, bool strict) {
  return write_checked(SourceNode(source, root), strict);
}

}  // namespace kirv
