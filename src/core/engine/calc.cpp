// The arithmetic of the calc marker: a tokenizer and a recursive-descent
// evaluator over binary64, and the whole-word substitution that puts numbers
// in place of key names before evaluation.
#include "engine/calc.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/bounded_text.hpp"
#include "util/ascii.hpp"
#include "util/numbers.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

constexpr std::string_view CALC_PREFIX = "KIRV :calc — ";

Failure calc_error(std::string_view detail) {
  std::string message(CALC_PREFIX);
  message += detail;
  return Failure{std::move(message)};
}

struct Token {
  enum class Kind : std::uint8_t { Number, Op, LParen, RParen };
  Kind kind;
  double number = 0;
  char op = 0;
};

// Messages quote a whole character, not the first byte of one.
std::size_t char_length(std::string_view text, std::size_t pos) {
  std::size_t end = pos + 1;
  while (end < text.size() && end - pos < 4 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end - pos;
}

Result<std::vector<Token>> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // A minus after an operand subtracts; anywhere else it signs a literal.
    const bool after_operand =
        !tokens.empty() && (tokens.back().kind == Token::Kind::Number || tokens.back().kind == Token::Kind::RParen);
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '(' || c == ')') {
      tokens.push_back(Token{c == '(' ? Token::Kind::LParen : Token::Kind::RParen});
      ++i;
    } else if (c == '+' || c == '*' || c == '/' || c == '%' || (c == '-' && after_operand)) {
      tokens.push_back(Token{Token::Kind::Op, 0, c});
      ++i;
    } else if (ascii::is_digit(c) || c == '-' || (c == '.' && i + 1 < text.size() && ascii::is_digit(text[i + 1]))) {
      const std::size_t start = i;
      if (c == '-') ++i;
      while (i < text.size() && (ascii::is_digit(text[i]) || text[i] == '.')) ++i;
      const std::string_view literal = text.substr(start, i - start);
      std::optional<double> number = numbers::parse_f64(literal);
      if (!number) return calc_error("invalid number: '" + std::string(literal) + "'");
      tokens.push_back(Token{Token::Kind::Number, *number});
    } else {
      return calc_error("unexpected character: '" + std::string(text.substr(i, char_length(text, i))) +
                        "' in expression");
    }
  }
  return tokens;
}

class ExprParser {
 public:
  explicit ExprParser(const std::vector<Token>& tokens) : tokens_(tokens) {}

  std::size_t position() const { return pos_; }

  // depth counts the parentheses around the current position.
  Result<double> expr(std::size_t depth) {
    Result<double> left = term(depth);
    if (!left) return left;
    double value = left.value();
    for (char op = next_op(); op == '+' || op == '-'; op = next_op()) {
      ++pos_;
      Result<double> right = term(depth);
      if (!right) return right;
      value = op == '+' ? value + right.value() : value - right.value();
    }
    return value;
  }

  Result<double> term(std::size_t depth) {
    Result<double> left = factor(depth);
    if (!left) return left;
    double value = left.value();
    for (char op = next_op(); op == '*' || op == '/' || op == '%'; op = next_op()) {
      ++pos_;
      Result<double> right = factor(depth);
      if (!right) return right;
      const double divisor = right.value();
      if (op == '*') {
        value *= divisor;
      } else if (divisor == 0) {
        return calc_error("division by zero");
      } else {
        value = op == '/' ? value / divisor : std::fmod(value, divisor);
      }
    }
    return value;
  }

  Result<double> factor(std::size_t depth) {
    if (pos_ >= tokens_.size()) return calc_error("unexpected end of expression");
    const Token& token = tokens_[pos_];
    switch (token.kind) {
      case Token::Kind::Number:
        ++pos_;
        return token.number;
      case Token::Kind::LParen: {
        if (depth >= MAX_CALC_NESTING) return calc_error("expression nests too deeply");
        ++pos_;
        Result<double> inner = expr(depth + 1);
        if (!inner) return inner;
        if (pos_ >= tokens_.size() || tokens_[pos_].kind != Token::Kind::RParen) {
          return calc_error("missing closing parenthesis");
        }
        ++pos_;
        return inner;
      }
      case Token::Kind::Op:
        return calc_error(std::string("unexpected token: Op('") + token.op + "')");
      case Token::Kind::RParen:
        break;
    }
    return calc_error("unexpected token: RParen");
  }

 private:
  char next_op() const {
    return pos_ < tokens_.size() && tokens_[pos_].kind == Token::Kind::Op ? tokens_[pos_].op : '\0';
  }

  const std::vector<Token>& tokens_;
  std::size_t pos_ = 0;
};

// Bytes outside ASCII never count as word characters, so checking the single
// bytes beside the occurrence is exact for UTF-8.
bool is_whole_word(std::string_view text, std::size_t at, std::size_t length) {
  const std::size_t end = at + length;
  return (at == 0 || !ascii::is_word(text[at - 1])) && (end == text.size() || !ascii::is_word(text[end]));
}

}  // namespace

Result<double> safe_calc(std::string_view text) {
  // Trimming leaves no text that tokenizes to nothing, so an expression
  // without tokens is exactly the empty one.
  const std::string_view trimmed = unicode::trim(text);
  if (trimmed.empty()) return 0.0;
  Result<std::vector<Token>> tokens = tokenize(trimmed);
  if (!tokens) return tokens.error();
  ExprParser parser(tokens.value());
  Result<double> result = parser.expr(0);
  if (result && parser.position() < tokens.value().size()) {
    return calc_error("unexpected token at position " + std::to_string(parser.position()));
  }
  return result;
}

std::string replace_word(std::string_view text, std::string_view word, std::string_view replacement) {
  engine::BoundedText out(MAX_REPLACE_WORD_BYTES, text.size());
  std::size_t copied = 0;  // text before this offset is in out
  std::size_t search = 0;
  // An empty word occurs nowhere; searching for it would never advance.
  while (!word.empty()) {
    const std::size_t at = text.find(word, search);
    if (at == std::string_view::npos) break;
    if (!is_whole_word(text, at, word.size())) {
      search = at + 1;
      continue;
    }
    if (!out.append(text.substr(copied, at - copied)) || !out.append(replacement)) return std::move(out).take();
    copied = search = at + word.size();
  }
  out.append(text.substr(copied));
  return std::move(out).take();
}

}  // namespace kirv
