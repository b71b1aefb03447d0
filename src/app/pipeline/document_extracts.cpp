/*
 * Stateless helpers that turn a reader's extract, and sometimes the pipeline's current values,
 * into returned pieces of a result. Nothing is shared between calls. The pipeline calls
 * pdf_unextractable_result before any detection, merge_pdf_search_text before the term scan,
 * excel_structure_override after the amount and receipt steps, adjust_risk_for_pdf_quality after
 * resolution, and the assembly functions for evidence and fields.
 */
#include "app/pipeline/document_extracts.hpp"

#include <algorithm>
#include <limits>

#include "app/analysis/normalizer.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

// A mismatch needs both thresholds. Previous 1,000,000 against recommended 1,200,000 gives a
// difference of 200,000 and a ratio of 0.167, so it is flagged. Previous 1,050,000 against
// 1,000,000 gives 50,000 and is not.
constexpr std::int64_t MISMATCH_MIN_DIFFERENCE = 100000;
constexpr double MISMATCH_MIN_RATIO = 0.1;

// Only these two exact quality strings count as doubtful; any other value, empty included, does
// not.
bool pdf_quality_is_doubtful(const PdfExtract& pdf) {
    return pdf.quality == "poor" || pdf.quality == "caution";
}

// |a - b| without overflow, saturating.
std::int64_t abs_difference(std::int64_t a, std::int64_t b) {
    std::int64_t d = 0;
    // If a - b overflows, or equals the minimum (whose negation would overflow), the result is the
    // maximum. For example, a = min and b = 1 overflows.
    if (__builtin_sub_overflow(a, b, &d) || d == std::numeric_limits<std::int64_t>::min()) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return d < 0 ? -d : d;
}

// Formats a cell as "head label value (sheet address)".
std::string cell_line(std::string_view head, const CellRef& cell, std::string_view label) {
    return std::string(head) + " " + std::string(label) + " " + cell_text(cell.value) + " (" + cell.full_address() +
           ")";
}

}  // namespace

DeterminationResult pdf_unextractable_result(const std::string& file_path, const PdfExtract& pdf,
                                             std::string_view delivery_mode) {
    DeterminationResult r;
    r.file_path = file_path;
    r.file_type = "pdf";
    r.document_title.clear();
    r.document_kind = "unknown";
    r.estimated_tax_note = "テキスト抽出不能のため税額算定を行いません。";
    r.risk_level = RiskLevel::Unknown;
    // The reader's extraction note replaces every other warning.
    r.warnings = {pdf.extraction_note};
    r.needs_review_points = {"PDFをテキスト抽出可能な形で再保存するか、OCR後に再判定してください。",
                             "原本（紙）または別形式（.docx／.txt）の文書があれば併せて確認してください。"};
    r.delivery_mode = std::string(delivery_mode);
    r.pdf_page_count = pdf.page_count;
    r.pdf_extractable = false;
    return r;
}

std::string merge_pdf_search_text(std::string normalized, const PdfExtract* pdf) {
    // With no extract or an empty search text, the body comes back untouched.
    if (!pdf || pdf->search_text.empty()) return normalized;
    const std::string search = normalize(pdf->search_text);
    // Appended only when the normalised search text is non-empty and not already a substring of
    // the body, so a text whose search form equals its body is not doubled.
    if (!search.empty() && normalized.find(search) == std::string::npos) {
        normalized.reserve(normalized.size() + 1 + search.size());  // no doubling of a long text
        normalized += "\n";
        normalized += search;
    }
    return normalized;
}

std::optional<ExcelOverride> excel_structure_override(const ExcelExtract& excel,
                                                      const std::optional<AmountCandidate>& previous_primary) {
    // With no recommendation, the caller keeps its previous primary amount and candidates as they
    // were.
    if (!excel.recommended_primary_value) return std::nullopt;
    const std::int64_t recommended = *excel.recommended_primary_value;
    ExcelOverride o;
    o.primary.label = "excel_structure";
    o.primary.display = "記載金額（Excel 表構造：" + excel.recommended_primary_label + "）";
    o.primary.value = recommended;
    o.primary.raw_text = excel.recommended_primary_source ? excel.recommended_primary_source->full_address() : "";
    o.primary.amount_status = excel.recommended_primary_status;
    // A known status gives confidence 0.9; any other status gives 0.5.
    o.primary.confidence = o.primary.amount_status == AmountStatus::Known ? 0.9 : 0.5;
    o.primary.note = excel.recommended_primary_note;
    o.excel_primary_note = excel.recommended_primary_note;

    // This compares optionals, so a previous primary without a value also counts as different and
    // is displaced. An equal value displaces nothing and never flags a mismatch.
    if (previous_primary && previous_primary->value != std::optional<std::int64_t>(recommended)) {
        o.displaced = previous_primary;
        if (previous_primary->value && previous_primary->amount_status == AmountStatus::Known) {
            const std::int64_t d = abs_difference(*previous_primary->value, recommended);
            // The denominator is at least 1, so a recommended 0 or a negative amount cannot divide
            // by zero.
            const double r = static_cast<double>(d) / static_cast<double>(std::max<std::int64_t>(1, recommended));
            o.excel_mismatch = d > MISMATCH_MIN_DIFFERENCE && r > MISMATCH_MIN_RATIO;
        }
    }
    return o;
}

