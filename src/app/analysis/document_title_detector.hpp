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

}  // namespace orvanta
