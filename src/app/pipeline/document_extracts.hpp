#pragma once

// What the pipeline does with the extra records of the PDF and workbook readers: the early
// result for a PDF without text, the merge of the PDF search text, the workbook's amount
// override, the risk adjustments, and the warnings, review points, evidence lines and fields
// they add to the result. Each function returns what it adds; the pipeline places it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/result_model.hpp"
#include "app/readers/excel_reader.hpp"
#include "app/readers/pdf_reader.hpp"

namespace orvanta {

// The result for a PDF that holds too little text to analyse: UNKNOWN, the reader's note as the
// only warning, two review points, no checklist.
DeterminationResult pdf_unextractable_result(const std::string& file_path, const PdfExtract& pdf,
                                             std::string_view delivery_mode);

// The normalised body, followed after a line feed by the normalised PDF search text (lines joined
// without separators, so words broken across lines are found) unless it is empty or already in it.
std::string merge_pdf_search_text(std::string normalized, const PdfExtract* pdf);

struct ExcelOverride {
    AmountCandidate primary;                   // the new primary amount; not added to the candidates
    std::optional<AmountCandidate> displaced;  // the previous primary, to append to the candidates
    std::string excel_primary_note;
    bool excel_mismatch = false;  // the previous known amount disagrees strongly
};

// The workbook's recommended amount as the primary amount, when it recommends one.
std::optional<ExcelOverride> excel_structure_override(const ExcelExtract& excel,
                                                      const std::optional<AmountCandidate>& previous_primary);

// A PDF extracted with quality poor or caution: returns true (pdf_quality_warn) and raises SAFE to CAUTION.
bool adjust_risk_for_pdf_quality(const PdfExtract* pdf, RiskLevel& risk_level);

struct ExtractMessage {
    std::string warning;
    std::string review_point;
};

// The warning and review point for a PDF of quality poor or caution; nothing otherwise.
std::optional<ExtractMessage> pdf_quality_message(const PdfExtract& pdf);

struct ExcelAssembly {
    std::string document_title;  // the detected title, or the first title candidate when none was detected
    std::vector<std::string> evidence;
    std::string excel_structure_note;
};

ExcelAssembly excel_assembly(const ExcelExtract& excel, std::string_view detected_title,
                             std::string_view excel_primary_note);

struct PdfAssembly {
    std::int64_t pdf_page_count = 0;
    bool pdf_extractable = true;
    std::string pdf_quality;
    std::string pdf_quality_note;
    std::string evidence;
};

PdfAssembly pdf_assembly(const PdfExtract& pdf);

// 0.456 -> "46%" (halves to even).
std::string ratio_percent(double ratio);

}  // namespace orvanta
