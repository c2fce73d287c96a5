// The process-wide table behind the spam marker: recent accesses by bucket.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "engine/markers.hpp"
#include "kirv/entry_map.hpp"

namespace kirv {
namespace {

using Clock = std::chrono::steady_clock;

// Buckets hold the window they were last checked with, so that a sweep can
// tell which ones would start empty at their next check anyway. A document
// can name a bucket on every key, so a bucket is kept small: its accesses,
// oldest first, are the vector's entries from `first` on (a deque would
// take a 512-byte chunk for the first one); the dropped ones are erased once
// they are half the vector.
struct Bucket {
  std::vector<Clock::time_point> accesses;
  std::size_t first = 0;
  std::uint64_t window_seconds = 1;

  bool empty() const { return first == accesses.size(); }
  std::size_t size() const { return accesses.size() - first; }
  Clock::time_point oldest() const { return accesses[first]; }
  Clock::time_point newest() const { return accesses.back(); }
  void drop_oldest() {
    if (++first * 2 < accesses.size()) return;
    accesses.erase(accesses.begin(), accesses.begin() + static_cast<std::ptrdiff_t>(first));
    first = 0;
  }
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

// The buckets live in one insertion-ordered map: no node per bucket, and a
// sweep compacts it in place.
class RateTable {
 public:
  bool allow(std::string_view bucket_name, std::uint64_t limit, std::uint64_t window_seconds) {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex_);
    if (buckets_.size() >= next_sweep_) sweep(now);
    Bucket& bucket = buckets_.find_or_insert(bucket_name);
    bucket.window_seconds = std::max<std::uint64_t>(window_seconds, 1);
    while (!bucket.empty() && older_than(bucket.oldest(), now, bucket.window_seconds)) bucket.drop_oldest();
    if (bucket.size() >= limit) return false;
    bucket.accesses.push_back(now);
    return true;
  }

 private:
  void sweep(Clock::time_point now) {
    buckets_.retain_if([now](const auto& entry) {
      const Bucket& bucket = entry.second;
      return !bucket.empty() && !older_than(bucket.newest(), now, bucket.window_seconds);
    });
    next_sweep_ = std::max(FIRST_SWEEP_BUCKETS, 2 * buckets_.size());
  }

  std::mutex mutex_;
  EntryMap<std::string, Bucket> buckets_;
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
