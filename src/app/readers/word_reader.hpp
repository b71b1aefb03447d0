#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "app/base/errors.hpp"
#include "app/readers/reader_limits.hpp"

namespace orvanta {

// Body paragraphs, then table cells (each text once per table), then headers and footers. Throws
// WordReadError for a path check_docx_file refuses, a package that cannot be read, or a text past
// MAX_DOCUMENT_TEXT_BYTES.
std::string read_docx(const std::filesystem::path& path);

// The checks read_docx makes before opening, with its messages: the file exists, ends in .docx
// (any case), and is a readable regular file (not a folder, a FIFO or a loop of links).
void check_docx_file(const std::filesystem::path& path);

namespace word_reader_detail {
// read_docx with another cap on what one package entry may inflate to and another limit on the
// text; for tests only.
std::string read_docx(const std::filesystem::path& path, std::size_t entry_cap, std::size_t text_limit);
}  // namespace word_reader_detail

}  // namespace orvanta
