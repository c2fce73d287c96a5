// A private directory for the targets that need files, made once per process.
#pragma once

#include <string>
#include <string_view>

namespace kirv::fuzz {

// The directory, created on first use under the system's temporary folder.
const std::string& scratch_dir();

// Replaces the file at path with exactly these bytes.
void put_file(const std::string& path, std::string_view bytes);

}  // namespace kirv::fuzz
