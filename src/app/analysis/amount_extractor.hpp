#pragma once

// Yen amounts of the text, labelled by the words around them, and the primary amount (the
// candidate for the stated amount on which the tax is computed).

#include <optional>
#include <string_view>
#include <vector>

#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

struct AmountExtraction {
    // One per amount found, in text order; an estimated monthly total comes last.
    std::vector<AmountCandidate> candidates;
    // Built anew; may equal a candidate in its values.
    std::optional<AmountCandidate> primary;
};

// Empty text gives no candidates and no primary. An invalid period pattern in the amount
// rules raises RuleLoadError.
AmountExtraction extract_amounts(std::string_view text, const RuleSet& rules);

}  // namespace orvanta