bool adjust_risk_for_pdf_quality(const PdfExtract* pdf, RiskLevel& risk_level) {
    if (!pdf || !pdf_quality_is_doubtful(*pdf)) return false;
    // Only SAFE is raised; other levels stay as they are, yet the function still returns true, so
    // the quality warning is shown.
    if (risk_level == RiskLevel::Safe) risk_level = RiskLevel::Caution;
    return true;
}

std::string ratio_percent(double ratio) {
    return std::to_string(round_half_even(ratio * 100.0)) + "%";
}

std::optional<ExtractMessage> pdf_quality_message(const PdfExtract& pdf) {
    const std::string ratio = ratio_percent(pdf.short_line_ratio);
    // The first string is the warning and the second is the review point, in ExtractMessage's
    // field order.
    if (pdf.quality == "poor") {
        return ExtractMessage{"PDFの抽出品質が低い可能性があります（quality=poor、短行比率 " + ratio +
                                  "）。スキャン/画像PDFや段組み・表形式により語が分断されている可能性があります。"
                                  "判定結果は要確認です。",
                              "PDF抽出品質が低いため、原本での再確認を推奨します。"};
    }
    if (pdf.quality == "caution") {
        return ExtractMessage{"PDFのレイアウトに段組み・表形式の可能性があります（quality=caution、短行比率 " + ratio +
                                  "）。読取り内容の正確性は原本でご確認ください。",
                              "PDFレイアウトの読取り精度を原本で確認してください。"};
    }
    return std::nullopt;
}

ExcelAssembly excel_assembly(const ExcelExtract& excel, std::string_view detected_title,
                             std::string_view excel_primary_note) {
    ExcelAssembly a;
    a.document_title = std::string(detected_title);
    // A detected title always wins; the first workbook candidate is used only when detection found
    // none.
    if (a.document_title.empty() && !excel.title_candidates.empty()) a.document_title = excel.title_candidates.front();

    // Caps each loop at the list's size. The caps are 3 titles, 3 tables, 5 totals, 3 subtotals, 3
    // tax cells and 3 acceptance cells.
    auto first = [](const auto& list, std::size_t n) { return std::min(list.size(), n); };
    for (std::size_t i = 0; i < first(excel.title_candidates, 3); ++i) {
        a.evidence.push_back("[Excel 帳票タイトル候補] " + excel.title_candidates[i]);
    }
    for (std::size_t i = 0; i < first(excel.detected_tables, 3); ++i) {
        const DetectedTable& t = excel.detected_tables[i];
        std::vector<std::string> columns;
        // Each header column is shown as its name followed by its column number.
        for (const auto& [name, col] : t.header_columns) columns.push_back(name + "=列" + std::to_string(col));
        a.evidence.push_back("[Excel 表構造] シート「" + t.sheet + "」のヘッダ行=" + std::to_string(t.header_row) +
                             " (" + join(columns, ", ") + ")、明細行 " + std::to_string(t.data_rows.size()) + " 件");
    }
    for (std::size_t i = 0; i < first(excel.total_amount_cells, 5); ++i) {
        const CellRef& c = excel.total_amount_cells[i];
        // Only total cells fall back to the label 金額 when unlabelled; subtotal and tax cells print
        // their label even when it is empty.
        a.evidence.push_back(cell_line("[Excel 合計候補]", c, c.label.empty() ? "金額" : c.label));
    }
    for (std::size_t i = 0; i < first(excel.subtotal_cells, 3); ++i) {
        a.evidence.push_back(cell_line("[Excel 小計候補]", excel.subtotal_cells[i], excel.subtotal_cells[i].label));
    }
    for (std::size_t i = 0; i < first(excel.tax_amount_cells, 3); ++i) {
        a.evidence.push_back(
            cell_line("[Excel 消費税候補]", excel.tax_amount_cells[i], excel.tax_amount_cells[i].label));
    }
    for (std::size_t i = 0; i < first(excel.acceptance_cells, 3); ++i) {
        const CellRef& c = excel.acceptance_cells[i];
        a.evidence.push_back("[Excel 承諾・押印欄] " + cell_text(c.value) + " (" + c.full_address() + ")");
    }
    if (excel.recommended_primary_value) {
        a.evidence.push_back(
            "[Excel 推奨記載金額] " + excel.recommended_primary_label + " " +
            format_yen(*excel.recommended_primary_value) + " 円 (" +
            (excel.recommended_primary_source ? excel.recommended_primary_source->full_address() : "") + ")");
        // The structure note is set only when a recommended value exists; a missing source cell
        // leaves the address in parentheses empty.
        a.excel_structure_note = excel.recommended_primary_note;
    }
    // The reason line depends only on the caller's note, not on whether the workbook recommends a
    // value.
    if (!excel_primary_note.empty()) a.evidence.push_back("[Excel 推奨理由] " + std::string(excel_primary_note));
    return a;
}

PdfAssembly pdf_assembly(const PdfExtract& pdf) {
    PdfAssembly a;
    a.pdf_page_count = pdf.page_count;
    a.pdf_extractable = pdf.is_extractable;
    a.pdf_quality = pdf.quality;
    // The average characters per page are rounded half to even before printing, like the ratio.
    a.pdf_quality_note = "quality=" + pdf.quality + ", 短行比率=" + ratio_percent(pdf.short_line_ratio) + ", 平均" +
                         std::to_string(round_half_even(pdf.avg_chars_per_page)) + "文字/ページ";
    a.evidence = "[PDF] 全" + std::to_string(pdf.page_count) + "ページ、" + std::to_string(pdf.char_count) +
                 " 文字抽出（品質=" + pdf.quality + "）";
    return a;
}

}  // namespace orvanta
