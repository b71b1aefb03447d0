#pragma once

// The lines the readers put between pages and sheets, and their recognition: the title
// detector must skip them, so both sides use these texts.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvanta {

inline constexpr std::string_view PAGE_DELIMITER_HEAD = "--- ページ ";
inline constexpr std::string_view PAGE_DELIMITER_TAIL = " ---";
inline constexpr std::string_view SHEET_DELIMITER_HEAD = "--- シート: ";
inline constexpr std::string_view SHEET_DELIMITER_TAIL = " ---";

// "--- ページ 3 ---"
std::string page_delimiter_line(std::int64_t page_no);
// "--- シート: 注文書 ---"
std::string sheet_delimiter_line(std::string_view sheet_name);

// A page delimiter, written loosely as well ("----ページ12------"); `line` is stripped.
bool is_page_delimiter_line(std::string_view line);
// A sheet delimiter: any line that starts like one.
bool is_sheet_delimiter_line(std::string_view line);

}  // namespace orvanta
