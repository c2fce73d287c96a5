// The lock file of the once marker: "key value" lines that keep generated
// values across resolutions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kirv::engine {

inline constexpr std::string_view LOCK_FILE_NAME = ".kirv.lock";

// The value of the first "key value" line for key, if the file reads.
std::optional<std::string> read_lock_value(const std::string& lock_path, std::string_view key);

// Sets the entry of key in a lock file of "key value" lines, keeping every
// other line; the file is replaced whole, so readers never see half of it.
// Failures are ignored.
void write_lock_value(const std::string& lock_path, std::string_view key, std::string_view value);

}  // namespace kirv::engine
