/*
 * Checks the per-key constraint checker, the tree-wide constraint and type checkers, recognition
 * of stored error texts and the pattern cache's compile budget. A broken rule replaces the stored
 * value with one error text starting "CONSTRAINT_ERR:" or "TYPE_ERR:". Rules that pass leave the
 * value as it was. The parameterised cases each run one block against key "k" in a small object
 * and compare what is stored afterwards. The tree walkers apply rules by key name wherever that
 * name appears in objects they visit, and they skip values that already hold an error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kirv/engine.hpp"
#include "kirv/parser.hpp"
#include "test_values.hpp"

namespace kirv {
namespace {

using test_support::make_object;

// One case runs a bracket block against key "k". The name becomes the test-name suffix, so it must
// be unique within its suite and use only identifier characters.
struct ConstraintCase {
  std::string_view name;
  std::string_view block;         // the text between the brackets
  std::optional<Value> value;     // absent: the key is missing
  std::optional<Value> expected;  // absent: the key stays missing
};

// gtest prints parameters on failure; printing only the name keeps output to one short line
// instead of dumping both Values.
void PrintTo(const ConstraintCase& c, std::ostream* os) { *os << c.name; }

class ValidateConstraintsTest : public ::testing::TestWithParam<ConstraintCase> {};

// Key "other" is always present and must come through unchanged, so validation may touch only the
// key it is given.
TEST_P(ValidateConstraintsTest, ChecksOneKey) {
  const ConstraintCase& c = GetParam();
  Object map = make_object({{"other", Value(1)}});
  if (c.value) map.set("k", *c.value);
  validate_constraints(map, "k", parse_constraints(c.block));
  const Value* stored = map.find_value("k");
  // A missing key is turned into nullopt, so "stayed missing" and "stored value" are compared in
  // one expectation.
  EXPECT_EQ(stored ? std::optional<Value>(*stored) : std::nullopt, c.expected);
  EXPECT_EQ(*map.find_value("other"), Value(1));
}

// Name generator for the suites, taken from the case's name field.
std::string case_name(const ::testing::TestParamInfo<ConstraintCase>& info) { return std::string(info.param.name); }

// A secret fails type:string in the constraint checker, yet the type checker below accepts it as a
// string.
const Value SECRET = Value(Secret{"s3cret"});
const Value NAN_VALUE = Value(std::numeric_limits<double>::quiet_NaN());

// Only absence, empty text and null break "required", and the error text is then stored even where
// the key was missing. Zero, false and an empty list count as present. With no "required", a
// missing key is not added.
INSTANTIATE_TEST_SUITE_P(
    Required, ValidateConstraintsTest,
    ::testing::Values(ConstraintCase{"absent", "required", std::nullopt, Value("CONSTRAINT_ERR: 'k' is required")},
                      ConstraintCase{"absent_not_required", "min:1", std::nullopt, std::nullopt},
                      ConstraintCase{"empty_text", "required", Value(""), Value("CONSTRAINT_ERR: 'k' is required")},
                      ConstraintCase{"null", "required", Value(Null{}), Value("CONSTRAINT_ERR: 'k' is required")},
                      ConstraintCase{"zero", "required", Value(0), Value(0)},
                      ConstraintCase{"false", "required", Value(false), Value(false)},
                      ConstraintCase{"empty_list", "required", Value(Array{}), Value(Array{})}),
    case_name);

// Float accepts an integer but int rejects a float. An unknown type name accepts every value, and
// "array" and "object" count as unknown here even though the field type checker knows them.
INSTANTIATE_TEST_SUITE_P(Types, ValidateConstraintsTest,
                         ::testing::Values(ConstraintCase{"float_accepts_int", "type:float", Value(3), Value(3)},
                                           ConstraintCase{"float_accepts_float", "type:float", Value(3.5), Value(3.5)},
                                           ConstraintCase{"int_rejects_float", "type:int", Value(3.5),
                                                          Value("CONSTRAINT_ERR: 'k' expected type 'int'")},
                                           ConstraintCase{"bool_rejects_text", "type:bool", Value("true"),
                                                          Value("CONSTRAINT_ERR: 'k' expected type 'bool'")},
                                           ConstraintCase{"string_rejects_secret", "type:string", SECRET,
                                                          Value("CONSTRAINT_ERR: 'k' expected type 'string'")},
                                           ConstraintCase{"string_accepts_text", "type:string", Value("x"), Value("x")},
                                           ConstraintCase{"unknown_accepts_all", "type:uuid", Value(Array{}),
                                                          Value(Array{})},
                                           // The whole-tree names are not constraint names.
                                           ConstraintCase{"array_is_unknown_here", "type:array", Value(5), Value(5)},
                                           ConstraintCase{"object_is_unknown_here", "type:object", Value(5), Value(5)}),
                         case_name);

// The value's text form is compared with the '|'-separated entries exactly as written. 3.0 reads
// as "3", so an entry "3.0" misses. Null and secrets count as empty text, so "enum:" with its one
// empty entry admits a secret. " b" keeps its space and does not match "b".
INSTANTIATE_TEST_SUITE_P(Enums, ValidateConstraintsTest,
                         ::testing::Values(ConstraintCase{"unlisted", "enum:red|green", Value("blue"),
                                                          Value("CONSTRAINT_ERR: 'k' must be one of [red|green]")},
                                           ConstraintCase{"listed", "enum:red|green", Value("green"), Value("green")},
                                           ConstraintCase{"int_digits", "enum:1|3", Value(3), Value(3)},
                                           ConstraintCase{"integral_float", "enum:3", Value(3.0), Value(3.0)},
                                           ConstraintCase{"fractional_float", "enum:2.5", Value(2.5), Value(2.5)},
                                           ConstraintCase{"float_with_forced_fraction", "enum:3.0", Value(3.0),
                                                          Value("CONSTRAINT_ERR: 'k' must be one of [3.0]")},
                                           ConstraintCase{"bool", "enum:true|false", Value(true), Value(true)},
                                           ConstraintCase{"null_is_empty_text", "enum:null", Value(Null{}),
                                                          Value("CONSTRAINT_ERR: 'k' must be one of [null]")},
                                           ConstraintCase{"secret_is_empty_text", "enum:", SECRET, SECRET},
                                           ConstraintCase{"entries_untrimmed", "enum:a| b", Value("b"),
                                                          Value("CONSTRAINT_ERR: 'k' must be one of [a| b]")}),
                         case_name);

// Numbers are compared by value and text by its length in bytes, so "héllo" measures 6 because é
// takes two bytes in UTF-8. The message shows the measured number. Booleans and lists are never
// measured, and a bound that does not parse counts as absent.
INSTANTIATE_TEST_SUITE_P(
    Bounds, ValidateConstraintsTest,
    ::testing::Values(
        ConstraintCase{"below_min", "min:1, max:10", Value(0), Value("CONSTRAINT_ERR: 'k' value 0 is below min 1")},
        ConstraintCase{"above_max", "min:1, max:10", Value(11), Value("CONSTRAINT_ERR: 'k' value 11 exceeds max 10")},
        ConstraintCase{"inside", "min:1, max:10", Value(5), Value(5)},
        ConstraintCase{"at_min", "min:1, max:10", Value(1), Value(1)},
        ConstraintCase{"at_max", "min:1, max:10", Value(10.0), Value(10.0)},
        ConstraintCase{"fractions", "min:0.5", Value(0.25), Value("CONSTRAINT_ERR: 'k' value 0.25 is below min 0.5")},
        ConstraintCase{"negative", "max:-2.5", Value(-1), Value("CONSTRAINT_ERR: 'k' value -1 exceeds max -2.5")},
        ConstraintCase{"text_length", "min:3", Value("ab"), Value("CONSTRAINT_ERR: 'k' value 2 is below min 3")},
        ConstraintCase{"text_length_in_bytes", "max:5", Value("héllo"),
                       Value("CONSTRAINT_ERR: 'k' value 6 exceeds max 5")},
        ConstraintCase{"bool_not_measured", "min:5", Value(true), Value(true)},
        ConstraintCase{"list_not_measured", "max:0", Value(Array{Value(1)}), Value(Array{Value(1)})},
        ConstraintCase{"unparsed_bound_absent", "min:abc", Value(-100), Value(-100)}),
    case_name);

// Patterns search anywhere in the text rather than matching it whole, and "." takes a whole UTF-8
// character. A pattern that fails to compile, including one with a backreference, is skipped and
// the value kept. Non-text values are not matched.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ValidateConstraintsTest,
    ::testing::Values(ConstraintCase{"no_match", "pattern:^x+$", Value("xy"),
                                     Value("CONSTRAINT_ERR: 'k' does not match pattern /^x+$/")},
                      ConstraintCase{"match", "pattern:^x+$", Value("xxx"), Value("xxx")},
                      ConstraintCase{"unanchored_search", "pattern:b", Value("abc"), Value("abc")},
                      ConstraintCase{"classes", "pattern:^[a-z]+$", Value("Abc"),
                                     Value("CONSTRAINT_ERR: 'k' does not match pattern /^[a-z]+$/")},
                      ConstraintCase{"utf8_character", "pattern:^.$", Value("é"), Value("é")},
                      ConstraintCase{"unicode_property", "pattern:^\\p{L}+$", Value("héllo"), Value("héllo")},
                      ConstraintCase{"invalid_pattern_skipped", "pattern:(", Value("x"), Value("x")},
                      ConstraintCase{"backreference_skipped", "pattern:(a)\\1", Value("x"), Value("x")},
                      ConstraintCase{"number_not_matched", "pattern:^x$", Value(5), Value(5)}),
    case_name);

// The first broken rule, in the order required, type, enum, bounds, pattern.
INSTANTIATE_TEST_SUITE_P(Order, ValidateConstraintsTest,
                         ::testing::Values(ConstraintCase{"required_before_type", "required, type:int", Value(""),
                                                          Value("CONSTRAINT_ERR: 'k' is required")},
                                           ConstraintCase{"type_before_enum", "enum:x, type:int", Value("y"),
                                                          Value("CONSTRAINT_ERR: 'k' expected type 'int'")},
                                           ConstraintCase{"enum_before_bounds", "min:5, enum:1|2", Value(0),
                                                          Value("CONSTRAINT_ERR: 'k' must be one of [1|2]")},
                                           ConstraintCase{"bounds_before_pattern", "pattern:^z, min:3", Value("ab"),
                                                          Value("CONSTRAINT_ERR: 'k' value 2 is below min 3")},
                                           ConstraintCase{"all_kept",
                                                          "required, type:string, enum:ok|no, max:2, pattern:o",
                                                          Value("ok"), Value("ok")}),
                         case_name);

// Every comparison with NaN is false, so neither bound fires and the value stays a float NaN. The
// kind is asserted first because as_float is read next.
TEST(ValidateConstraintsTest, NanIsNeitherBelowNorAbove) {
  Object map = make_object({{"k", NAN_VALUE}});
  validate_constraints(map, "k", parse_constraints("min:0, max:1"));
  ASSERT_EQ(map.find_value("k")->kind(), Value::Kind::Float);
  EXPECT_TRUE(std::isnan(map.find_value("k")->as_float()));
}

// The limit is inclusive. A pattern of exactly MAX_PATTERN_BYTES is compiled and checked, so "x"
// fails a run of z's. One byte more skips the rule and keeps the value.
TEST(ValidateConstraintsTest, PatternLengthLimit) {
  Constraints at_limit;
  at_limit.pattern = std::string(MAX_PATTERN_BYTES, 'z');
  Constraints over_limit;
  over_limit.pattern = std::string(MAX_PATTERN_BYTES + 1, 'z');
  Object map = make_object({{"a", Value("x")}, {"b", Value("x")}});
  validate_constraints(map, "a", at_limit);
  validate_constraints(map, "b", over_limit);
  EXPECT_EQ(*map.find_value("a"), Value("CONSTRAINT_ERR: 'a' does not match pattern /" + *at_limit.pattern + "/"));
  EXPECT_EQ(*map.find_value("b"), Value("x"));
}

// Objects, objects inside lists and nested objects are visited; lists inside
// lists are not; stored error texts are left alone.
Value constraint_tree() {
  return Value(make_object({
      {"k", Value(0)},
      {"nested", Value(make_object({{"k", Value(20)}, {"deeper", Value(make_object({{"k", Value(5)}}))}}))},
      {"list", Value(Array{Value(make_object({{"k", Value(50)}})), Value(7),
                           Value(Array{Value(make_object({{"k", Value(0)}}))})})},
      {"done", Value("CONSTRAINT_ERR: 'done' is required")},
      {"typed", Value("TYPE_ERR: 'typed' expected int but got string")},
      {"untouched", Value(0)},
  }));
}

// The top k (0) is below min and nested.k (20) is above max, while deeper.k (5) is in range. The
// object inside the list is checked (50), but the one in the inner list is not. "done" and "typed"
// already hold error texts, so their rules are not applied, and "untouched" has no rule.
Value expected_constraint_tree() {
  return Value(make_object({
      {"k", Value("CONSTRAINT_ERR: 'k' value 0 is below min 1")},
      {"nested", Value(make_object({{"k", Value("CONSTRAINT_ERR: 'k' value 20 exceeds max 10")},
                                    {"deeper", Value(make_object({{"k", Value(5)}}))}}))},
      {"list", Value(Array{Value(make_object({{"k", Value("CONSTRAINT_ERR: 'k' value 50 exceeds max 10")}})), Value(7),
                           Value(Array{Value(make_object({{"k", Value(0)}}))})})},
      {"done", Value("CONSTRAINT_ERR: 'done' is required")},
      {"typed", Value("TYPE_ERR: 'typed' expected int but got string")},
      {"untouched", Value(0)},
  }));
}

// The rule for "absent" names a key that never occurs, so the tree-wide checker adds nothing.
// Unlike validate_constraints on a single key, it only checks keys that exist.
TEST(ValidateFieldConstraintsTest, ChecksEveryKeyOfThatName) {
  Value tree = constraint_tree();
  KeyMap<Constraints> constraints;
  constraints.set("k", parse_constraints("min:1, max:10"));
  constraints.set("done", parse_constraints("min:1000"));
  constraints.set("typed", parse_constraints("type:int"));
  constraints.set("absent", parse_constraints("required"));
  validate_field_constraints(tree, constraints);
  EXPECT_EQ(tree, expected_constraint_tree());
}

// A key's own rule runs before its children are visited. When type:int replaces cfg with an error
// text there is no object left, so inner k goes unchecked. When cfg passes, its object is walked
// and k fails min:1.
TEST(ValidateFieldConstraintsTest, DescendsIntoTheValueItLeft) {
  Value tree = Value(make_object({{"cfg", Value(make_object({{"k", Value(0)}}))}}));
  KeyMap<Constraints> constraints;
  constraints.set("cfg", parse_constraints("type:int"));
  constraints.set("k", parse_constraints("min:1"));
  validate_field_constraints(tree, constraints);
  EXPECT_EQ(tree, Value(make_object({{"cfg", Value("CONSTRAINT_ERR: 'cfg' expected type 'int'")}})));

  tree = Value(make_object({{"cfg", Value(make_object({{"k", Value(0)}}))}}));
  constraints.set("cfg", parse_constraints("required"));
  validate_field_constraints(tree, constraints);
  EXPECT_EQ(
      tree,
      Value(make_object({{"cfg", Value(make_object({{"k", Value("CONSTRAINT_ERR: 'k' value 0 is below min 1")}}))}})));
}

// A declared type name, the value under "cfg" and the type name the error should report.
struct TypeCase {
  std::string_view declared;
  Value value;
  std::string_view actual;  // empty: accepted
};

// Prints the declared and reported type names so a failing case can be told apart.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.declared << " " << c.actual; }

class ValidateFieldTypesTest : public ::testing::TestWithParam<TypeCase> {};

// The expected error is built from the case, e.g. declared "int" and value 3.5 give "TYPE_ERR:
// 'cfg' expected int but got float".
TEST_P(ValidateFieldTypesTest, ChecksDeclaredType) {
  const TypeCase& c = GetParam();
  Value tree = Value(make_object({{"cfg", c.value}}));
  KeyMap<std::string> types;
  types.set("cfg", std::string(c.declared));
  validate_field_types(tree, types);
  const Value expected =
      c.actual.empty()
          ? c.value
          : Value("TYPE_ERR: 'cfg' expected " + std::string(c.declared) + " but got " + std::string(c.actual));
  EXPECT_EQ(*tree.as_object().find_value("cfg"), expected);
}

// A float declaration accepts an int, and a string declaration accepts a secret. Null is reported
// as "null". Names are matched case-sensitively, so "Int", like "uuid", is unknown and accepts
// anything.
INSTANTIATE_TEST_SUITE_P(Declared, ValidateFieldTypesTest,
                         ::testing::Values(TypeCase{"object", Value(5), "int"},
                                           TypeCase{"object", Value(make_object({})), ""},
                                           TypeCase{"int", Value(3.5), "float"}, TypeCase{"int", SECRET, "secret"},
                                           TypeCase{"float", Value(3), ""}, TypeCase{"float", Value("3"), "string"},
                                           TypeCase{"bool", Value(Null{}), "null"}, TypeCase{"bool", Value(false), ""},
                                           TypeCase{"array", Value(make_object({})), "object"},
                                           TypeCase{"array", Value(Array{}), ""}, TypeCase{"string", SECRET, ""},
                                           TypeCase{"string", Value(Array{}), "array"},
                                           TypeCase{"string", Value(true), "bool"}, TypeCase{"uuid", Value(1), ""},
                                           TypeCase{"Int", Value("x"), ""}));

// A stored error text keeps its own message instead of reporting its type.
TEST(ValidateFieldTypesTest, LeavesErrorTextsAlone) {
  Value tree = Value(make_object({
      {"k", Value("CONSTRAINT_ERR: 'k' value 3 is below min 5")},
      {"t", Value("TYPE_ERR: 't' expected bool but got int")},
      {"plain", Value("text")},
  }));
  KeyMap<std::string> types;
  types.set("k", "int");
  types.set("t", "int");
  // Only "plain" is ordinary text, so it is the one key reported as a string.
  types.set("plain", "int");
  validate_field_types(tree, types);
  EXPECT_EQ(tree, Value(make_object({
                      {"k", Value("CONSTRAINT_ERR: 'k' value 3 is below min 5")},
                      {"t", Value("TYPE_ERR: 't' expected bool but got int")},
                      {"plain", Value("TYPE_ERR: 'plain' expected int but got string")},
                  })));
}

// The top-level, nested and list-item objects are all checked, and svc.port (80) passes. The
// object inside the inner list is not visited, so its "x" survives.
TEST(ValidateFieldTypesTest, VisitsNestedObjectsAndListItems) {
  Value tree = Value(make_object({
      {"port", Value("80")},
      {"svc", Value(make_object({{"port", Value(80)}, {"more", Value(make_object({{"port", Value(true)}}))}}))},
      {"list", Value(Array{Value(make_object({{"port", Value(1.5)}})),
                           Value(Array{Value(make_object({{"port", Value("x")}}))})})},
  }));
  KeyMap<std::string> types;
  types.set("port", "int");
  validate_field_types(tree, types);
  EXPECT_EQ(
      tree,
      Value(make_object({
          {"port", Value("TYPE_ERR: 'port' expected int but got string")},
          {"svc",
           Value(make_object(
               {{"port", Value(80)},
                {"more", Value(make_object({{"port", Value("TYPE_ERR: 'port' expected int but got bool")}}))}}))},
          {"list", Value(Array{Value(make_object({{"port", Value("TYPE_ERR: 'port' expected int but got float")}})),
                               Value(Array{Value(make_object({{"port", Value("x")}}))})})},
      })));
}

// A list at the root is walked by neither checker, even though it holds an object with a matching
// key.
TEST(ValidateFieldTypesTest, NonObjectRootIsLeftAlone) {
  Value list = Value(Array{Value(make_object({{"k", Value(1)}}))});
  KeyMap<std::string> types;
  types.set("k", "string");
  validate_field_types(list, types);
  KeyMap<Constraints> constraints;
  constraints.set("k", parse_constraints("min:5"));
  validate_field_constraints(list, constraints);
  EXPECT_EQ(list, Value(Array{Value(make_object({{"k", Value(1)}}))}));
}

// A stored value and whether it should count as a validation error.
struct ErrorTextCase {
  Value value;
  bool expected;
};

void PrintTo(const ErrorTextCase& c, std::ostream* os) { *os << (c.expected ? "error" : "not error"); }

class IsValidationErrorTest : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(IsValidationErrorTest, RecognisesStoredErrors) {
  EXPECT_EQ(is_validation_error(GetParam().value), GetParam().expected);
}

// Only text that begins exactly with "CONSTRAINT_ERR:" or "TYPE_ERR:", colon included, counts. A
// prefix without its colon, a leading space, other prefixes, secrets and non-text do not.
INSTANTIATE_TEST_SUITE_P(
    Texts, IsValidationErrorTest,
    ::testing::Values(ErrorTextCase{Value("CONSTRAINT_ERR: 'k' is required"), true},
                      ErrorTextCase{Value("TYPE_ERR: 'k' expected int but got string"), true},
                      ErrorTextCase{Value("TYPE_ERR:"), true}, ErrorTextCase{Value("CONSTRAINT_ERR"), false},
                      ErrorTextCase{Value(" TYPE_ERR: x"), false}, ErrorTextCase{Value("CALC_ERR: x"), false},
                      ErrorTextCase{Value(Secret{"TYPE_ERR: x"}), false}, ErrorTextCase{Value(1), false}));

// Repeated Unicode classes take RE2 a tenth of a second or more to compile:
// a cache spends its time on a few and checks no new pattern afterwards,
// while the patterns it holds go on being checked.
TEST(PatternCache, CompilesWithinItsTimeAndKeepsWhatItCompiled) {
  // One cache shares its compiled patterns and its compile-time budget across all of its calls.
  PatternCache cache;
  EXPECT_EQ(cache.matches("abc", "^a"), true);
  const std::string costly = "(\\pL|\\pN){200}(\\pL|\\pN){200}";
  int compiled = 0;
  while (compiled < 40 && cache.matches("x", costly + std::to_string(compiled))) ++compiled;
  EXPECT_LT(compiled, 40);
  // "^a" was compiled before the budget ran out, so it still gives a real answer.
  EXPECT_EQ(cache.matches("xyz", "^a"), false);
  // A new pattern after the budget is spent gets no answer.
  EXPECT_EQ(cache.matches("x", "^b"), std::nullopt);
  // Too long to be a rule costs nothing and matches.
  EXPECT_EQ(cache.matches("x", std::string(MAX_PATTERN_BYTES + 1, 'b')), true);

  Constraints c;
  c.pattern = "^b";
  // With the spent cache, the pattern rule reports itself as unchecked. Without a cache, the same
  // rule is compiled and fails normally.
  EXPECT_EQ(broken_constraint(Value("x"), c, '\'', &cache),
            "is not checked against pattern /^b/: compiling patterns took the 500 ms allowed");
  EXPECT_EQ(broken_constraint(Value("x"), c, '\''), "does not match pattern /^b/");
}

}  // namespace
}  // namespace kirv
