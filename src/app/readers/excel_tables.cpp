#include "app/readers/excel_tables.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

// ------------------------------------------------------------------ label tables

constexpr std::array<std::string_view, 11> HEADER_HINTS{"品名", "品目", "内容",   "摘要", "数量", "単価",
                                                        "金額", "税抜", "消費税", "税込", "合計"};
constexpr std::array<std::string_view, 9> TOTAL_LABELS{"合計",     "総合計",     "税込合計", "請求金額", "注文金額",
                                                       "発注金額", "御見積金額", "代金合計", "合計金額"};
constexpr std::array<std::string_view, 4> SUBTOTAL_LABELS{"小計", "税抜合計", "税抜額", "税抜金額"};
constexpr std::array<std::string_view, 3> TAX_LABELS{"消費税", "消費税額", "うち消費税"};
constexpr std::array<std::string_view, 7> ACCEPTANCE_LABELS{"承諾",       "受注者承諾", "受注者押印", "受注者署名",
                                                            "受注者捺印", "押印欄",     "承諾欄"};
constexpr std::array<std::string_view, 10> TITLE_HINTS{"注文書", "発注書", "注文請書", "請書", "受注書",
                                                       "申込書", "見積書", "契約書",   "覚書", "合意書"};
constexpr std::array<std::string_view, 10> SHEET_PRIORITY_HINTS{"注文請書", "請書",   "受注書", "注文書", "発注書",
                                                                "申込書",   "契約書", "覚書",   "合意書", "見積書"};
constexpr int NO_PRIORITY = 11;

constexpr std::string_view ITEM_AMOUNT_LABEL = "明細金額";
constexpr std::string_view QUANTITY_LABEL = "数量";
constexpr std::string_view UNIT_PRICE_LABEL = "単価";
constexpr std::string_view SEAL_TEXT = "印";

constexpr std::size_t TITLE_CELL_MAX_CHARS = 40;
constexpr std::size_t TITLE_ROW_MAX_CHARS = 80;

// Every header row starts a table that runs to the next blank row, so header-like rows inside
// a long table multiply the work and the recorded cells. Real forms stay far below these.
constexpr std::int64_t MAX_TABLE_ROWS_SCANNED = 2'000'000;
constexpr std::size_t MAX_TABLE_CELLS = 500'000;

template <std::size_t N>
std::optional<std::string_view> first_contained(std::string_view text, const std::array<std::string_view, N>& table) {
    for (const auto entry : table) {
        if (contains(text, entry)) return entry;
    }
    return std::nullopt;
}

// ------------------------------------------------------------------ cell values

bool is_numeric(const CellValue& v) {
    return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v);
}

std::int64_t clamp_to_int(double d) {
    if (std::isnan(d)) return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (d >= limit) return std::numeric_limits<std::int64_t>::max();
    if (d <= -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(d));
}

// Integer value of a numeric cell; reals are truncated toward zero.
std::int64_t to_int(const CellValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return clamp_to_int(*d);
    return 0;
}

// A numeric cell as a real.
double to_double(const CellValue& v) {
    return std::holds_alternative<double>(v) ? std::get<double>(v) : static_cast<double>(std::get<std::int64_t>(v));
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return r;
}

}  // namespace

namespace excel_reader_detail {

int sheet_priority(std::string_view sheet_name) {
    for (std::size_t i = 0; i < SHEET_PRIORITY_HINTS.size(); ++i) {
        if (contains(sheet_name, SHEET_PRIORITY_HINTS[i])) return static_cast<int>(i);
    }
    return NO_PRIORITY;
}

}  // namespace excel_reader_detail

