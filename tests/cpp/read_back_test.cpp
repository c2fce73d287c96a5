// The writers' quick checks against the exact rules they stand in for: a
// quick answer must be the exact one, whatever the bytes and wherever they
// fall in the eight-byte words the quick checks read.
#include "writers/read_back.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "kirv/parser.hpp"

namespace kirv {
namespace {

// Bytes some rule is about, plain bytes, and the two bytes of a no-break space.
constexpr std::string_view ALPHABET = " \t\n\r#/(:[]!-_|+.\"'tfnrueal0123456789xyzpc\xC2\xA0\x01\x7F";
constexpr int DRAWS = 200000;
constexpr std::size_t MAX_LENGTH = 40;

// Texts that mostly look plain, with a rule's byte here and there, at every
// length around the word sizes.
class Texts {
 public:
  std::string next() {
    std::string text(length_(rng_), 'a');
    for (char& c : text) {
      if (odd_(rng_) == 0) c = ALPHABET[byte_(rng_)];
    }
    return text;
  }

 private:
  std::mt19937 rng_{15};
  std::uniform_int_distribution<std::size_t> length_{0, MAX_LENGTH};
  std::uniform_int_distribution<std::size_t> byte_{0, ALPHABET.size() - 1};
  std::uniform_int_distribution<int> odd_{0, 5};
};

TEST(ReadBack, QuickKeyCheckIsTheExactOne) {
  Texts texts;
  for (int i = 0; i < DRAWS; ++i) {
    const std::string key = texts.next();
    for (bool value_follows : {false, true}) {
      for (KeyPlace place : {KeyPlace::Line, KeyPlace::ItemHead}) {
        ASSERT_EQ(quick_key_loss(key, value_follows, place), key_loss(key, value_follows, place)) << key;
      }
    }
  }
}

TEST(ReadBack, QuickTextAcceptsOnlyTextsThatReadBackEverywhere) {
  Texts texts;
  int accepted = 0;
  for (int i = 0; i < DRAWS; ++i) {
    const std::string text = texts.next();
    if (!quick_text_reads_back(text)) continue;
    ++accepted;
    ASSERT_EQ(text.find('\n'), std::string::npos) << text;
    for (TextPlace place : {TextPlace::KeyLine, TextPlace::ItemHead, TextPlace::Element}) {
      ASSERT_EQ(bare_text_loss(text, place), Lost::None) << text;
    }
  }
  // The draws must exercise the acceptance, not only the refusals.
  EXPECT_GT(accepted, DRAWS / 10);
}

// Comment markers are looked for a word at a time in texts of every length,
// short, past the library search's threshold and around both, with the
// pieces of markers and near-markers anywhere.
TEST(ReadBack, CommentMarkersAreFoundAtEveryLength) {
  constexpr std::string_view PIECES[] = {"a",  "bc",  "def", "gh ", "ij",  "kl", "mn",      "op", "qr",
                                         "st", "uv",  "wx",  "yz",  "0",   "12", " ",       "#",  "/",
                                         " #", " //", " /",  "//",  "x/y", "\t", "\xC2\xA0"};
  constexpr std::size_t MAX_PIECES = 100;
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> count(1, MAX_PIECES);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(PIECES) - 1);
  int markers = 0;
  for (int i = 0; i < DRAWS / 4; ++i) {
    // Plain ends leave the comment markers as the only question.
    std::string text = "a";
    for (std::size_t n = count(rng); n > 0; --n) text += PIECES[piece(rng)];
    text += 'a';
    const bool cut = strip_comment(text).size() != text.size();
    markers += cut;
    ASSERT_EQ(bare_text_loss(text, TextPlace::KeyLine), cut ? Lost::CommentMarker : Lost::None) << text;
  }
  // Both answers must come up often.
  EXPECT_GT(markers, DRAWS / 80);
  EXPECT_LT(markers, DRAWS / 4 - DRAWS / 80);
}

// Each rule's byte at each position of keys and texts around the word
// sizes: the quick checks see every byte, the last word's overlap included.
TEST(ReadBack, EveryPositionIsSeen) {
  for (std::size_t length = 1; length <= MAX_LENGTH; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (char c : {' ', '\t', '(', ':', '[', '\xC2', '\xA0'}) {
        std::string key(length, 'k');
        key[at] = c;
        const Lost exact = key_loss(key, true, KeyPlace::Line);
        EXPECT_EQ(quick_key_loss(key, true, KeyPlace::Line), exact) << key;
        // A lone byte of a character past ASCII keeps the key whole.
        if (c != '\xC2' && c != '\xA0') {
          EXPECT_NE(exact, Lost::None) << key;
        }
      }
      std::string plain(length, 'x');
      ASSERT_EQ(quick_key_loss(plain, true, KeyPlace::Line), Lost::None);
      // Texts the quick check may accept: short, plain at both ends.
      if (length < 3 || length > 30 || at == 0 || at + 1 >= length) continue;
      ASSERT_TRUE(quick_text_reads_back(plain)) << plain;
      for (char c : {'#', '/', '\n'}) {
        std::string text = plain;
        text[at] = c;
        text[at - 1] = ' ';
        EXPECT_FALSE(quick_text_reads_back(text)) << text;
      }
    }
  }
}

}  // namespace
}  // namespace kirv
