#pragma once

// A workbook (.xlsx, .xlsm) as text, plus a light reading of its structure: labelled totals,
// subtotals and tax amounts, item tables, acceptance and seal cells, title candidates, and the
// stated amount those suggest. Formulas are never recalculated: a formula cell gives the value
// last stored in the file, or no value. Macros are neither run nor kept.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/base/errors.hpp"
#include "app/base/vocabulary.hpp"

namespace orvanta {

// A date, a time of day, or both, as a workbook cell holds it.
struct ExcelDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool has_date = true;
    bool has_time = false;

    friend bool operator==(const ExcelDateTime&, const ExcelDateTime&) = default;
};

// No value, a text, an integer, a real, a boolean, or a date and time.
using CellValue = std::variant<std::monostate, std::string, std::int64_t, double, bool, ExcelDateTime>;

// The plain text of a value: "" for none; integers in decimal; reals in their shortest
// round-trip form with at least one decimal ("1234.5", "1000.0", "1e+16"); "True"/"False";
// "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD" or "HH:MM:SS".
std::string cell_text(const CellValue& value);

struct CellRef {
    std::string sheet;
    std::string address;  // A1 style
    CellValue value;
    std::string label;

    std::string full_address() const { return sheet + "!" + address; }

    friend bool operator==(const CellRef&, const CellRef&) = default;
};

struct DetectedTable {
    std::string sheet;
    std::int64_t header_row = 0;
    // Header hint -> first column (from 1) holding it, in the order found.
    std::vector<std::pair<std::string, std::int64_t>> header_columns;
    std::vector<std::int64_t> data_rows;

    friend bool operator==(const DetectedTable&, const DetectedTable&) = default;
};

struct ExcelExtract {
    std::string text;                      // every sheet preceded by "--- シート: {sheet} ---"
    std::vector<std::string> sheet_names;  // workbook order
    std::vector<std::string> title_candidates;
    std::vector<DetectedTable> detected_tables;
    std::vector<CellRef> total_amount_cells;  // labelled totals and item amounts (明細金額)
    std::vector<CellRef> subtotal_cells;
    std::vector<CellRef> tax_amount_cells;
    std::vector<CellRef> unit_price_cells;
    std::vector<CellRef> quantity_cells;
    std::vector<CellRef> acceptance_cells;  // value and label are the cell's text
    std::string recommended_primary_label;
    std::optional<std::int64_t> recommended_primary_value;
    std::optional<CellRef> recommended_primary_source;
    std::string recommended_primary_note;
    AmountStatus recommended_primary_status = AmountStatus::Known;

    friend bool operator==(const ExcelExtract&, const ExcelExtract&) = default;
};

// Reads a .xlsx or .xlsm file. Throws ExcelReadError for a path check_excel_file refuses, or a
// workbook that cannot be read (not a zip, damaged parts, an entry inflating past the cap, a
// text past MAX_DOCUMENT_TEXT_BYTES, a table structure too large to analyse).
ExcelExtract read_excel(const std::filesystem::path& path);

// The checks read_excel makes before opening, with its messages: the file exists, ends in .xlsx
// or .xlsm (any case), and is a readable regular file (not a folder, a FIFO or a loop of links).
void check_excel_file(const std::filesystem::path& path);

namespace excel_reader_detail {
// Exposed for tests only.
std::string column_letter(std::int64_t column);   // 1 -> A, 27 -> AA
int sheet_priority(std::string_view sheet_name);  // smaller is higher; 11 when no hint occurs
bool is_date_format_code(std::string_view format_code);
}  // namespace excel_reader_detail

}  // namespace orvanta
