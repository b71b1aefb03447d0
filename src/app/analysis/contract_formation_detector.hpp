#pragma once

// How strongly the text evidences a concluded contract rather than a mere offer.

#include <string_view>

#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// Scores the normalised text against the order-acceptance rules.
ContractFormation detect_contract_formation(std::string_view text, const RuleSet& rules);

}  // namespace orvanta
