// The JSON reader's structure over any sink that builds what it reads:
// values, arrays and objects read with an explicit stack (the nesting bound
// never becomes C stack depth), and the failure message with its line and
// column. The value tree and the tape are two sinks, so they accept and
// refuse the same texts with the same messages.
//
// A Sink answers:
//   depth()                 the arrays and objects open
//   null(), boolean(b), number(n)   a scalar, complete
//   string(cursor)          a string, the cursor past its opening quotation mark
//   key(cursor)             the next key of the innermost object, likewise
//   empty(array)            an empty array or object, complete
//   open(array)             an array or object whose members follow
//   add()                   the complete value is the innermost one's next
//                           member; whether that one is an array
//   close()                 the innermost one ends and is the complete value
//   append_path(path)       the key path of the value being read
// string, key and close return false to stop the reading: string and key
// when the literal fails (the cursor tells why), any of them when the sink
// declines the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/cursor.hpp"
#include "kirv/json.hpp"
#include "kirv/loss.hpp"
#include "util/ascii.hpp"

namespace kirv::json {

// Integer literals past 64 bits are named in a loss by this many bytes.
inline constexpr std::size_t LITERAL_PREVIEW_BYTES = 40;

template <class Sink>
class Grammar {
 public:
  Grammar(std::string_view text, Sink& sink, LossReport* losses) : sink_(sink), losses_(losses) { cursor_.text = text; }

  // Reads the whole text into the sink; false when it fails, with message()
  // telling why and where (or when the sink stopped it).
  bool run() {
    while (true) {
      bool complete = false;
      if (!read_value_start(complete)) return false;
      if (!complete) continue;  // an array or object opened and wants a member
      // Hand the value to its container, closing each container that ends
      // right after it, until one wants another member.
      while (true) {
        if (sink_.depth() == 0) return finish();
        bool closed = false;
        if (!add_member(closed)) return false;
        if (!closed) break;
        if (!sink_.close()) return false;
      }
    }
  }

  // Lines count line feeds before the failure point; the column is the
  // number of bytes between the line's start and that point.
  std::string message() const {
    const std::string_view before = cursor_.text.substr(0, cursor_.failure_offset);
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    std::string text(cursor_.failure_reason);
    text += " at line ";
    text += std::to_string(line);
    text += " column ";
    text += std::to_string(before.size() - line_start);
    return text;
  }

 private:
  // Reads a scalar (complete), or opens a container and moves past to its
  // first member; an empty container is complete at once.
  bool read_value_start(bool& complete) {
    const int next = cursor_.skip_whitespace();
    switch (next) {
      case -1:
        return cursor_.fail_at_next(EOF_IN_VALUE);
      case '[':
      case '{':
        return open(next == '[', complete);
      case '"':
        ++cursor_.index;
        complete = true;
        return sink_.string(cursor_);
      case 'n':
        complete = true;
        sink_.null();
        return scan_ident("null");
      case 't':
        complete = true;
        sink_.boolean(true);
        return scan_ident("true");
      case 'f':
        complete = true;
        sink_.boolean(false);
        return scan_ident("false");
      default:
        if (next == '-' || ascii::is_digit(next)) {
          complete = true;
          const std::size_t start = cursor_.index;
          Number number;
          if (!scan_number(cursor_, number)) return false;
          if (losses_ != nullptr && !number.integer && number.integer_literal) note_integer_literal(start);
          sink_.number(number);
          return true;
        }
        return cursor_.fail_at_next(EXPECTED_VALUE);
    }
  }

  bool open(bool array, bool& complete) {
    if (sink_.depth() >= MAX_JSON_READ_NESTING) return cursor_.fail_at_next(RECURSION_LIMIT_EXCEEDED);
    ++cursor_.index;
    const int next = cursor_.skip_whitespace();
    if (next == -1) return cursor_.fail_at_next(array ? EOF_IN_LIST : EOF_IN_OBJECT);
    if (next == (array ? ']' : '}')) {
      ++cursor_.index;
      sink_.empty(array);
      complete = true;
      return true;
    }
    if (!array && next != '"') return cursor_.fail_at_next(KEY_MUST_BE_STRING);
    sink_.open(array);
    return array || read_key();
  }

  // Adds the complete value to the innermost container, then reads up to
  // its next member (closed stays false) or past its end (closed becomes
  // true).
  bool add_member(bool& closed) {
    if (sink_.add()) return after_member(']', EOF_IN_LIST, EXPECTED_LIST_COMMA_OR_END, closed);
    if (!after_member('}', EOF_IN_OBJECT, EXPECTED_OBJECT_COMMA_OR_END, closed)) return false;
    return closed || read_key();
  }

  bool after_member(char close, std::string_view eof_reason, std::string_view separator_reason, bool& closed) {
    int next = cursor_.skip_whitespace();
    if (next == -1) return cursor_.fail_at_next(eof_reason);
    if (next == close) {
      ++cursor_.index;
      closed = true;
      return true;
    }
    if (next != ',') return cursor_.fail_at_next(separator_reason);
    ++cursor_.index;
    next = cursor_.skip_whitespace();
    if (next == close) return cursor_.fail_at_next(TRAILING_COMMA);
    if (next == -1) return cursor_.fail_at_next(EOF_IN_VALUE);
    if (close == '}' && next != '"') return cursor_.fail_at_next(KEY_MUST_BE_STRING);
    return true;
  }

  // At the opening quotation mark of a key: the key, then the colon.
  bool read_key() {
    ++cursor_.index;
    if (!sink_.key(cursor_)) return false;
    const int next = cursor_.skip_whitespace();
    if (next == ':') {
      ++cursor_.index;
      return true;
    }
    return cursor_.fail_at_next(next == -1 ? EOF_IN_OBJECT : EXPECTED_COLON);
  }

  // The literal's first letter has been seen, not consumed; each following
  // byte is consumed before it is compared.
  bool scan_ident(std::string_view literal) {
    ++cursor_.index;
    for (char expected : literal.substr(1)) {
      if (cursor_.at_end()) return cursor_.fail(EOF_IN_VALUE);
      if (cursor_.text[cursor_.index++] != expected) return cursor_.fail(EXPECTED_IDENT);
    }
    return true;
  }

  // An integer literal read as a float: it did not fit 64 bits.
  [[gnu::cold]] void note_integer_literal(std::size_t start) {
    std::string_view literal = cursor_.text.substr(start, cursor_.index - start);
    if (!losses_->wants_details()) {
      losses_->count_another();
      return;
    }
    std::string path;
    sink_.append_path(path);
    std::string reason = "integer '";
    reason += literal.substr(0, LITERAL_PREVIEW_BYTES);
    if (literal.size() > LITERAL_PREVIEW_BYTES) reason += "...";
    reason += "' past 64 bits becomes a float";
    losses_->note(Loss{std::move(path), 0, std::move(reason)});
  }

  bool finish() { return cursor_.skip_whitespace() == -1 || cursor_.fail_at_next(TRAILING_CHARACTERS); }

  Cursor cursor_;
  Sink& sink_;
  LossReport* losses_;
};

}  // namespace kirv::json
