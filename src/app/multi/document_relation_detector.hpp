#pragma once

// Which documents of a run belong together (order and acceptance, contract and amendment, master
// and individual, quotation and order, contract and attachment): the kinds give the candidate
// type, matching keys, amounts and parties the confidence, every contribution a readable factor.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/model/result_model.hpp"

namespace orvanta {

// Every pair i < j, in that order; kept from confidence 0.5, or with a conflicting point.
std::vector<DocumentRelation> detect_relations(const std::vector<DeterminationResult>& documents);

struct AmountComparison {
    std::string kind;   // matched | tax_equivalent | near | conflict | none
    RuleValue details;  // {left, right}; empty for none
};
AmountComparison compare_amounts(std::optional<std::int64_t> left, std::optional<std::int64_t> right);

}  // namespace orvanta
