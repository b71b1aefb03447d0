#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvanta {

// Writes `content` to a temporary file in the target's directory and renames it over the
// target, so a reader never sees a half-written file and a failed write leaves the old one.
// Throws ReportWriteError with a message naming the path.
void write_file_atomic(const std::filesystem::path& target, std::string_view content);

// The file name's extension with its dot, ASCII letters in lower case ("Report.PDF" -> ".pdf").
std::string lower_extension(const std::filesystem::path& path);

// The user-facing reason for an I/O failure with this errno value, in Japanese.
std::string describe_io_error(int errno_value);

}  // namespace orvanta
