#pragma once

#include <filesystem>
#include <string_view>

namespace orvanta {

// Writes `content` to a temporary file in the target's directory and renames it over the
// target, so a reader never sees a half-written file and a failed write leaves the old one.
// Throws ReportWriteError with a message naming the path.
void write_file_atomic(const std::filesystem::path& target, std::string_view content);

}  // namespace orvanta
