// Failures are values: operations return either their result or a Failure
// carrying the message the caller shows.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kirv {

struct Failure {
  std::string message;
  int os_error = 0;  // errno of an operating-system failure, 0 otherwise
};

template <class T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const Failure& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

struct Done {};

}  // namespace kirv
