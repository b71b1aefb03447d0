#pragma once

// How strongly the text evidences a concluded contract rather than a mere offer.

#include <string_view>

#include "app/base/term_matcher.hpp"
#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// Scores the normalised text against the order-acceptance rules. In an order or an application
// (`document_kind`), naming the acceptance form or its seal is no evidence of acceptance, and wording
// that the contract forms only on a separate acceptance makes the formation LOW.
ContractFormation detect_contract_formation(std::string_view text, const RuleSet& rules,
                                            std::string_view document_kind = {});
// The same over a scan of the text that holds (at least) formation_terms.
ContractFormation detect_contract_formation(const TermHits& text, const RuleSet& rules,
                                            std::string_view document_kind = {});
// Every plain term the formation detector searches for.
std::vector<std::string> formation_terms(const RuleSet& rules);

}  // namespace orvanta
