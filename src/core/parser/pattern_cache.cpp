/*
 * Answers whether a text matches a pattern, compiling each distinct pattern once with RE2 and
 * keeping it in a map for later calls. Only compile work is charged against a per-cache budget of
 * thread CPU time; a pattern already compiled still answers after the budget is spent. Copies keep
 * the budget already spent but start with an empty map, so a copy compiles again on demand.
 */
#include "kirv/pattern_cache.hpp"

#include <re2/re2.h>
#include <time.h>

#include <unordered_map>

namespace kirv {
namespace {

// CPU time rather than wall time: a loaded machine does not shrink what a
// document may compile.
std::chrono::nanoseconds thread_cpu_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

struct PatternCache::Compiled {
  std::unordered_map<std::string, std::unique_ptr<const RE2>> patterns;
};

PatternCache::PatternCache() : compiled_(std::make_unique<Compiled>()) {}
PatternCache::~PatternCache() = default;
PatternCache::PatternCache(PatternCache&&) noexcept = default;
PatternCache& PatternCache::operator=(PatternCache&&) noexcept = default;
PatternCache::PatternCache(const PatternCache& other) : compiled_(std::make_unique<Compiled>()), spent_(other.spent_) {}
PatternCache& PatternCache::operator=(const PatternCache& other) {
  if (this != &other) {
    compiled_ = std::make_unique<Compiled>();
    spent_ = other.spent_;
  }
  return *this;
}

std::optional<bool> PatternCache::matches(const std::string& text, const std::string& pattern) {
  // Patterns longer than MAX_PATTERN_BYTES, and those RE2 cannot compile, count as matching. A new
  // pattern after the budget is spent gives nothing instead of a verdict.
  if (pattern.size() > MAX_PATTERN_BYTES) return true;
  auto found = compiled_->patterns.find(pattern);
  if (found == compiled_->patterns.end()) {
    if (spent_ >= MAX_PATTERN_COMPILE_TIME) return std::nullopt;
    const std::chrono::nanoseconds start = thread_cpu_time();
    RE2::Options options;
    options.set_log_errors(false);
    found = compiled_->patterns.emplace(pattern, std::make_unique<const RE2>(pattern, options)).first;
    spent_ += thread_cpu_time() - start;
  }
  const RE2& re = *found->second;
  return !re.ok() || RE2::PartialMatch(text, re);
}

}  // namespace kirv
