// Building value trees in tests.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "kirv/value.hpp"

namespace kirv::test_support {

// Each pair is set in list order through Object::set; string_view keys let tests write braced
// literal lists directly.
inline Object make_object(std::initializer_list<std::pair<std::string_view, Value>> entries) {
  Object object;
  for (const auto& [key, value] : entries) object.set(key, value);
  return object;
}

}  // namespace kirv::test_support
