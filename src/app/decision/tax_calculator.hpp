#pragma once

// The estimated stamp duty of the main article, from the tax tables, with a note explaining it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

struct TaxCalculation {
    std::optional<std::int64_t> tax;  // absent when no figure can be given
    std::string note;
};

TaxCalculation calculate_tax(std::string_view article_id, const std::optional<AmountCandidate>& primary_amount,
                             const RuleSet& rules);

// The tier whose bounds hold the amount (min_exclusive < amount <= max_inclusive, a missing
// bound meaning none); the first match wins. Shared with the reduced-rate resolver.
std::optional<std::int64_t> lookup_tier_tax(const RuleValue& tiers, std::int64_t amount);

}  // namespace orvanta
