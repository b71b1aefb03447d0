#pragma once

#include <filesystem>
#include <string>

#include "app/base/errors.hpp"

namespace orvanta {

// Decodes a text file: UTF-8 (BOM dropped), cp932, Shift_JIS, EUC-JP, else UTF-8 with U+FFFD.
std::string read_text(const std::filesystem::path& path);

}  // namespace orvanta
