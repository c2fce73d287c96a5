// Charging what a resolution produces (copies, texts) against its budget,
// and keeping produced values within the nesting bound of the walk.
#pragma once

#include <chrono>
#include <cstddef>

#include "kirv/engine.hpp"
#include "kirv/loss.hpp"
#include "kirv/pattern_cache.hpp"
#include "kirv/plugin.hpp"

namespace kirv {

// What one resolution and its nested ones have used of their bounds.
struct ResolutionBudget {
  std::size_t files = 0;
  std::size_t bytes = 0;
  std::size_t produced = 0;
  // The patterns of every [pattern:] constraint checked.
  PatternCache patterns;
  // Run time of plug-in code (loads and applications), against
  // MAX_PLUGIN_RUN_TIME_PER_RESOLUTION.
  std::chrono::nanoseconds plugin_time{0};
  // What the parser cut of the documents read; the outermost resolution
  // adds it to its document's losses.
  LossReport losses;
};

namespace engine {

enum class Charge { Taken, TooDeep, TooLarge };

// Charges the bytes value holds (a node per value, plus its texts and keys)
// when it nests at most depth_room container levels and fits what is left
// of the budget. Without a budget only the nesting is checked.
Charge charge(ResolutionBudget* budget, const Value& value, std::size_t depth_room);

// Whether nothing more fits: every value costs at least a node.
bool spent(const ResolutionBudget* budget);

// Charges a text of size bytes.
bool charge_text(ResolutionBudget* budget, std::size_t size);

// Runs plug-in code, work(run_time), under what is left of the
// resolution's plug-in run time and charges the time it took; when nothing
// is left, returns spent() without running it.
template <class Work, class Spent>
auto run_plugin(ResolutionBudget* budget, Work&& work, Spent&& spent) -> decltype(work(std::chrono::nanoseconds{})) {
  if (budget == nullptr) return work(std::chrono::nanoseconds(MAX_PLUGIN_RUN_TIME_PER_RESOLUTION));
  const std::chrono::nanoseconds left = MAX_PLUGIN_RUN_TIME_PER_RESOLUTION - budget->plugin_time;
  if (left <= std::chrono::nanoseconds::zero()) return spent();
  const auto start = std::chrono::steady_clock::now();
  auto result = work(left);
  budget->plugin_time += std::chrono::steady_clock::now() - start;
  return result;
}

// The container levels a value stored under path may still nest, so that
// nothing below it reaches MAX_RESOLVE_DEPTH.
std::size_t depth_room_under(std::string_view path);

}  // namespace engine
}  // namespace kirv
