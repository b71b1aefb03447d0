#pragma once

// Requirement tags: the tag definitions of the rule set turned into scored Tag records.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/term_matcher.hpp"
#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// Tags that show completion of work: the mark of a contract for work (article 2).
inline constexpr std::array<std::string_view, 7> COMPLETION_TAGS{
    "completion_obligation", "deliverable", "inspection_acceptance", "construction_work", "system_development",
    "production_work",       "repair_work"};

// True when one of the COMPLETION_TAGS scored above 0.
bool has_completion_tag(const std::vector<Tag>& tags);

// Tag name -> score; lookups by string_view work without a copy.
using TagScoreMap = std::map<std::string, double, std::less<>>;

// The tags that matched the normalised text, in the order of the tag definitions.
std::vector<Tag> extract_tags(std::string_view text, const RuleSet& rules);
// The same over a scan of the text that holds (at least) tag_terms.
std::vector<Tag> extract_tags(const TermHits& text, const RuleSet& rules);
// Every plain term the tags search for.
std::vector<std::string> tag_terms(const RuleSet& rules);

// Tag name -> score; a later record of the same name replaces an earlier one.
TagScoreMap tag_score_map(const std::vector<Tag>& tags);

}  // namespace orvanta
