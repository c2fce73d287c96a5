// The parser's word-at-a-time scanners against byte-at-a-time readings of
// the same rules, over every short text of the bytes that matter and at
// every position relative to an eight-byte word.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kirv/parser.hpp"
#include "parser/indentation.hpp"
#include "parser/plain_line.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

// Every text of up to max_length bytes drawn from alphabet.
std::vector<std::string> all_texts(std::string_view alphabet, std::size_t max_length) {
  std::vector<std::string> texts{""};
  for (std::size_t begin = 0, length = 0; length < max_length; ++length) {
    const std::size_t end = texts.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (char c : alphabet) texts.push_back(texts[i] + c);
    }
    begin = end;
  }
  return texts;
}

// The comment rule read literally: cut at the first " //", then at the first
// " #" in what is left, then trim.
std::string_view strip_comment_by_rule(std::string_view text) {
  text = text.substr(0, text.find(" //"));
  text = text.substr(0, text.find(" #"));
  return unicode::trim_end(text);
}

TEST(ParserScan, StripCommentFollowsTheRuleAtEveryOffset) {
  // Each short text at every offset within a word, alone, followed by
  // enough bytes that the scanner reads it a whole word at a time, and
  // within a value long enough for the search of long values.
  for (const std::string& core : all_texts(" /#a\t", 6)) {
    for (std::size_t offset = 0; offset < 8; ++offset) {
      for (std::string_view after : {"", "zzzzzzzzz", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"}) {
        const std::string text = std::string("abcdefg").substr(0, offset) + core + std::string(after);
        ASSERT_EQ(strip_comment(text), strip_comment_by_rule(text)) << '"' << text << '"';
      }
    }
  }
}

// Untyped number reading by the rule: an optional '-', a digit, then digits
// and at most one '.' that is not last; a decimal by the general reader, an
// integer when it fits 64 bits; anything else stays text.
Scalar cast_number_by_rule(std::string_view text) {
  const std::size_t start = text.starts_with('-') ? 1 : 0;
  const std::string_view body = text.substr(start);
  const std::size_t dot = body.find('.');
  const bool shaped =
      !body.empty() && body[0] >= '0' && body[0] <= '9' &&
      body.find_first_not_of("0123456789.") == std::string_view::npos &&
      (dot == std::string_view::npos || (body.find('.', dot + 1) == std::string_view::npos && dot + 1 < body.size()));
  if (!shaped) return text;
  const char* end = text.data() + text.size();
  if (dot != std::string_view::npos) {
    double d = 0;
    std::from_chars(text.data(), end, d);
    return d;
  }
  std::int64_t i = 0;
  if (std::from_chars(text.data(), end, i).ec == std::errc()) return i;
  return text;
}

TEST(ParserScan, NumbersFollowTheRule) {
  std::vector<std::string> texts = all_texts("-.019", 6);
  for (std::string digits : {"9223372036854775807", "9223372036854775808", "18446744073709551616",
                             "0000000000000000000001", "1234567890123456789", "12345678901234567890"}) {
    texts.push_back(digits);
    texts.push_back("-" + digits);
    texts.push_back(digits + ".5");
    texts.push_back("0." + digits);
    texts.push_back(digits.substr(0, 9) + "." + digits.substr(9));
    texts.push_back(digits + "x");
  }
  for (std::string_view exact : {"9007199254740992.5", "9007199254740993.0", "0.1000000000000000055511151231257827"}) {
    texts.emplace_back(exact);
  }
  for (const std::string& text : texts) {
    ASSERT_EQ(cast_scalar(text), cast_number_by_rule(text)) << '"' << text << '"';
  }
}

TEST(ParserScan, PlainLinesReadAsTheLineSplitterReadsThem) {
  // Every short line of the bytes that shape a key line, alone and after
  // keys that put its bytes across a word, with a value long enough to be
  // read a word at a time.
  std::vector<std::string> lines;
  for (const std::string& core : all_texts("a_. \t#/:(|-\"[", 4)) {
    for (std::string_view key : {"", "k ", "a.b-c_9 "}) {
      for (std::string_view after : {"", "zzzzzzzzz"}) lines.push_back(std::string(key) + core + std::string(after));
    }
  }
  for (const std::string& line : lines) {
    const std::optional<PlainLine> plain = read_plain_line(line);
    if (!plain) continue;  // the line splitter reads it
    const std::optional<ParsedLine> parsed = parse_line(line);
    ASSERT_TRUE(parsed.has_value()) << '"' << line << '"';
    EXPECT_EQ(plain->key, parsed->key) << '"' << line << '"';
    EXPECT_EQ(plain->value, parsed->value) << '"' << line << '"';
    EXPECT_FALSE(parsed->type_hint || parsed->constraint_block || !parsed->markers.empty() || !parsed->args.empty())
        << '"' << line << '"';
    EXPECT_TRUE(!plain->value.empty() && plain->value != "|" && plain->value != "|+") << '"' << line << '"';
  }
}

TEST(ParserScan, PlainLinesAreTheCommonOnes) {
  for (std::string_view line : {"port 8080", "name Victor Haddad", "url https://a.example/b // note", "a.b-c_D 'q'",
                                "k #x", "k v ", "k v\xC2\xA0", "ratio 0.5"}) {
    EXPECT_TRUE(read_plain_line(line).has_value()) << line;
  }
  for (std::string_view line : {"- x", "k |", "k |+", "k  v", "k\tv", "k:env v", "k(int) 1", "k[min:1] 2", "\xC3\xA9 v",
                                "k \xC3\xA9", "k", "k ", "-k v", "k\xC2\xA0v"}) {
    EXPECT_FALSE(read_plain_line(line).has_value()) << line;
  }
}

TEST(ParserScan, IndentationIsTheLeadingWhiteSpace) {
  // Spaces then every kind of byte that may stop them or carry on: a tab,
  // two- and three-byte white space (U+00A0, U+0085, U+3000), a lone
  // continuation byte, a letter.
  const std::vector<std::string> tails{
      "", "x", "\tx", "\xC2\xA0x", "\xC2\x85 y", "\xE3\x80\x80z", "\x85x", " \t \xC2\xA0", "- a", "\r"};
  for (std::size_t spaces = 0; spaces <= 24; ++spaces) {
    for (const std::string& tail : tails) {
      const std::string line = std::string(spaces, ' ') + tail;
      ASSERT_EQ(indentation(line), unicode::leading_whitespace(line)) << spaces << " spaces then " << tail;
    }
  }
}

}  // namespace
}  // namespace kirv
