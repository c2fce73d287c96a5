/*
 * Checks that a TreeSource view of a Value tree serializes exactly like the Value writer itself.
 * ValueSource turns each Node into the address of a Value and answers every query from that Value.
 * The test walks a fixed set of trees in both strict and non-strict modes. It compares the text
 * and the loss report of the two paths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kirv/text.hpp"
#include "test_values.hpp"

namespace kirv {
namespace {

using test_support::make_object;

// A Value tree seen through TreeSource: what it writes must be what the
// writer of Values writes.
class ValueSource final : public TreeSource {
 public:
  // Every accessor goes through of(), so a Node must be the address of a live Value of the
  // matching kind.
  Value::Kind kind(Node node) const override { return of(node).kind(); }
  std::string_view text(Node node) const override { return of(node).as_string(); }
  std::int64_t integer(Node node) const override { return of(node).as_int(); }
  double real(Node node) const override { return of(node).as_float(); }
  bool truth(Node node) const override { return of(node).as_bool(); }
  std::size_t list_size(Node list) const override { return of(list).as_array().size(); }
  // Returns the address of the element inside the array, so child nodes stay valid only while the
  // tree itself is alive.
  Node element(Node list, std::size_t index) const override { return &of(list).as_array()[index]; }
  std::size_t object_size(Node object) const override { return of(object).as_object().size(); }
  // Fills out in the object's own iteration order; n is never bounds-checked, so the caller must
  // pass a span of at least object_size(object) entries.
  void entries(Node object, std::span<Entry> out) const override {
    std::size_t n = 0;
    for (const auto& [key, value] : of(object).as_object()) out[n++] = Entry{key, &value};
  }

 private:
  static const Value& of(Node node) { return *static_cast<const Value*>(node); }
};

// Inserts from i = entries down to 1 with key "k" + (i*7919 % 1000): i=1 gives "k919" and i=2
// gives "k838". Insertion order is therefore not sorted. The keys stay distinct for up to 1000
// entries, because 919 and 1000 share no factor.
Value wide_object(int entries) {
  Object object;
  for (int i = entries; i > 0; --i) object.set("k" + std::to_string(i * 7919 % 1000), Value(i));
  return Value(std::move(object));
}

// Wraps the integer 1 in levels single-key objects, so nested(2) is {"k": {"k": 1}}.
Value nested(int levels) {
  Value v(1);
  for (int i = 0; i < levels; ++i) v = Value(make_object({{"k", v}}));
  return v;
}

TEST(TreeSource, WritesWhatTheValueWriterWrites) {
  const Value records(Array{Value(make_object({{"b", 1}, {"a", Value(make_object({{"x", "y"}}))}})), Value(Object{}),
                            Value(make_object({{"only", "one"}})), Value(make_object({{"l", Array{1, Array{2}}}})),
                            "text", Value(make_object({{"s", "multi\nline"}, {"n", Null{}}}))});
  // Each case is written once through the Value overload and once through the source overload with
  // &value as the root node.
  const Value cases[] = {
      Value(make_object({{"b", 2}, {"a", 1.5}, {"c", true}, {"d", Null{}}, {"e", "x"}})),
      wide_object(17),
      wide_object(300),
      Value(make_object({{"r", records}, {"z", Array{}}})),
      Value(make_object({{"nan", std::nan("")}, {"inf", HUGE_VAL}, {"pw", Secret{"p"}}, {"t", "42"}, {"e", ""}})),
      Value(make_object({{"key with space", 1}, {"blank", "a\n\nb"}, {"list", Array{Array{1}, Secret{"q"}}}})),
      nested(127),
      nested(131),
      Value(Array{1, "two"}),
      Value("top"),
  };
  const ValueSource source;
  for (const Value& value : cases) {
    for (bool strict : {false, true}) {
      TextWrite expected = serialize_checked(value, strict);
      TextWrite written = serialize_checked(source, &value, strict);
      EXPECT_EQ(written.text, expected.text);
      // Losses are compared by count and by their first entry only.
      EXPECT_EQ(written.losses.count(), expected.losses.count());
      EXPECT_EQ(written.losses.first().path, expected.losses.first().path);
      EXPECT_EQ(written.losses.first().reason, expected.losses.first().reason);
    }
  }
}

}  // namespace
}  // namespace kirv
