// Random marker chains, values and nesting resolved under the sanitizers:
// every document resolves to an object whose JSON reads back.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "kirv/engine.hpp"
#include "kirv/json.hpp"
#include "kirv/parser.hpp"

namespace kirv {
namespace {

// Marker names for the random heads: real-looking names mixed with empty, numeric, printf-style,
// dotted and path-like strings, so the resolver also meets names and arguments that fit no rule.
constexpr std::array<const char*, 36> MARKERS = {
    "env",     "default", "ref",      "alias",  "calc",    "i18n",   "geo",    "map",   "include",
    "import",  "watch",   "fallback", "secret", "unique",  "split",  "join",   "clamp", "round",
    "format",  "replace", "sort",     "sum",    "version", "prompt", "random", "once",  "spam",
    "inherit", "x",       "",         "2",      "%05d",    "*2",     "a.b",    "..",    "/etc/passwd"};
// Values mixed into lines and list items: dotted keys, brace templates, arithmetic, quoted text,
// an empty string, a number past the double range ("1e999") and an integer past the 64-bit range.
constexpr std::array<const char*, 19> WORDS = {"a",
                                               "b",
                                               "a.b",
                                               "1",
                                               "2.5",
                                               "-3",
                                               "x y",
                                               "{a}",
                                               "{a.b:inc}",
                                               "(1+2)*3",
                                               "",
                                               "null",
                                               "true",
                                               "../x",
                                               "1|2|3",
                                               "ü",
                                               "'q'",
                                               "1e999",
                                               "999999999999999999999"};
constexpr std::array<const char*, 7> KEYS = {"a", "b", "c", "_t", "a.b", "n", "list"};
// The empty hint leaves the key bare; the last hint is a full constraint block.
constexpr std::array<const char*, 6> HINTS = {"", "(int)", "(float)", "(bool)", "(string)", "[min:1, max:5, required]"};

// Builds pseudo-random documents from a single 64-bit state, so the same seed always yields the
// same sequence of documents.
class Soup {
 public:
  explicit Soup(std::uint64_t seed) : state_(seed) {}

  // Emits a "!active" header and then 1 to 25 lines. Each head is a key, a hint and 0 to 4
  // ":marker" suffixes. The depth changes from line to line, so nesting opens and closes at
  // random.
  std::string document() {
    std::string text = "!active\n";
    int depth = 0;
    for (std::uint64_t line = 0, lines = 1 + below(25); line < lines; ++line) {
      std::string head = pick(KEYS);
      head += pick(HINTS);
      for (std::uint64_t m = 0, count = below(5); m < count; ++m) (head += ':') += pick(MARKERS);
      std::string indent(2 * static_cast<std::size_t>(depth), ' ');
      // There are four line shapes: key and value, a head that opens a deeper block, a head
      // followed by 0 to 3 list items, or one level out and then key and value.
      switch (below(4)) {
        case 0:
          text += indent + head + ' ' + pick(WORDS) + '\n';
          break;
        case 1:
          text += indent + head + '\n';
          // Adding the comparison result raises the depth only while it is below 6, so indentation
          // never passes 12 spaces.
          depth += depth < 6;
          break;
        case 2:
          text += indent + head + '\n';
          for (std::uint64_t i = 0, items = below(4); i < items; ++i) text += indent + "  - " + pick(WORDS) + '\n';
          break;
        default:
          // Dedenting stops at zero, so a run of case 3 lines at the top level stays unindented.
          depth = depth > 0 ? depth - 1 : 0;
          text += std::string(2 * static_cast<std::size_t>(depth), ' ') + head + ' ' + pick(WORDS) + '\n';
      }
    }
    return text;
  }

 private:
  // Steps the state before reducing it, so no two calls reuse a draw. Every caller passes a
  // nonzero n.
  std::uint64_t below(std::uint64_t n) { return (state_ = xorshift_step(state_)) % n; }
  template <std::size_t N>
  const char* pick(const std::array<const char*, N>& choices) {
    return choices[below(N)];
  }

  std::uint64_t state_;
};

// Puts a file "a" in a per-process temp directory as base_path, so include and import markers find
// a real file, and sets env variable a=1. The fixed seed makes all 1500 documents the same on
// every run, and each failure prints the document that caused it.
TEST(MarkerSoup, EveryDocumentResolvesToAnObjectWhoseJsonReadsBack) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("kirv-soup-" + std::to_string(::getpid()));
  fs::create_directories(base);
  // The file's own lines put ref and include markers on keys that name a.
  std::ofstream(base / "a") << "!active\nb:ref a\nc:include a\n";
  Options options;
  options.base_path = base.string();
  options.env.emplace();
  options.env->set("a", "1");
  Soup soup(0x5EED);
  for (int i = 0; i < 1500; ++i) {
    const std::string text = soup.document();
    ParseResult document = parse_with(text, ParseMode::Document);
    resolve(document, options);
    ASSERT_TRUE(document.root.is_object()) << text;
    EXPECT_TRUE(read_json(to_json(document.root))) << text;
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace kirv
