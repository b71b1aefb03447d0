// The workbook reader in three parts, composed here: the package (excel_package: zip, workbook,
// shared strings, styles, each sheet's cells), the grid and its text (excel_grid), and the table
// scan with the recommended stated amount (excel_tables).

#include "app/readers/excel_reader.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "app/base/file_util.hpp"
#include "app/base/reader_delimiters.hpp"
#include "app/base/text_util.hpp"
#include "app/readers/excel_grid.hpp"
#include "app/readers/excel_package.hpp"
#include "app/readers/excel_tables.hpp"
#include "app/readers/reader_limits.hpp"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

// Sheet indexes, the sheets of higher priority first, workbook order among equals.
std::vector<std::size_t> scan_order(const std::vector<excel_detail::Workbook::Sheet>& sheets) {
    std::vector<std::size_t> order(sheets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return excel_reader_detail::sheet_priority(sheets[a].name) <
               excel_reader_detail::sheet_priority(sheets[b].name);
    });
    return order;
}

}  // namespace

ExcelExtract read_excel(const fs::path& path) {
    check_excel_file(path);
    const excel_detail::ExcelPackage package(path);
    const auto& sheets = package.sheets();

    ExcelExtract ex;
    for (const auto& s : sheets) ex.sheet_names.push_back(s.name);

    std::vector<std::string> lines;
    excel_detail::TableScanCounts counts;
    TextBudget budget;
    try {
        for (const std::size_t i : scan_order(sheets)) {
            budget.take(sheet_delimiter_line(sheets[i].name).size() + 1);
            const excel_detail::Grid grid = package.read_grid(sheets[i], budget);
            excel_detail::append_sheet_text(sheets[i].name, grid, lines);
            excel_detail::scan_sheet(sheets[i].name, grid, ex, counts);
        }
    } catch (const TextLimitError& e) {
        excel_detail::fail(e.what());
    }
    ex.text = join(lines, "\n");
    excel_detail::select_recommended_primary(ex);
    return ex;
}

}  // namespace orvanta
