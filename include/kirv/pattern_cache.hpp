// Compiled [pattern:] constraints and what compiling them has cost. One
// pattern can take a tenth of a second to compile (repeated Unicode classes)
// against microseconds to match, and a document can give every key, or
// every field of a record list, a pattern of its own; so each owner (a
// resolution, a KIRVL document or stream) compiles every distinct pattern
// once and, in all, for at most MAX_PATTERN_COMPILE_TIME of the compiling
// thread's CPU time.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace kirv {

// Patterns longer than this are not checked.
inline constexpr std::size_t MAX_PATTERN_BYTES = 256;
inline constexpr std::chrono::milliseconds MAX_PATTERN_COMPILE_TIME{500};

class PatternCache {
 public:
  PatternCache();
  ~PatternCache();
  PatternCache(PatternCache&&) noexcept;
  PatternCache& operator=(PatternCache&&) noexcept;
  // A copy keeps what was spent; its compiled patterns are compiled anew.
  PatternCache(const PatternCache& other);
  PatternCache& operator=(const PatternCache& other);

  // Whether text matches pattern (unanchored); a pattern too long or that
  // does not compile is no rule and matches everything. Nothing when the
  // pattern is not compiled yet and the compile time is spent.
  std::optional<bool> matches(const std::string& text, const std::string& pattern);

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
  std::chrono::nanoseconds spent_{0};
};

}  // namespace kirv
