// Reading the lock file of the once marker; writing is write_lock_value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kirv::engine {

inline constexpr std::string_view LOCK_FILE_NAME = ".kirv.lock";

// The value of the first "key value" line for key, if the file reads.
std::optional<std::string> read_lock_value(const std::string& lock_path, std::string_view key);

}  // namespace kirv::engine
