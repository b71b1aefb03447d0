/*
 * Returns a ContractFormation whose level is "LOW" for any input, with every other field left at
 * its default.
 */
#include "app/core/contract_formation_detector.hpp"

namespace orvanta {

ContractFormation detect_contract_formation(std::string_view text, const RuleSet& rules) {
    (void)text;
    (void)rules;
    ContractFormation f;
    f.level = "LOW";
    return f;
}

}  // namespace orvanta
