// Whole-file reading and writing with the operating system's error texts.
#pragma once

#include <string>
#include <string_view>

#include "kirv/result.hpp"

namespace kirv {

inline constexpr std::string_view INVALID_UTF8_MESSAGE = "stream did not contain valid UTF-8";

// "<description> (os error <n>)" for an errno value.
std::string fmt_os_error(int error);

// Reads a whole file as it is.
Result<std::string> read_file_bytes(const std::string& path);

// Reads a whole file that must be UTF-8 text.
Result<std::string> read_text_file(const std::string& path);

// Creates or replaces the file with the given contents.
Status write_text_file(const std::string& path, std::string_view contents);

// Writes the contents to a new file beside path and renames it over path, so
// that readers see the old file or the new one, never a part of either, and
// a failure leaves the old file as it was.
Status replace_file_atomically(const std::string& path, std::string_view contents);

}  // namespace kirv
