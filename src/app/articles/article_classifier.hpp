#pragma once

// The generic article scorer: article 2 (contract for work), article 7 (continuous-transaction
// master contract) and the non-taxable mandate, rated from the requirement tags alone.

#include <string>
#include <string_view>
#include <vector>

#include "app/base/term_matcher.hpp"
#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// One candidate per present rule, in the order article 2, article 7, mandate.
std::vector<ArticleCandidate> classify_articles(std::string_view text, const std::vector<Tag>& tags,
                                                const RuleSet& rules);
// The same over a scan of the text that holds (at least) generic_scorer_terms.
std::vector<ArticleCandidate> classify_articles(const TermHits& text, const std::vector<Tag>& tags,
                                                const RuleSet& rules);
// The plain terms the generic scorer searches the whole text for (a short term without renewal).
std::vector<std::string> generic_scorer_terms();

}  // namespace orvanta
