#pragma once

// Risk adjustments of the pipeline after the conflict resolution: order documents with
// acceptance columns, important changes (an amendment without one is SAFE), a workbook amount in doubt, and an article
// 7 main article that also shows completion of work.

#include <string>
#include <vector>

#include "app/analysis/document_flags.hpp"
#include "app/model/result_model.hpp"

namespace orvanta {

// Right after the resolution.
void adjust_risk_after_resolution(const DocumentFlags& flags, bool excel_mismatch, RiskLevel& risk_level,
                                  std::vector<std::string>& trigger_keys);

// The main article is article 7 and a completion tag scored.
bool has_article7_completion_overlap(const ArticleCandidate* main_candidate, const std::vector<Tag>& tags);

// A HIGH_RISK article 7 with completion wording becomes CAUTION.
void apply_article7_completion_overlap(const ArticleCandidate* main_candidate, const std::vector<Tag>& tags,
                                       RiskLevel& risk_level, std::vector<std::string>& trigger_keys);

}  // namespace orvanta
