#pragma once

// How strongly the text evidences a concluded contract rather than a mere offer.

#include <string_view>

#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// Scores the normalised text against the order-acceptance rules. In an order or an application
// (`document_kind`), naming the acceptance form or its seal is no evidence of acceptance, and wording
// that the contract forms only on a separate acceptance makes the formation LOW.
ContractFormation detect_contract_formation(std::string_view text, const RuleSet& rules,
                                            std::string_view document_kind = {});

}  // namespace orvanta
