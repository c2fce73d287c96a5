// The process-wide table behind the spam marker: recent accesses by bucket.
#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kirv/engine.hpp"

namespace kirv {
namespace {

using Clock = std::chrono::steady_clock;

// Buckets hold the window they were last checked with, so that a sweep can
// tell which ones would start empty at their next check anyway.
struct Bucket {
  std::deque<Clock::time_point> accesses;
  std::uint64_t window_seconds = 1;
};

// Seconds as a double, so that windows of any length compare without
// overflow.
bool older_than(Clock::time_point then, Clock::time_point now, std::uint64_t window_seconds) {
  return std::chrono::duration<double>(now - then).count() > static_cast<double>(window_seconds);
}

// A table never swept would keep one bucket for every value a long-running
// process has ever seen. Once it holds this many buckets, and then twice as
// many as the last sweep kept, buckets whose accesses have all left their
// window are dropped; their next check starts from an empty list just the
// same.
constexpr std::size_t FIRST_SWEEP_BUCKETS = 1024;

class RateTable {
 public:
  bool allow(std::string_view bucket_name, std::uint64_t limit, std::uint64_t window_seconds) {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex_);
    if (buckets_.size() >= next_sweep_) sweep(now);
    Bucket& bucket = buckets_[std::string(bucket_name)];
    bucket.window_seconds = std::max<std::uint64_t>(window_seconds, 1);
    while (!bucket.accesses.empty() && older_than(bucket.accesses.front(), now, bucket.window_seconds)) {
      bucket.accesses.pop_front();
    }
    if (bucket.accesses.size() >= limit) return false;
    bucket.accesses.push_back(now);
    return true;
  }

 private:
  void sweep(Clock::time_point now) {
    std::erase_if(buckets_, [&](const auto& entry) {
      const Bucket& bucket = entry.second;
      return bucket.accesses.empty() || older_than(bucket.accesses.back(), now, bucket.window_seconds);
    });
    next_sweep_ = std::max(FIRST_SWEEP_BUCKETS, 2 * buckets_.size());
  }

  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  std::size_t next_sweep_ = FIRST_SWEEP_BUCKETS;
};

RateTable& rate_table() {
  static RateTable table;
  return table;
}

}  // namespace

bool allow_spam_access(std::string_view bucket, std::uint64_t limit, std::uint64_t window_seconds) {
  return rate_table().allow(bucket, limit, window_seconds);
}

}  // namespace kirv
