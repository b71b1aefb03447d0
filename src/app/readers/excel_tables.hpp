#pragma once

// Private to the workbook reader: the reading of a sheet's structure (title candidates,
// acceptance and seal cells, item tables under a header row, labelled totals, subtotals and tax
// amounts) and the choice of the recommended stated amount from what every sheet gave.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/readers/excel_grid.hpp"
#include "app/readers/excel_reader.hpp"

namespace orvanta::excel_detail {

// What the table scan has walked so far, over every sheet of one workbook; past the caps the
// workbook is refused (excel_detail::fail).
struct TableScanCounts {
    std::int64_t table_rows_scanned = 0;
    std::size_t table_cells = 0;
};

// Adds what one sheet holds to the extract, in this order: title candidates and acceptance
// cells, item tables (their amounts, quantities and unit prices), then labelled amounts.
void scan_sheet(const std::string& sheet, const Grid& grid, ExcelExtract& ex, TableScanCounts& counts);

// Sets the recommended_primary_* fields from the cells found on every sheet (sheets scanned in
// priority order). The first step that gives an amount is taken: a subtotal beside a stated
// tax, a labelled total, the item amounts added up, quantity times unit price, a unit price
// alone (needs_review); with none, the status is unknown.
void select_recommended_primary(ExcelExtract& ex);

}  // namespace orvanta::excel_detail
