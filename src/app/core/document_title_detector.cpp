/*
 * Returns a default-constructed TitleDetection whatever text and rules are given.
 */
#include "app/core/document_title_detector.hpp"

namespace orvanta {

TitleDetection detect_title(std::string_view text, const RuleSet& rules) {
    (void)text;
    (void)rules;
    return {};
}

}  // namespace orvanta
