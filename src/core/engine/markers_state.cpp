// Markers whose value does not follow from the document alone: random
// choice, values kept in the lock file, and rate limiting.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "engine/chain.hpp"
#include "engine/lock_file.hpp"
#include "engine/markers.hpp"
#include "engine/values.hpp"
#include "kirv/parser.hpp"
#include "util/numbers.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

std::string uuid_from_draws(std::uint64_t a, std::uint64_t b) {
  char text[40];
  // Both groups taken from bits 16–31 of a are printed, and the third is forced to start with 4.
  // The fourth group's masking makes its first digit 8, 9, a or b, and the last group is b's low
  // 48 bits. The 40-byte buffer holds the 36 characters plus the terminator.
  std::snprintf(text, sizeof text, "%08" PRIx64 "-%04" PRIx64 "-%04" PRIx64 "-%04" PRIx64 "-%012" PRIx64, a >> 32,
                (a >> 16) & 0xFFFF, ((a >> 16) & 0x0FFF) | 0x4000, ((b >> 48) & 0x3FFF) | 0x8000,
                b & std::uint64_t{0xFFFFFFFFFFFF});
  return text;
}

std::string generate_once_value(std::string_view generator) {
  // "random" and "timestamp" are recognised. Any other name, including the default "uuid", gives a
  // UUID text. Timestamps are in whole seconds, and a clock before the epoch gives 0.
  if (generator == "random") return std::to_string(random_usize(4294967295ULL));
  if (generator == "timestamp") {
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return std::to_string(seconds < 0 ? 0 : seconds);
  }
  std::uint64_t a = next_random();
  std::uint64_t b = next_random();
  return uuid_from_draws(a, b);
}

std::uint64_t unsigned_argument(const Meta& meta, std::string_view marker, std::size_t n, std::uint64_t absent) {
  auto argument = engine::marker_argument(meta, marker, n);
  // An argument that is missing or that parse_u64 rejects both give the caller's fallback value.
  if (!argument) return absent;
  return numbers::parse_u64(*argument).value_or(absent);
}

}  // namespace

Value weighted_random(const Array& values, const std::vector<double>& given) {
  const std::size_t n = values.size();
  std::vector<double> weights = given;
  const std::size_t m = weights.size();
  // Missing weights are filled in. With none at all, each option gets 100/n. When the given
  // weights sum below 100, the rest is split evenly: [50,20] for 4 values becomes [50,20,15,15].
  // Otherwise the missing ones get the given average: [80,40] for 3 values becomes [80,40,60].
  if (m < n) {
    double sum = 0;
    for (double w : weights) sum += w;
    const double share = m == 0      ? 100.0 / static_cast<double>(n)
                         : sum < 100 ? (100 - sum) / static_cast<double>(n - m)
                                     : sum / static_cast<double>(m);
    weights.resize(n, share);
  }
  double total = 0;
  for (double w : weights) total += w;
  // A NaN total is no total at all: no share is ever reached, and the last
  // positive option is taken below.
  if (total <= 0) return values[random_usize(n)];
  // r is a multiple of 1/10000 and is compared with the running share of the total.
  const double r = static_cast<double>(random_usize(10000)) / 10000.0;
  double running = 0;
  std::optional<std::size_t> last_positive;
  for (std::size_t i = 0; i < n; ++i) {
    running += weights[i] / total;
    // An option of weight 0 covers no share, so it is never chosen, not
    // even when r is 0 or lies past every share.
    if (!(weights[i] > 0)) continue;
    if (r <= running) return values[i];
    last_positive = i;
  }
  // Used when rounding leaves the running sum below r. Uniform choice happens only when no weight
  // is positive.
  return values[last_positive ? *last_positive : random_usize(n)];
}

namespace engine {

Flow apply_spam(const KeyContext& k) {
  const std::uint64_t limit = unsigned_argument(k.meta, "spam", 0, 0);
  // The window defaults to 1 second. A missing, zero or unparsable limit is rejected before any
  // counting.
  const std::uint64_t window = unsigned_argument(k.meta, "spam", 1, 1);
  if (limit == 0) {
    k.store("SPAM_ERR: invalid limit, use :spam:MAX[:WINDOW_SEC]");
    return Flow::End;
  }
  const std::string text = value_to_string(k.slot);
  // The bucket is named "key::text", so each key counts calls separately for each value it holds.
  std::string bucket(k.key);
  bucket += "::";
  bucket += text;
  if (!allow_spam_access(bucket, limit, window)) {
    k.store("SPAM_ERR: '" + text + "' exceeded " + std::to_string(limit) + " calls per " + std::to_string(window) +
            "s");
    return Flow::End;
  }
  // Once allowed, a text that names a path or sibling is replaced by a copy of its value.
  // Otherwise the text stays.
  if (const Value* target = find_path_or_sibling(k, text)) k.store_copy(*target);
  return Flow::Continue;
}

Flow apply_random(const KeyContext& k) {
  const Value& current = k.slot;
  if (!current.is_array()) return Flow::Continue;
  const Array& elements = current.as_array();
  if (elements.empty()) {
    // An empty array has nothing to pick, so it becomes Null and ends the chain.
    k.store(Null{});
    return Flow::End;
  }
  Value chosen;
  if (!k.meta.args.empty()) {
    std::vector<double> weights;
    for (const std::string& arg : k.meta.args) {
      // Unparsable arguments are dropped, which moves later weights onto earlier elements: args
      // ["x","30"] give the first element weight 30.
      if (auto w = numbers::parse_f64(arg)) weights.push_back(*w);
    }
    chosen = weighted_random(elements, weights);
  } else {
    chosen = elements[random_usize(elements.size())];
  }
  k.store(std::move(chosen));
  return Flow::Continue;
}

void apply_once(const KeyContext& k) {
  std::string_view generator = marker_argument(k.meta, "once").value_or("uuid");
  // The lock file sits in the base path, and values are kept per bare key, so equal keys under
  // different parents share one entry.
  const std::string lock_path =
      (std::filesystem::path(std::string(k.options().base_path_or_default())) / LOCK_FILE_NAME).string();
  if (auto kept = read_lock_value(lock_path, k.key)) {
    // A kept value is repaired to valid UTF-8 because the lock file can contain any bytes.
    k.store(unicode::to_valid_utf8(*kept));
    return;
  }
  std::string value = generate_once_value(generator);
  // The new value is written before it is stored, so later runs read it back instead of generating
  // another.
  write_lock_value(lock_path, k.key, value);
  k.store(std::move(value));
}

}  // namespace engine
}  // namespace kirv
