/*
 * Adjusts the risk level and trigger keys after conflict resolution, in a fixed order. The
 * order-document check runs first, then the important-change check, then the amendment check, then
 * the workbook mismatch check. The article 7 completion check is separate and only softens
 * HIGH_RISK.
 */
#include "app/decision/risk_adjustments.hpp"

#include "app/analysis/tag_extractor.hpp"
#include "app/model/article_ids.hpp"
#include "app/model/trigger_keys.hpp"

namespace orvanta {

// HIGH_RISK is left alone and gets no key. SAFE and UNKNOWN are raised to CAUTION with the key,
// and CAUTION only gains the key.
void adjust_risk_after_resolution(const DocumentFlags& flags, bool excel_mismatch, RiskLevel& risk_level,
                                  std::vector<std::string>& trigger_keys) {
    if (flags.order_doc_with_columns) {
        if (risk_level == RiskLevel::Safe || risk_level == RiskLevel::Unknown) {
            risk_level = RiskLevel::Caution;
            trigger_keys.emplace_back(trigger_key::ORDER_DOC_WITH_ACCEPTANCE_COLUMNS);
        } else if (risk_level == RiskLevel::Caution) {
            trigger_keys.emplace_back(trigger_key::ORDER_DOC_WITH_ACCEPTANCE_COLUMNS);
        }
    }
    if (!flags.important_changes.empty()) trigger_keys.emplace_back(trigger_key::IMPORTANT_CHANGE_DETECTED);
    // An amendment that changes no important matter is no taxable document.
    if (flags.is_change_agreement && flags.important_changes.empty()) risk_level = RiskLevel::Safe;
    // PDF quality (poor or caution) lifts SAFE to CAUTION too: adjust_risk_for_pdf_quality, right after.
    if (excel_mismatch && risk_level == RiskLevel::Safe) risk_level = RiskLevel::Caution;
}

bool has_article7_completion_overlap(const ArticleCandidate* main_candidate, const std::vector<Tag>& tags) {
    return main_candidate && main_candidate->article_id == article_id::ARTICLE_7 && has_completion_tag(tags);
}

void apply_article7_completion_overlap(const ArticleCandidate* main_candidate, const std::vector<Tag>& tags,
                                       RiskLevel& risk_level, std::vector<std::string>& trigger_keys) {
    // Only HIGH_RISK drops, and only to CAUTION.
    if (risk_level == RiskLevel::HighRisk && has_article7_completion_overlap(main_candidate, tags)) {
        risk_level = RiskLevel::Caution;
        trigger_keys.emplace_back(trigger_key::ARTICLE7_VS_ARTICLE2_COMPLETION_OVERLAP);
    }
}

}  // namespace orvanta
