#pragma once

// Private to the workbook reader: the non-blank cells of one sheet, their addresses, and the
// sheet as text lines. The package part (excel_package) fills a grid from a sheet's XML; the
// table scan (excel_tables) and read_excel read it.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/readers/excel_reader.hpp"

namespace orvanta::excel_detail {

// Throws the ExcelReadError of a workbook that cannot be read: "Excel の読み込みに失敗しました: {detail}".
[[noreturn]] void fail(const std::string& detail);

struct Cell {
    std::int64_t col = 0;
    CellValue value;
    std::string text;  // cell_text, stripped; empty means blank
};

struct Row {
    std::int64_t row = 0;
    std::vector<Cell> cells;  // by column, non-blank only
};

// The non-blank cells of a sheet, rows and columns ascending. Blank cells and rows are left
// out: every pass treats them as absent, and a stray formatted cell far out (XFD1048576) then
// costs nothing.
struct Grid {
    std::vector<Row> rows;

    const Row* find(std::int64_t row) const {
        const auto it =
            std::lower_bound(rows.begin(), rows.end(), row, [](const Row& r, std::int64_t n) { return r.row < n; });
        return it != rows.end() && it->row == row ? &*it : nullptr;
    }
};

const Cell* find_cell(const Row& row, std::int64_t col);

// Puts the cells of a row in column order; of a column written twice, the later cell counts.
void sort_cells(Row& row);

// Puts the rows in order; rows written twice under one number become one, a later cell
// replacing an earlier one of its column.
void sort_rows(Grid& grid);

// "AB12" -> column 28, row 12. False (and col, row untouched) for anything else.
bool parse_ref(std::string_view ref, std::int64_t& col, std::int64_t& row);

// Column 28, row 12 -> "AB12".
std::string address(std::int64_t col, std::int64_t row);

// Appends the sheet's text: the line "--- シート: {sheet} ---", then one line per non-blank row,
// its cell texts joined by tabs.
void append_sheet_text(const std::string& sheet, const Grid& grid, std::vector<std::string>& lines);

}  // namespace orvanta::excel_detail
