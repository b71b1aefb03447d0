#include "app/decision/risk_adjustments.hpp"

#include <algorithm>

namespace orvanta {

void adjust_risk_after_resolution(const DocumentFlags& flags, bool excel_mismatch, std::string& risk_level,
                                  std::vector<std::string>& trigger_keys) {
    if (flags.order_doc_with_columns) {
        if (risk_level == "SAFE" || risk_level == "UNKNOWN") {
            risk_level = "CAUTION";
            trigger_keys.emplace_back("order_doc_with_acceptance_columns");
        } else if (risk_level == "CAUTION") {
            trigger_keys.emplace_back("order_doc_with_acceptance_columns");
        }
    }
    if (!flags.important_changes.empty()) trigger_keys.emplace_back("important_change_detected");
    // PDF quality (poor or caution) lifts SAFE to CAUTION too: adjust_risk_for_pdf_quality, right after.
    if (excel_mismatch && risk_level == "SAFE") risk_level = "CAUTION";
}

bool has_article7_completion_overlap(const ArticleCandidate* main_candidate, const std::vector<Tag>& tags) {
    if (!main_candidate || main_candidate->article_id != "article_7") return false;
    return std::any_of(tags.begin(), tags.end(), [](const Tag& t) {
        return t.score > 0.0 &&
               std::find(COMPLETION_TAGS_FOR_ART2_ART7_REVIEW.begin(), COMPLETION_TAGS_FOR_ART2_ART7_REVIEW.end(),
                         t.tag) != COMPLETION_TAGS_FOR_ART2_ART7_REVIEW.end();
    });
}

void apply_article7_completion_overlap(const ArticleCandidate* main_candidate, const std::vector<Tag>& tags,
                                       std::string& risk_level, std::vector<std::string>& trigger_keys) {
    if (risk_level == "HIGH_RISK" && has_article7_completion_overlap(main_candidate, tags)) {
        risk_level = "CAUTION";
        trigger_keys.emplace_back("article7_vs_article2_completion_overlap");
    }
}

}  // namespace orvanta
