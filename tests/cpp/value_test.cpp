#include "kirv/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/resolve_options.hpp"
#include "kirv/hex.hpp"
#include "test_values.hpp"

namespace kirv {
namespace {

using test_support::make_object;

// Equality separates variants even when they would print alike: int vs float, string vs Secret,
// and bool vs int. Floats follow IEEE comparison, so NaN differs from itself while 0.0 equals
// -0.0. Arrays compare element by element, in order, including length.
TEST(ValueEquality, VariantsAndScalars) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value("x"), Value(Secret{"x"}));
  EXPECT_EQ(Value(Secret{"x"}), Value(Secret{"x"}));
  EXPECT_NE(Value(nan), Value(nan));
  EXPECT_EQ(Value(0.0), Value(-0.0));
  EXPECT_EQ(Value(Null{}), Value(Null{}));
  EXPECT_NE(Value(true), Value(1));
  EXPECT_EQ(Value(Array{1, "a"}), Value(Array{1, "a"}));
  EXPECT_NE(Value(Array{1, "a"}), Value(Array{"a", 1}));
  EXPECT_NE(Value(Array{1}), Value(Array{1, 1}));
}

// Object equality ignores key order but still compares each value by variant, so 1 and 1.0 differ.
// A key present on only one side also makes objects unequal.
TEST(ValueEquality, ObjectsIgnoreOrderButNotTypes) {
  EXPECT_EQ(Value(make_object({{"a", 1}, {"b", 2}})), Value(make_object({{"b", 2}, {"a", 1}})));
  EXPECT_NE(Value(make_object({{"a", 1}})), Value(make_object({{"a", 1.0}})));
  EXPECT_NE(Value(make_object({{"a", 1}})), Value(make_object({{"a", 1}, {"b", 1}})));
  EXPECT_NE(Value(make_object({{"a", 1}})), Value(make_object({{"b", 1}})));
}

// Setting an existing key replaces its value but keeps its first position, so "z" stays ahead of
// "a" after the later write of 3.
TEST(ObjectMap, LastWriteWinsAndOrderIsInsertionOrder) {
  Object o = make_object({{"z", 1}, {"a", 2}, {"z", 3}});
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(*o.find_value("z"), Value(3));
  EXPECT_EQ(o.begin()->first, "z");
  EXPECT_EQ(std::next(o.begin())->first, "a");
}

// Runs just below, at, and far above INDEX_THRESHOLD, so lookups are exercised both with and
// without the index. Even keys are overwritten with -1 to check that a replaced value is found and
// that iteration order stays key0, key1, and so on.
TEST(ObjectMap, IndexedLookupsAboveTheThreshold) {
  for (std::size_t n : {Object::INDEX_THRESHOLD - 1, Object::INDEX_THRESHOLD, std::size_t{1000}}) {
    Object o;
    for (std::size_t i = 0; i < n; ++i) o.set("key" + std::to_string(i), static_cast<int>(i));
    for (std::size_t i = 0; i < n; i += 2) o.set("key" + std::to_string(i), -1);
    ASSERT_EQ(o.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      const Value* v = o.find_value("key" + std::to_string(i));
      ASSERT_NE(v, nullptr) << i;
      EXPECT_EQ(*v, Value(i % 2 == 0 ? -1 : static_cast<int>(i)));
    }
    // A prefix of existing keys and the key one past the last must both miss.
    EXPECT_EQ(o.find_value("key"), nullptr);
    EXPECT_EQ(o.find_value("key" + std::to_string(n)), nullptr);
    std::size_t position = 0;
    for (const auto& [key, value] : o) EXPECT_EQ(key, "key" + std::to_string(position++));
    // Adding "extra" to the copy must leave the original untouched, while the copy still finds
    // existing keys.
    Object copy = o;
    copy.set("extra", 1);
    EXPECT_NE(copy.find_value("key1"), nullptr);
    EXPECT_EQ(o.find_value("extra"), nullptr);
  }
}

