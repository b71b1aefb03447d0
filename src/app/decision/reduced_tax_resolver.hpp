#pragma once

// Whether the transitional reduced stamp duty of real-estate transfer contracts (article 1) or
// construction contracts (article 2) applies, may apply (no contract date), or is not in question.

#include <optional>
#include <vector>

#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// Absent when no reduced rate is in question. `article1_real_estate_transfer` is the article 1
// classifier's mark of a real-estate transfer, when it produced a candidate.
std::optional<ReducedTaxAnalysis> resolve_reduced_tax(
    const ArticleCandidate* main_candidate, const std::optional<AmountCandidate>& primary_amount,
    const std::vector<Tag>& tags, const std::optional<ContractDateAnalysisModel>& contract_date_analysis,
    const RuleSet& rules, bool article1_real_estate_transfer = false);

}  // namespace orvanta
