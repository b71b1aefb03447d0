#pragma once

#include <filesystem>
#include <string>

#include "app/core/errors.hpp"

namespace orvanta {

// Body paragraphs, then table cells (each text once per table), then headers and footers.
std::string read_docx(const std::filesystem::path& path);

}  // namespace orvanta
