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
    // How the figure taxed was reached, when it is not the primary amount; `note` begins with it.
    std::string basis = {};
};

TaxCalculation calculate_tax(std::string_view article_id, const std::optional<AmountCandidate>& primary_amount,
                             const RuleSet& rules);

// An article whose tax is one figure whatever the amount (articles 5, 7, 8, 13, 14 and 18).
bool is_fixed_tax_article(std::string_view article_id);

// The tax the table of `table_name` gives a document without a stated amount.
std::int64_t no_amount_tax(const RuleSet& rules, std::string_view table_name);

// The tier whose bounds hold the amount (min_exclusive < amount <= max_inclusive, a missing
// bound meaning none); the first match wins. Shared with the reduced-rate resolver.
std::optional<std::int64_t> lookup_tier_tax(const RuleValue& tiers, std::int64_t amount);

}  // namespace orvanta