namespace excel_detail {

namespace {

using excel_reader_detail::sheet_priority;

// ------------------------------------------------------------------ scanning

// Cells naming the document (and the first row as a whole), and acceptance and seal cells.
void scan_titles_and_acceptance(const std::string& sheet, const Grid& grid, ExcelExtract& ex) {
    for (std::size_t r = 0; r < grid.rows.size(); ++r) {
        const Row& row = grid.rows[r];
        std::vector<std::string> texts;
        texts.reserve(row.cells.size());
        for (const Cell& cell : row.cells) {
            if (first_contained(cell.text, TITLE_HINTS) && cp_length(cell.text) <= TITLE_CELL_MAX_CHARS) {
                ex.title_candidates.push_back(cell.text);
            }
            if (first_contained(cell.text, ACCEPTANCE_LABELS) || cell.text == SEAL_TEXT) {
                ex.acceptance_cells.push_back({sheet, address(cell.col, row.row), cell.text, cell.text});
            }
            texts.push_back(cell.text);
        }
        if (r == 0) {
            std::string joined = join(texts, " ");
            if (cp_length(joined) <= TITLE_ROW_MAX_CHARS) ex.title_candidates.push_back(std::move(joined));
        }
    }
}

using HeaderColumns = std::vector<std::pair<std::string, std::int64_t>>;

// Header hint -> first column holding it, in the order found; a header row has two or more.
HeaderColumns header_columns(const Row& header) {
    HeaderColumns columns;
    for (const Cell& cell : header.cells) {
        for (const auto hint : HEADER_HINTS) {
            if (!contains(cell.text, hint)) continue;
            const bool seen =
                std::any_of(columns.begin(), columns.end(), [&](const auto& p) { return p.first == hint; });
            if (!seen) columns.emplace_back(hint, cell.col);
        }
    }
    return columns;
}

std::optional<std::int64_t> column_of(const HeaderColumns& columns, std::string_view hint) {
    for (const auto& [name, col] : columns) {
        if (name == hint) return col;
    }
    return std::nullopt;
}

void record_table_cell(std::vector<CellRef>& list, const std::string& sheet, const Row& row, const Cell& cell,
                       std::string_view label, TableScanCounts& counts) {
    if (++counts.table_cells > MAX_TABLE_CELLS) fail("明細表として読む行が多すぎるため解析できません");
    list.push_back({sheet, address(cell.col, row.row), cell.value, std::string(label)});
}

// The table under the header row grid.rows[h]: its item rows run to the first blank row (rows
// left out of the grid are blank); an item row has a cell in one of the header's columns.
void scan_table(const std::string& sheet, const Grid& grid, std::size_t h, HeaderColumns columns, ExcelExtract& ex,
                TableScanCounts& counts) {
    const Row& header = grid.rows[h];
    const auto amount_col = column_of(columns, "金額");
    const auto quantity_col = column_of(columns, "数量");
    const auto price_col = column_of(columns, "単価");

    DetectedTable table{sheet, header.row, std::move(columns), {}};
    for (std::size_t i = h + 1;
         i < grid.rows.size() && grid.rows[i].row == header.row + static_cast<std::int64_t>(i - h); ++i) {
        if (++counts.table_rows_scanned > MAX_TABLE_ROWS_SCANNED)
            fail("明細表として読む行が多すぎるため解析できません");
        const Row& row = grid.rows[i];
        const bool item = std::any_of(table.header_columns.begin(), table.header_columns.end(),
                                      [&](const auto& p) { return find_cell(row, p.second) != nullptr; });
        if (!item) continue;
        table.data_rows.push_back(row.row);
        auto take = [&](const std::optional<std::int64_t>& col, std::vector<CellRef>& list, std::string_view label) {
            if (!col) return;
            const Cell* cell = find_cell(row, *col);
            if (cell && is_numeric(cell->value)) record_table_cell(list, sheet, row, *cell, label, counts);
        };
        take(amount_col, ex.total_amount_cells, ITEM_AMOUNT_LABEL);
        take(quantity_col, ex.quantity_cells, QUANTITY_LABEL);
        take(price_col, ex.unit_price_cells, UNIT_PRICE_LABEL);
    }
    ex.detected_tables.push_back(std::move(table));
}

void scan_tables(const std::string& sheet, const Grid& grid, ExcelExtract& ex, TableScanCounts& counts) {
    for (std::size_t h = 0; h < grid.rows.size(); ++h) {
        HeaderColumns columns = header_columns(grid.rows[h]);
        if (columns.size() < 2) continue;
        scan_table(sheet, grid, h, std::move(columns), ex, counts);
    }
}

// Subtotal, tax and total labels, each with the first number to its right, or else the number
// right below it.
void scan_labelled_amounts(const std::string& sheet, const Grid& grid, ExcelExtract& ex) {
    for (std::size_t r = 0; r < grid.rows.size(); ++r) {
        const Row& row = grid.rows[r];
        // next_numeric[i]: index of the first numeric cell right of cell i, or npos.
        std::vector<std::size_t> next_numeric(row.cells.size(), std::string::npos);
        std::size_t next = std::string::npos;
        for (std::size_t i = row.cells.size(); i-- > 0;) {
            next_numeric[i] = next;
            if (is_numeric(row.cells[i].value)) next = i;
        }
        const Row* below = grid.find(row.row + 1);
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            const Cell& cell = row.cells[i];
            std::vector<CellRef>* list = nullptr;
            std::optional<std::string_view> label;
            if ((label = first_contained(cell.text, SUBTOTAL_LABELS))) {
                list = &ex.subtotal_cells;
            } else if ((label = first_contained(cell.text, TAX_LABELS))) {
                list = &ex.tax_amount_cells;
            } else if ((label = first_contained(cell.text, TOTAL_LABELS))) {
                list = &ex.total_amount_cells;
            } else {
                continue;
            }
            if (next_numeric[i] != std::string::npos) {
                const Cell& amount = row.cells[next_numeric[i]];
                list->push_back({sheet, address(amount.col, row.row), amount.value, std::string(*label)});
            } else if (const Cell* under = below ? find_cell(*below, cell.col) : nullptr;
                       under && is_numeric(under->value)) {
                list->push_back({sheet, address(under->col, below->row), under->value, std::string(*label)});
            }
        }
    }
}

// ------------------------------------------------------------------ recommendation

struct Recommendation {
    std::string label;
    std::int64_t value = 0;
    CellRef source;
    AmountStatus status;
    std::string note;
};

std::int64_t row_of(const CellRef& cell) {
    std::int64_t col = 0, row = 0;
    parse_ref(cell.address, col, row);
    return row;
}

// The sheet of highest priority among the cells' sheets; of equally ranked sheets, the one
// scanned first (workbook order).
std::string best_sheet(const std::vector<const CellRef*>& cells) {
    const CellRef* best = nullptr;
    for (const CellRef* c : cells) {
        if (!best || sheet_priority(c->sheet) < sheet_priority(best->sheet)) best = c;
    }
    return best ? best->sheet : std::string();
}

std::vector<const CellRef*> pointers(const std::vector<CellRef>& cells) {
    std::vector<const CellRef*> out;
    out.reserve(cells.size());
    for (const auto& c : cells) out.push_back(&c);
    return out;
}

// The cell of the best sheet that was added last.
const CellRef& pick_best_cell(const std::vector<const CellRef*>& cells) {
    const std::string sheet = best_sheet(cells);
    const CellRef* chosen = cells.front();
    for (const CellRef* c : cells) {
        if (c->sheet == sheet) chosen = c;
    }
    return *chosen;
}

// The total amount cells that are item amounts (明細金額), or the ones that are labelled totals.
std::vector<const CellRef*> total_amount_cells(const ExcelExtract& ex, bool item_amounts) {
    std::vector<const CellRef*> out;
    for (const auto& c : ex.total_amount_cells) {
        if ((c.label == ITEM_AMOUNT_LABEL) == item_amounts) out.push_back(&c);
    }
    return out;
}

// The cells of one sheet by row; of two in one row, the one added later.
std::map<std::int64_t, const CellRef*> cells_by_row(const std::vector<CellRef>& cells, const std::string& sheet) {
    std::map<std::int64_t, const CellRef*> out;
    for (const auto& c : cells) {
        if (c.sheet == sheet) out[row_of(c)] = &c;
    }
    return out;
}

// The products of quantity and unit price, added up: exactly while every product is an integer
// that fits, else as reals.
struct ProductSum {
    bool paired = false;  // at least one row had both
    bool any_real = false;
    std::int64_t int_sum = 0;
    double real_sum = 0.0;

