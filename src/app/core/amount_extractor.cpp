/*
 * Returns a default-constructed AmountExtraction whatever text and rules are given.
 */
#include "app/core/amount_extractor.hpp"

namespace orvanta {

AmountExtraction extract_amounts(std::string_view text, const RuleSet& rules) {
    (void)text;
    (void)rules;
    return {};
}

}  // namespace orvanta
