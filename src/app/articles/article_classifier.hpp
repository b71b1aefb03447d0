#pragma once

// The generic article scorer: article 2 (contract for work), article 7 (continuous-transaction
// master contract) and the non-taxable mandate, rated from the requirement tags alone.

#include <string_view>
#include <vector>

#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// One candidate per present rule, in the order article 2, article 7, mandate.
std::vector<ArticleCandidate> classify_articles(std::string_view text, const std::vector<Tag>& tags,
                                                const RuleSet& rules);

}  // namespace orvanta
