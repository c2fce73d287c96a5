// Assembly into the library's own value tree.
#pragma once

#include "kirv/parser.hpp"

namespace kirv {

// Handles are Object* or Array*; objects and arrays sit in Boxes, so a
// handle stays valid while the arrays and maps around it grow.
class ValueTreeSink : public TreeSink {
 public:
  explicit ValueTreeSink(Object& root) : root_(root) {}

  Handle root() override { return &root_; }

  void set(Handle object, std::string_view key, const Scalar& value) override {
    as_object(object).set(key, to_value(value));
  }

  void set_text(Handle object, std::string_view key, std::string text) override {
    as_object(object).set(key, Value(std::move(text)));
  }

  Handle set_object(Handle object, std::string_view key) override {
    return &as_object(object).set(key, Value(Object{})).as_object();
  }

  void set_array(Handle object, std::string_view key) override { as_object(object).set(key, Value(Array{})); }

  Handle array_for_append(Handle object, std::string_view key) override {
    Object& map = as_object(object);
    Value* entry = map.find_value(key);
    if (entry == nullptr) entry = &map.set(key, Value(Array{}));
    return entry->if_array();
  }

  std::size_t array_size(Handle array) override { return as_array(array).size(); }

  void append(Handle array, const Scalar& value) override { as_array(array).push_back(to_value(value)); }

  Handle append_object(Handle array) override { return &as_array(array).emplace_back(Object{}).as_object(); }

  Handle element_object(Handle object, std::string_view key, std::size_t index) override {
    return element_of(as_object(object).find_value(key), index);
  }

 protected:
  // Element index of the array in entry when it is an object, else null.
  static Handle element_of(Value* entry, std::size_t index) {
    Array* list = entry ? entry->if_array() : nullptr;
    return (list && index < list->size()) ? (*list)[index].if_object() : nullptr;
  }

 private:
  static Object& as_object(Handle h) { return *static_cast<Object*>(h); }
  static Array& as_array(Handle h) { return *static_cast<Array*>(h); }

  Object& root_;
};

}  // namespace kirv