// The predicate reads the stored value, which equals the key's number. every=1 keeps all entries,
// every=3 keeps key0, key3 and so on, and every=n+1 keeps only key0, since 0 % anything is 0. For
// n=40 and every=3 that is 14 keys, 0 through 39.
TEST(ObjectMap, RetainIfCompactsAndKeepsTheIndex) {
  // Below the index, at its threshold, past it, and shrinking below it again.
  for (std::size_t n : {Object::INDEX_THRESHOLD - 1, Object::INDEX_THRESHOLD, std::size_t{40}, std::size_t{1000}}) {
    for (std::size_t every : {std::size_t{1}, std::size_t{3}, n + 1}) {
      Object o;
      for (std::size_t i = 0; i < n; ++i) o.set("key" + std::to_string(i), static_cast<int>(i));
      o.retain_if([every](const auto& entry) { return entry.second.as_int() % static_cast<std::int64_t>(every) == 0; });
      std::vector<std::string> kept;
      for (const auto& entry : o) kept.push_back(entry.first);
      std::vector<std::string> expected;
      for (std::size_t i = 0; i < n; i += every) expected.push_back("key" + std::to_string(i));
      ASSERT_EQ(kept, expected) << n << " every " << every;
      // Lookups after compaction must find exactly the kept keys and none of the removed ones.
      for (std::size_t i = 0; i < n; ++i) {
        const Value* v = o.find_value("key" + std::to_string(i));
        if (i % every == 0) {
          ASSERT_NE(v, nullptr) << i;
          EXPECT_EQ(*v, Value(static_cast<int>(i)));
        } else {
          EXPECT_EQ(v, nullptr) << i;
        }
      }
      // The map grows on from what was kept.
      for (std::size_t i = 0; i < n; ++i) o.set("new" + std::to_string(i), -1);
      // The "new" keys never collide with "key" keys, so the size is kept plus n. For n=40 and
      // every=3 that is 14 + 40 = 54.
      EXPECT_EQ(o.size(), expected.size() + n);
      for (std::size_t i = 0; i < n; ++i) ASSERT_NE(o.find_value("new" + std::to_string(i)), nullptr) << i;
      if (!expected.empty()) {
        // The last kept key must still be found after the map grew past it.
        EXPECT_NE(o.find_value(expected.back()), nullptr);
      }
    }
  }
}

// Mutating a nested object through the copy must not reach the original's nested object.
TEST(ObjectMap, CopiesAreDeep) {
  Value original(make_object({{"inner", Value(make_object({{"k", 1}}))}}));
  Value copy = original;
  copy.as_object().find_value("inner")->as_object().set("k", 2);
  EXPECT_EQ(*original.as_object().find_value("inner")->as_object().find_value("k"), Value(1));
}

TEST(OptionsDefaults, FreshOptions) {
  Options o;
  EXPECT_EQ(o.base_path_or_default(), ".");
  EXPECT_EQ(o.packages_dir_or_default(), "./kirv_packages");
  EXPECT_EQ(o.lang_or_default(), "en");
  EXPECT_EQ(o.region_or_default(), "US");
  EXPECT_EQ(o.max_include_depth_or_default(), 16u);
  EXPECT_FALSE(o.env);
  // The state a resolution hands down starts empty for the host's options.
  const engine::ResolveOptions top(o);
  EXPECT_EQ(top.include_depth, 0u);
  EXPECT_FALSE(top.wasm_runtime || top.budget);
}

// Metadata is copied when a document is resolved or compiled: a copy of a
// key's constraints must be its own, and an absent one stays absent.
TEST(Meta, CopiesOwnTheirConstraints) {
  Meta meta;
  EXPECT_FALSE(meta.constraints);
  Meta empty_copy = meta;
  EXPECT_FALSE(empty_copy.constraints.has_value());

  meta.constraints = Constraints{};
  meta.constraints->pattern = "^a";
  Meta copy = meta;
  // The copy's constraints are changed on purpose; the original must keep pattern "^a" and
  // required false.
  copy.constraints->pattern = "^b";
  copy.constraints->required = true;
  EXPECT_EQ(meta.constraints->pattern, "^a");
  EXPECT_FALSE(meta.constraints->required);

  // Assigning from a copy with no constraints clears them, and assigning back restores a fresh
  // copy of meta's.
  copy = empty_copy;
  EXPECT_FALSE(copy.constraints);
  copy = meta;
  ASSERT_TRUE(copy.constraints);
  EXPECT_EQ(copy.constraints->pattern, "^a");
  // emplace() replaces the copy's constraints with a default-constructed value, whose pattern is
  // empty, and leaves meta's intact.
  EXPECT_EQ(copy.constraints.emplace().pattern, std::nullopt);
  EXPECT_EQ(meta.constraints->pattern, "^a");
}

TEST(DecodeHex, Cases) {
  // When ok is true, out holds the expected decoded bytes; otherwise it holds the expected error
  // message.
  struct {
    std::string_view in;
    bool ok;
    std::string_view out;
  } cases[] = {{"0A0b", true, "\x0a\x0b"},
               {"  0a \n", true, "\x0a"},
               {"", true, ""},
               {"abc", false, "hex string must have even length"},
               {"zz", false, "invalid hex digit"},
               {"0g", false, "invalid hex digit"}};
  // The cases cover mixed-case digits, surrounding whitespace being ignored, empty input decoding
  // to empty output, and two error kinds.
  for (const auto& c : cases) {
    auto r = decode_hex(c.in);
    ASSERT_EQ(r.has_value(), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(r.value(), c.out);
    } else {
      EXPECT_EQ(r.error().message, c.out);
    }
  }
}

}  // namespace
}  // namespace kirv
