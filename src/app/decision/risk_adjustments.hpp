#pragma once

// Risk adjustments of the pipeline after the conflict resolution: order documents with
// acceptance columns, important changes, extraction quality, and an article 7 main article
// that also shows completion of work.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/analysis/document_flags.hpp"
#include "app/model/result_model.hpp"

namespace orvanta {

// Tags that show completion of work (the mark of article 2 next to article 7).
inline constexpr std::array<std::string_view, 7> COMPLETION_TAGS_FOR_ART2_ART7_REVIEW{
    "completion_obligation", "deliverable", "inspection_acceptance", "construction_work", "system_development",
    "production_work",       "repair_work"};

// Right after the resolution.
void adjust_risk_after_resolution(const DocumentFlags& flags, bool excel_mismatch, std::string& risk_level,
                                  std::vector<std::string>& trigger_keys);

// The main article is article 7 and a completion tag scored.
bool has_article7_completion_overlap(const ArticleCandidate* main_candidate, const std::vector<Tag>& tags);

// A HIGH_RISK article 7 with completion wording becomes CAUTION.
void apply_article7_completion_overlap(const ArticleCandidate* main_candidate, const std::vector<Tag>& tags,
                                       std::string& risk_level, std::vector<std::string>& trigger_keys);

}  // namespace orvanta
