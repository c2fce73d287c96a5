#include "engine/budget.hpp"

#include <algorithm>

namespace kirv::engine {
namespace {

// Adds what value holds to total; false as soon as total passes limit or a
// container lies deeper than room allows (then too_deep is set).
bool measure(const Value& value, std::size_t room, std::size_t limit, std::size_t& total, bool& too_deep) {
  total += sizeof(Value);
  switch (value.kind()) {
    case Value::Kind::String:
      total += value.as_string().size();
      break;
    case Value::Kind::Secret:
      total += value.as_secret().text.size();
      break;
    case Value::Kind::Array:
      if (room == 0) {
        too_deep = true;
        return false;
      }
      for (const Value& item : value.as_array()) {
        if (!measure(item, room - 1, limit, total, too_deep)) return false;
      }
      break;
    case Value::Kind::Object:
      if (room == 0) {
        too_deep = true;
        return false;
      }
      for (const auto& [key, item] : value.as_object()) {
        total += key.size();
        if (!measure(item, room - 1, limit, total, too_deep)) return false;
      }
      break;
    default:
      break;
  }
  return total <= limit;
}

std::size_t left_in(const ResolutionBudget* budget) {
  if (budget == nullptr) return static_cast<std::size_t>(-1);
  return MAX_PRODUCED_BYTES_PER_RESOLUTION - std::min(budget->produced, MAX_PRODUCED_BYTES_PER_RESOLUTION);
}

// A refusal spends what is left, so that later keys stop at once instead
// of each building a value only to have it refused.
void spend_all(ResolutionBudget* budget) {
  if (budget != nullptr) budget->produced = MAX_PRODUCED_BYTES_PER_RESOLUTION;
}

}  // namespace

Charge charge(ResolutionBudget* budget, const Value& value, std::size_t depth_room) {
  std::size_t total = 0;
  bool too_deep = false;
  if (!measure(value, depth_room, left_in(budget), total, too_deep)) {
    // Only a hostile document nests this deep; it gets no further work.
    spend_all(budget);
    return too_deep ? Charge::TooDeep : Charge::TooLarge;
  }
  if (budget != nullptr) budget->produced += total;
  return Charge::Taken;
}

bool spent(const ResolutionBudget* budget) { return left_in(budget) < sizeof(Value); }

bool charge_text(ResolutionBudget* budget, std::size_t size) {
  if (size > left_in(budget)) {
    spend_all(budget);
    return false;
  }
  if (budget != nullptr) budget->produced += size;
  return true;
}

std::size_t depth_room_under(std::string_view path) {
  const std::size_t levels = path.empty() ? 1 : static_cast<std::size_t>(std::count(path.begin(), path.end(), '.')) + 2;
  return levels >= MAX_RESOLVE_DEPTH ? 0 : MAX_RESOLVE_DEPTH - levels;
}

}  // namespace kirv::engine
