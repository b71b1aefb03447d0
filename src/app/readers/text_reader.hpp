#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "app/base/errors.hpp"

namespace orvanta {

// Decodes a text file: UTF-8 (BOM dropped), cp932, Shift_JIS, EUC-JP, else UTF-8 with U+FFFD.
// Throws TextReadError for a path check_text_file refuses, a failed read, or a text past
// MAX_TEXT_FILE_BYTES. The text is well-formed UTF-8 whichever way it was decoded.
std::string read_text(const std::filesystem::path& path);

// The checks read_text makes before opening, with its messages: the file exists and is a readable
// regular file (not a folder, a FIFO or a loop of links).
void check_text_file(const std::filesystem::path& path);

namespace text_reader_detail {
// read_text with another limit on the text; for tests only.
std::string read_text(const std::filesystem::path& path, std::size_t text_limit);
}  // namespace text_reader_detail

}  // namespace orvanta
