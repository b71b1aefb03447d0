#pragma once

// Title line and document kind, from the first lines of the text and the title aliases.

#include <string>
#include <string_view>

#include "app/rules/rule_loader.hpp"

namespace orvanta {

struct TitleDetection {
    std::string title;                      // may be empty
    std::string document_kind = "unknown";  // from the matched alias entry
};

// Reads the normalised text against the title aliases. Never raises on ordinary input.
TitleDetection detect_title(std::string_view text, const RuleSet& rules);

// The name of a kind that is not taxable as such (an invoice, a quotation ...), or of an order kind
// when the document is only an offer; empty otherwise. From the title aliases.
std::string not_taxable_kind(std::string_view document_kind, bool offer, const RuleSet& rules);

}  // namespace orvanta
