#pragma once

// Yen amounts of the text, labelled by the words around them, and the primary amount (the
// candidate for the stated amount on which the tax is computed).

#include <optional>
#include <string_view>
#include <vector>

#include "app/base/term_matcher.hpp"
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
// The same over a scan of the text; the matcher that scanned it also scans the label windows, so
// it should hold amount_terms.
AmountExtraction extract_amounts(const TermHits& text, const RuleSet& rules);
// Every plain term the amount extractor searches for: text terms, label keywords, table headings
// and 円.
std::vector<std::string> amount_terms(const RuleSet& rules);

}  // namespace orvanta