    void add(const CellValue& quantity, const CellValue& price) {
        paired = true;
        const auto* q = std::get_if<std::int64_t>(&quantity);
        const auto* p = std::get_if<std::int64_t>(&price);
        std::int64_t product = 0;
        if (q && p && !__builtin_mul_overflow(*q, *p, &product)) {
            int_sum = saturating_add(int_sum, product);
            return;
        }
        any_real = true;
        real_sum += to_double(quantity) * to_double(price);
    }

    std::int64_t total() const { return any_real ? clamp_to_int(static_cast<double>(int_sum) + real_sum) : int_sum; }
};

// A subtotal beside a separately stated consumption tax.
std::optional<Recommendation> from_subtotal_and_tax(const ExcelExtract& ex) {
    if (ex.subtotal_cells.empty() || ex.tax_amount_cells.empty()) return std::nullopt;
    const CellRef& c = pick_best_cell(pointers(ex.subtotal_cells));
    const std::int64_t v = to_int(c.value);
    return Recommendation{
        "小計（税抜）", v, c, AmountStatus::Known,
        "小計（税抜）" + format_yen(v) + " 円を記載金額候補としました（" + c.full_address() + "、消費税額が別記）。"};
}

// A labelled total.
std::optional<Recommendation> from_labelled_totals(const ExcelExtract& ex) {
    const std::vector<const CellRef*> labelled = total_amount_cells(ex, false);
    if (labelled.empty()) return std::nullopt;
    const CellRef& c = pick_best_cell(labelled);
    const std::int64_t v = to_int(c.value);
    return Recommendation{"合計（" + c.label + "）", v, c, AmountStatus::Known,
                          c.label + " " + format_yen(v) + " 円を記載金額候補としました（" + c.full_address() + "）。"};
}

// The item amounts of the best sheet, added up, when they come to more than zero.
std::optional<Recommendation> from_item_table_sum(const ExcelExtract& ex) {
    const std::vector<const CellRef*> items = total_amount_cells(ex, true);
    if (items.empty()) return std::nullopt;
    const std::string sheet = best_sheet(items);
    std::int64_t sum = 0;
    std::int64_t count = 0;
    const CellRef* first = nullptr;
    for (const CellRef* c : items) {
        if (c->sheet != sheet) continue;
        if (!first) first = c;
        sum = saturating_add(sum, to_int(c->value));
        ++count;
    }
    if (sum <= 0) return std::nullopt;
    return Recommendation{"明細合算", sum, *first, AmountStatus::Known,
                          "明細行の金額列を合算しました：" + format_yen(sum) + " 円（" + sheet + "、" +
                              std::to_string(count) + " 行）。"};
}

// Quantity times unit price, row by row, on the best sheet of the unit prices, when at least
// one row has both and the products come to more than zero. The source is the unit price of
// the sheet's first row that has one.
std::optional<Recommendation> from_quantity_times_price(const ExcelExtract& ex) {
    if (ex.unit_price_cells.empty()) return std::nullopt;
    const std::string sheet = best_sheet(pointers(ex.unit_price_cells));
    const auto prices = cells_by_row(ex.unit_price_cells, sheet);
    const auto quantities = cells_by_row(ex.quantity_cells, sheet);
    ProductSum sum;
    for (const auto& [row, price] : prices) {
        if (const auto q = quantities.find(row); q != quantities.end()) sum.add(q->second->value, price->value);
    }
    const std::int64_t total = sum.total();
    if (!sum.paired || total <= 0) return std::nullopt;
    return Recommendation{"数量×単価（推定）", total, *prices.begin()->second, AmountStatus::Known,
                          "明細行の数量×単価から推定総額 " + format_yen(total) + " 円を算出（" + sheet + "）。"};
}

// A unit price alone: the amount is not settled.
std::optional<Recommendation> from_unit_price_only(const ExcelExtract& ex) {
    if (ex.unit_price_cells.empty()) return std::nullopt;
    const CellRef& c = pick_best_cell(pointers(ex.unit_price_cells));
    const std::int64_t v = to_int(c.value);
    return Recommendation{
        "単価のみ", v, c, AmountStatus::NeedsReview,
        "単価 " + format_yen(v) + " 円のみで数量が確定しません（" + c.full_address() + "）。記載金額は要確認です。"};
}

void recommend(ExcelExtract& ex, Recommendation r) {
    ex.recommended_primary_label = std::move(r.label);
    ex.recommended_primary_value = r.value;
    ex.recommended_primary_source = std::move(r.source);
    ex.recommended_primary_status = r.status;
    ex.recommended_primary_note = std::move(r.note);
}

// Nothing to recommend.
void recommend_nothing(ExcelExtract& ex) {
    ex.recommended_primary_label.clear();
    ex.recommended_primary_value.reset();
    ex.recommended_primary_source.reset();
    ex.recommended_primary_note.clear();
    ex.recommended_primary_status = AmountStatus::Unknown;
}

using RecommendationStep = std::optional<Recommendation> (*)(const ExcelExtract&);

// In order of precedence.
constexpr std::array<RecommendationStep, 5> RECOMMENDATION_STEPS{
    from_subtotal_and_tax, from_labelled_totals, from_item_table_sum, from_quantity_times_price, from_unit_price_only};

}  // namespace

void scan_sheet(const std::string& sheet, const Grid& grid, ExcelExtract& ex, TableScanCounts& counts) {
    scan_titles_and_acceptance(sheet, grid, ex);
    scan_tables(sheet, grid, ex, counts);
    scan_labelled_amounts(sheet, grid, ex);
}

void select_recommended_primary(ExcelExtract& ex) {
    for (const RecommendationStep step : RECOMMENDATION_STEPS) {
        if (auto r = step(ex)) {
            recommend(ex, std::move(*r));
            return;
        }
    }
    recommend_nothing(ex);
}

}  // namespace excel_detail

}  // namespace orvanta
