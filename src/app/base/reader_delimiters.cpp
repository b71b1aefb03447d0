#include "app/base/reader_delimiters.hpp"

#include "app/base/regex.hpp"

namespace orvanta {

namespace {

// A line that starts with this head is taken for a sheet delimiter, whatever follows it.
constexpr std::string_view SHEET_DELIMITER_PREFIX = "--- シート";

}  // namespace

std::string page_delimiter_line(std::int64_t page_no) {
    return std::string(PAGE_DELIMITER_HEAD) + std::to_string(page_no) + std::string(PAGE_DELIMITER_TAIL);
}

std::string sheet_delimiter_line(std::string_view sheet_name) {
    return std::string(SHEET_DELIMITER_HEAD) + std::string(sheet_name) + std::string(SHEET_DELIMITER_TAIL);
}

bool is_page_delimiter_line(std::string_view line) {
    static const Regex re(R"(\A-{2,}\s*ページ\s*\d+\s*-{2,}\z)");
    return re.search(line).has_value();
}

bool is_sheet_delimiter_line(std::string_view line) {
    return line.starts_with(SHEET_DELIMITER_PREFIX);
}

}  // namespace orvanta
