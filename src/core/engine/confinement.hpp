// Paths a document names, kept inside its base directory, and the limits
// and messages of reading the files behind them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "kirv/result.hpp"

namespace kirv {

inline constexpr std::size_t MAX_ENGINE_FILE_BYTES = 10 * 1024 * 1024;

// The path written in a document, confined to base: the canonical path when
// the file exists, else base joined with it; a "SECURITY: ..." failure when
// it is rooted, escapes base or (missing) contains "..". An empty base
// confines like ".".
Result<std::string> jail_path(std::string_view base, std::string_view path);

// Fails with a "SECURITY: file too large ..." text when the file exceeds
// MAX_ENGINE_FILE_BYTES; succeeds when it does not or cannot be examined.
Status check_file_size(const std::string& path);

// The text a marker stores for a failed read of the path written in the
// document: "file not found: ...", "permission denied: ..." or the
// system's description.
std::string fmt_io_err(const Failure& error, std::string_view path);

}  // namespace kirv
