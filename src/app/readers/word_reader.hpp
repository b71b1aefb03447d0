#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "app/base/errors.hpp"

namespace orvanta {

// Body paragraphs, then table cells (each text once per table), then headers and footers.
std::string read_docx(const std::filesystem::path& path);

namespace word_reader_detail {
// read_docx with another cap on what one package entry may inflate to; for tests only.
std::string read_docx(const std::filesystem::path& path, std::size_t entry_cap);
}  // namespace word_reader_detail

}  // namespace orvanta
