// Engine behaviour that Python cannot reach: options other than env and
// base_path, and trees deeper than the parser builds.
#include <gtest/gtest.h>

#include "engine/chain.hpp"
#include "kirv/engine.hpp"
#include "kirv/parser.hpp"

namespace kirv {
namespace {

// Holds a language tag, a count, and the plural category expected for that pair.
struct PluralCase {
  const char* language;
  std::int64_t n;
  const char* category;
};

class PluralCategory : public testing::TestWithParam<PluralCase> {};

TEST_P(PluralCategory, FollowsTheLanguagesRule) {
  EXPECT_EQ(engine::plural_category(GetParam().language, GetParam().n), GetParam().category);
}

// Russian goes by the last digits, so 21 is one while 11 and 12 are many. Arabic has zero, two,
// few and many forms, and French puts 0 in one. Tags such as "eng" and "é" still yield a category,
// and INT64_MIN is handled without failing.
INSTANTIATE_TEST_SUITE_P(
    Languages, PluralCategory,
    testing::Values(PluralCase{"ru", 21, "one"}, PluralCase{"ru", 11, "many"}, PluralCase{"ru", 12, "many"},
                    PluralCase{"ru", 3, "few"}, PluralCase{"uk", -22, "few"}, PluralCase{"pl", 5, "many"},
                    PluralCase{"cs", 4, "few"}, PluralCase{"sk", 5, "other"}, PluralCase{"ar", 0, "zero"},
                    PluralCase{"ar", 2, "two"}, PluralCase{"ar", 103, "few"}, PluralCase{"ar", 111, "many"},
                    PluralCase{"ar", 100, "other"}, PluralCase{"fr", 0, "one"}, PluralCase{"pt", 2, "other"},
                    PluralCase{"ja", 1, "other"}, PluralCase{"de", 1, "one"}, PluralCase{"eng", 1, "one"},
                    PluralCase{"eng", 0, "other"}, PluralCase{"é", 0, "other"}, PluralCase{"ru", INT64_MIN, "many"}));

// Parses text as a document, runs resolve with options, and returns the resulting root.
Value resolved(std::string_view text, const Options& options) {
  ParseResult document = parse_with(text, ParseMode::Document);
  resolve(document, options);
  return document.root;
}

TEST(Resolve, LanguageAndRegionComeFromTheOptions) {
  Options options;
  options.lang = "ru";
  options.region = "EU";
  // msg picks the plural form for n = 21 in options.lang and fills in {count}. price picks the
  // entry for options.region, with the spaces around its value removed.
  Value root = resolved(
      "!active\nn 21\nmsg:i18n:n\n  ru\n    one {count} файл\n    many {count} файлов\n  en\n    one file\n"
      "price:geo\n  - US 10\n  - EU  12 \n",
      options);
  EXPECT_EQ(*root.as_object().find_value("msg"), Value("21 файл"));
  EXPECT_EQ(*root.as_object().find_value("price"), Value("12"));
}

TEST(Resolve, LeavesStaticDocumentsAndRestoresMetadata) {
  // Without !active, resolve leaves the root untouched even though v carries :env.
  ParseResult document = parse_with("v:env V\n", ParseMode::Document);
  Value before = document.root;
  resolve(document, Options{});
  EXPECT_EQ(document.root, before);

  // After resolving an active document, includes and metadata are still present while the !use
  // entry is no longer in uses.
  document = parse_with("!active\n!include a.kirv\n!use @x/y\nv:env V\n", ParseMode::Document);
  resolve(document, Options{});
  EXPECT_EQ(document.includes.size(), 1u);
  EXPECT_EQ(document.metadata.size(), 1u);
  EXPECT_TRUE(document.uses.empty());
}

// A chain of single-key objects `levels` deep below the root.
Value nested(std::size_t levels) {
  Value leaf(Object{});
  leaf.as_object().set("leaf", Value(1));
  for (std::size_t i = 0; i < levels; ++i) {
    Object parent;
    parent.set("k", std::move(leaf));
    leaf = Value(std::move(parent));
  }
  return leaf;
}

// Follows key "k" down the given number of levels, and assumes every level has it.
const Value& descend(const Value& root, std::size_t levels) {
  const Value* node = &root;
  for (std::size_t i = 0; i < levels; ++i) node = node->as_object().find_value("k");
  return *node;
}

TEST(Resolve, NestingBeyondTheWalkLimitBecomesAnErrorText) {
  // At MAX_RESOLVE_DEPTH - 1 levels the leaf still resolves to 1. At MAX_RESOLVE_DEPTH the leaf
  // becomes the NESTING_ERROR text instead of resolve failing.
  for (std::size_t levels : {MAX_RESOLVE_DEPTH - 1, MAX_RESOLVE_DEPTH}) {
    ParseResult document;
    document.active = true;
    document.root = nested(levels);
    resolve(document, Options{});
    const Value& deepest = descend(document.root, levels);
    Value expected = levels < MAX_RESOLVE_DEPTH ? Value(1) : Value(NESTING_ERROR);
    EXPECT_EQ(*deepest.as_object().find_value("leaf"), expected) << levels;
  }
}

// load_active's base directory when none is given.
TEST(DocumentDirectory, IsThePathWithoutItsLastComponent) {
  // The directory is everything before the last '/', and a trailing '/' is ignored first. "/" and
  // "" give no directory, "/app.kirv" gives "/", and a bare name gives the empty string. Inner
  // doubled slashes are kept as written, so "a//b" gives "a/".
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"conf/app.kirv", "conf"}, {"/etc/app.kirv", "/etc"}, {"/app.kirv", "/"}, {"app.kirv", ""}, {"a/b/", "a"},
      {"/", std::nullopt},       {"", std::nullopt},        {"//x", "/"},       {"a//b", "a/"},
  };
  for (const auto& [path, directory] : cases) EXPECT_EQ(document_directory(path), directory) << path;
}

}  // namespace
}  // namespace kirv
