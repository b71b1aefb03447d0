#pragma once

// Requirement tags: the tag definitions of the rule set turned into scored Tag records.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// Tag name -> score; lookups by string_view work without a copy.
using TagScoreMap = std::map<std::string, double, std::less<>>;

// The tags that matched the normalised text, in the order of the tag definitions.
std::vector<Tag> extract_tags(std::string_view text, const RuleSet& rules);

// Tag name -> score; a later record of the same name replaces an earlier one.
TagScoreMap tag_score_map(const std::vector<Tag>& tags);

}  // namespace orvanta
