/*
 * Builds a map from each tag's name to its score, a later tag with the same name overwriting the
 * earlier score.
 */
#include "app/core/tag_extractor.hpp"

namespace orvanta {

std::vector<Tag> extract_tags(std::string_view text, const RuleSet& rules) {
    (void)text;
    (void)rules;
    return {};
}

TagScoreMap tag_score_map(const std::vector<Tag>& tags) {
    TagScoreMap out;
    for (const auto& t : tags) out[t.tag] = t.score;
    return out;
}

}  // namespace orvanta
