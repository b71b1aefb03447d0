/*
 * Turns typed cell values into text, converts between column numbers and A1-style references, and
 * keeps a Grid's rows and cells sorted and unique so that Grid::find and find_cell can
 * binary-search them. Readers append rows and cells in file order. When a sheet writes them out of
 * order or twice, sort_cells and sort_rows restore ascending order, a later entry replacing an
 * earlier one. append_sheet_text emits the grid as tab-joined text lines.
 */
#include "app/readers/excel_grid.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "app/base/reader_delimiters.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

// Shortest round-trip form with at least one decimal; exponent form from 1e16 up and below 1e-4.
std::string real_text(double d) {
    // NaN, infinities and signed zero are handled before to_chars. Zero keeps its sign: -0.0 gives
    // "-0.0".
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    if (d == 0.0) return std::signbit(d) ? "-0.0" : "0.0";
    char buf[64];
    // The shortest scientific form yields the decimal exponent. For example, 1.5e16 gives
    // "1.5e+16" with exponent 16, which is returned as is.
    const auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string_view s(buf, static_cast<std::size_t>(sci.ptr - buf));
    const std::size_t e = s.find('e');
    int exponent = 0;
    // Skips a '+' because from_chars does not accept one. A '-' is kept: for 0.00012, the text
    // "1.2e-04" parses to exponent -4, which stays in fixed form.
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
    if (exponent < -4 || exponent >= 16) return std::string(s);
    // In fixed form, format_double may still produce an exponent. In that case to_chars fixed
    // output is used instead.
    std::string fixed = format_double(d);  // shortest round trip; fixed notation in this range
    if (fixed.find('e') != std::string::npos) {
        const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
        fixed.assign(buf, res.ptr);
    }
    // Guarantees a decimal point: a whole value such as 3.0 comes out as "3.0", never "3".
    if (fixed.find('.') == std::string::npos) fixed += ".0";
    return fixed;
}

std::string two_digits(int n) {
    return n < 10 ? "0" + std::to_string(n) : std::to_string(n);
}

// Left-pads with zeros to at least four characters: 987 becomes "0987", while 12345 is left as is.
std::string four_digits(int n) {
    std::string s = std::to_string(n);
    while (s.size() < 4) s.insert(s.begin(), '0');
    return s;
}

}  // namespace

// Gives each alternative its text. Blank gives an empty string, integers plain digits, reals
// real_text, booleans "True"/"False", and date-times as "YYYY-MM-DD", "HH:MM:SS" or both joined by
// a space.
std::string cell_text(const CellValue& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return real_text(d); }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(const ExcelDateTime& t) const {
            const std::string date = four_digits(t.year) + "-" + two_digits(t.month) + "-" + two_digits(t.day);
            const std::string time = two_digits(t.hour) + ":" + two_digits(t.minute) + ":" + two_digits(t.second);
            if (t.has_date && t.has_time) return date + " " + time;
            // A value with only a date shows the date. Any other combination without both flags
            // shows the time.
            return t.has_date ? date : time;
        }
    };
    return std::visit(Visitor{}, value);
}

namespace excel_reader_detail {

// Bijective base 26. For 28: (28-1)%26=1 gives 'B', then column becomes 1, and (1-1)%26=0 gives
// 'A', so the result is "AB". Zero or a negative column gives an empty string.
std::string column_letter(std::int64_t column) {
    std::string letters;
    while (column > 0) {
        const std::int64_t rem = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + rem));
        column = (column - 1) / 26;
    }
    return letters;
}

}  // namespace excel_reader_detail

namespace excel_detail {

void fail(const std::string& detail) {
    throw ExcelReadError("Excel の読み込みに失敗しました: " + detail);
}

// Binary search; it is only correct when the row's cells are sorted by column and unique, as
// read_grid and sort_rows leave them.
const Cell* find_cell(const Row& row, std::int64_t col) {
    const auto it = std::lower_bound(row.cells.begin(), row.cells.end(), col,
                                     [](const Cell& c, std::int64_t n) { return c.col < n; });
    return it != row.cells.end() && it->col == col ? &*it : nullptr;
}

void sort_cells(Row& row) {
    // The stable sort keeps file order among equal columns. The loop below then lets the
    // last-written cell of each column replace the earlier ones.
    std::stable_sort(row.cells.begin(), row.cells.end(), [](const Cell& a, const Cell& b) { return a.col < b.col; });
    std::vector<Cell> unique;
    for (auto& cell : row.cells) {
        if (!unique.empty() && unique.back().col == cell.col)
            unique.back() = std::move(cell);
        else
            unique.push_back(std::move(cell));
    }
    row.cells = std::move(unique);
}

void sort_rows(Grid& grid) {
    std::stable_sort(grid.rows.begin(), grid.rows.end(), [](const Row& a, const Row& b) { return a.row < b.row; });
    std::vector<Row> merged;
    // Relies on the stable sort putting rows of one number next to each other, in file order.
    for (auto& row : grid.rows) {
        if (!merged.empty() && merged.back().row == row.row) {
            auto& cells = merged.back().cells;
            for (auto& cell : row.cells) {
                // The kept row's cells must already be sorted (read_grid sorts each row before
                // adding it). Each cell is then inserted in place or replaces its column's earlier
                // cell.
                const auto it = std::lower_bound(cells.begin(), cells.end(), cell.col,
                                                 [](const Cell& c, std::int64_t n) { return c.col < n; });
                if (it != cells.end() && it->col == cell.col)
                    *it = std::move(cell);
                else
                    cells.insert(it, std::move(cell));
            }
        } else {
            merged.push_back(std::move(row));
        }
    }
    grid.rows = std::move(merged);
}

// Letters accumulate in bijective base 26: "AB12" gives A=1, then 1*26+2=28, and row 12. Dollar
// signs, a missing row, trailing text or row 0 all fail.
bool parse_ref(std::string_view ref, std::int64_t& col, std::int64_t& row) {
    std::size_t i = 0;
    std::int64_t c = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        c = c * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        // Caps the column so a long run of letters cannot overflow `c`. Such a reference is
        // rejected instead.
        if (c > 1'000'000) return false;
        ++i;
    }
    std::int64_t r = 0;
    const auto res = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    // `col` and `row` are written only after every check passes, so callers can preset fallback
    // values.
    if (i == 0 || res.ec != std::errc() || res.ptr != ref.data() + ref.size() || r < 1) return false;
    col = c;
    row = r;
    return true;
}

std::string address(std::int64_t col, std::int64_t row) {
    return excel_reader_detail::column_letter(col) + std::to_string(row);
}

// The delimiter line is always written. An empty grid therefore contributes only that line.
void append_sheet_text(const std::string& sheet, const Grid& grid, std::vector<std::string>& lines) {
    lines.push_back(sheet_delimiter_line(sheet));
    for (const Row& row : grid.rows) {
        std::vector<std::string> texts;
        texts.reserve(row.cells.size());
        for (const Cell& cell : row.cells) texts.push_back(cell.text);
        lines.push_back(join(texts, "\t"));
    }
}

}  // namespace excel_detail

}  // namespace orvanta
