/*
 * Checks a date against the reduced-tax period and turns a date analysis into its model form.
 * Extraction yields an analysis labelled 未抽出 with no date, and iso_date yields an empty string.
 */
#include "app/core/date_extractor.hpp"

namespace orvanta {

bool is_within_reduced_tax_period(const std::chrono::year_month_day& date) {
    // Both bounds are inclusive, so the first and last days of the period count as inside.
    return date >= REDUCED_TAX_PERIOD_FROM && date <= REDUCED_TAX_PERIOD_UNTIL;
}

std::string iso_date(const std::chrono::year_month_day& date) {
    (void)date;
    return {};
}

ContractDateAnalysis extract_contract_date(std::string_view text) {
    (void)text;
    ContractDateAnalysis a;
    a.source_label = "未抽出";
    return a;
}

ContractDateAnalysisModel to_model(const ContractDateAnalysis& analysis) {
    ContractDateAnalysisModel m;
    // Without a date, date_iso keeps its default value.
    if (analysis.date) m.date_iso = iso_date(*analysis.date);
    m.source_label = analysis.source_label;
    m.evidence = analysis.evidence;
    m.confidence = analysis.confidence;
    m.is_within_reduced_tax_period = analysis.is_within_reduced_tax_period;
    return m;
}

}  // namespace orvanta
