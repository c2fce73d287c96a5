// KIRV text straight to canonical JSON. Output needs the whole document
// first (keys are sorted and later lines replace earlier values), so the
// parser fills a light tree whose strings view the input and whose
// containers live in arenas freed in one go.
#include <deque>
#include <string>

#include "kirv/json.hpp"
#include "kirv/parser.hpp"
#include "writers/json_output.hpp"

namespace kirv {
namespace {

// The forward declarations let ViewNode hold pointers to containers that themselves hold
// ViewNodes.
struct ViewArray;
struct ViewObject;
// The alternatives follow Scalar's, then the containers.
using ViewNode = std::variant<std::string_view, std::int64_t, double, bool, Null, ViewArray*, ViewObject*>;
struct ViewArray {
  std::vector<ViewNode> elements;
};
struct ViewObject : EntryMap<std::string_view, ViewNode> {};

// Each Scalar alternative is handed to the ViewNode constructor, which picks the alternative for
// that type.
ViewNode to_node(const Scalar& scalar) {
  return std::visit([](const auto& v) { return ViewNode(v); }, scalar);
}

class ViewTreeSink final : public TreeSink {
 public:
  // The root is the first object in objects_. Every container lives in a deque, whose emplace_back
  // leaves earlier elements in place, so handles and ViewNode pointers stay valid while the tree
  // grows.
  ViewTreeSink() : root_(&objects_.emplace_back()) {}

  const ViewObject& root_object() const { return *root_; }

  Handle root() override { return root_; }

  void set(Handle object, std::string_view key, const Scalar& value) override {
    as_object(object).set(key, to_node(value));
  }

  void set_text(Handle object, std::string_view key, std::string text) override {
    // The text is moved into texts_, another deque, so the view stored in the object keeps
    // pointing at a string that neither moves nor is freed until the sink goes.
    as_object(object).set(key, std::string_view(texts_.emplace_back(std::move(text))));
  }

  Handle set_object(Handle object, std::string_view key) override {
    ViewObject* child = &objects_.emplace_back();
    as_object(object).set(key, child);
    return child;
  }

  void set_array(Handle object, std::string_view key) override { as_object(object).set(key, &arrays_.emplace_back()); }

  // The handle is the list already under key, or a new empty list if key is absent. It is nullptr
  // if the key holds a value that is not a list.
  Handle array_for_append(Handle object, std::string_view key) override {
    ViewNode* entry = as_object(object).find_value(key);
    if (entry == nullptr) entry = &as_object(object).set(key, &arrays_.emplace_back());
    auto* list = std::get_if<ViewArray*>(entry);
    return list ? *list : nullptr;
  }

  std::size_t array_size(Handle array) override { return as_array(array).elements.size(); }

  void append(Handle array, const Scalar& value) override { as_array(array).elements.push_back(to_node(value)); }

  Handle append_object(Handle array) override {
    ViewObject* child = &objects_.emplace_back();
    as_array(array).elements.emplace_back(child);
    return child;
  }

  // The result is nullptr if the key is absent, holds no list, the index is past its end, or that
  // element is not an object.
  Handle element_object(Handle object, std::string_view key, std::size_t index) override {
    const ViewNode* entry = as_object(object).find_value(key);
    auto* list = entry ? std::get_if<ViewArray*>(entry) : nullptr;
    if (list == nullptr || index >= (*list)->elements.size()) return nullptr;
    auto* element = std::get_if<ViewObject*>(&(*list)->elements[index]);
    return element ? *element : nullptr;
  }

 private:
  // These casts check nothing, so a Handle must come from this sink and name a container of the
  // kind asked for.
  static ViewObject& as_object(Handle h) { return *static_cast<ViewObject*>(h); }
  static ViewArray& as_array(Handle h) { return *static_cast<ViewArray*>(h); }

  std::deque<ViewObject> objects_;
  std::deque<ViewArray> arrays_;
  std::deque<std::string> texts_;
  ViewObject* root_;
};

void write_node(OutputBuffer& out, const ViewNode& node, std::size_t depth) {
  // Past MAX_JSON_WRITE_DEPTH, a node of any kind is written as null, so the output stays valid
  // JSON.
  if (depth > MAX_JSON_WRITE_DEPTH) {
    out.write("null");
    return;
  }
  // The cases follow ViewNode's alternative order: 0 is a text, 1 an int, 2 a float, 3 a bool, 4
  // null and 5 an array. The only other index, 6, is an object.
  switch (node.index()) {
    case 0:
      append_json_string(out, std::get<std::string_view>(node));
      return;
    case 1:
      append_json_int(out, std::get<std::int64_t>(node));
      return;
    case 2:
      append_json_float(out, std::get<double>(node));
      return;
    case 3:
      out.write(std::get<bool>(node) ? "true" : "false");
      return;
    case 4:
      out.write("null");
      return;
    case 5:
      append_json_array(out, std::get<ViewArray*>(node)->elements,
                        [&](const ViewNode& v) { write_node(out, v, depth + 1); });
      return;
    default:
      append_json_object(out, *std::get<ViewObject*>(node), [&](const ViewNode& v) { write_node(out, v, depth + 1); });
      return;
  }
}

}  // namespace

std::string kirv_text_to_json(std::string_view kirv_text, LossReport* losses) {
  ViewTreeSink sink;
  // The whole document is parsed into the sink before anything is written, and the views in the
  // tree point into kirv_text, which must outlive this call.
  ParseResult parsed = parse_into(kirv_text, ParseMode::Document, sink);
  // Losses are moved out only when the caller asks for them.
  if (losses) *losses = std::move(parsed.losses);
  std::string json;
  // Room for the quotation marks, commas and braces JSON adds, so that
  // typical documents need a single allocation.
  json.reserve(kirv_text.size() + kirv_text.size() / 4 + 16);
  {
    OutputBuffer out(json);
    // The root object counts as depth 1, its children as 2, and so on towards
    // MAX_JSON_WRITE_DEPTH.
    append_json_object(out, sink.root_object(), [&](const ViewNode& v) { write_node(out, v, 1); });
  }
  return json;
}

}  // namespace kirv
