#pragma once

// Chooses the main article, the risk level and the trigger keys from competing candidates:
// a fixed precedence chain of the specific articles, each step deciding with its article's branch
// body, then the generic fallback for articles 2 and 7 and the non-taxable mandate.

#include <optional>
#include <string>
#include <vector>

#include "app/articles/article_hooks.hpp"
#include "app/articles/specific_articles.hpp"
#include "app/model/result_model.hpp"

namespace orvanta {

Resolution resolve(const std::vector<ArticleCandidate>& candidates,
                   const std::optional<AmountCandidate>& primary_amount, const ResolveFlags& flags = {},
                   const SpecificAnalyses& analyses = {});

// Exposed for tests only.
namespace conflict_resolver_detail {
// The adjustment that ends every specific branch: flag keys, then the risk level.
void apply_cross_cutting_warnings(const ResolveFlags& flags, RiskLevel& risk_level,
                                  std::vector<std::string>& trigger_keys);
}  // namespace conflict_resolver_detail

}  // namespace orvanta
