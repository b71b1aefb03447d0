#pragma once

// Turns the ordered trigger keys of a determination into warning texts taken from the rule files,
// and adds one warning per referenced document.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/analysis/document_flags.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

struct WarningExtra {
    std::vector<ReferenceHit> reference_hits;
    std::vector<ImportantChange> important_changes;
};

std::vector<std::string> generate_warnings(const std::vector<std::string>& trigger_keys, const RuleSet& rules,
                                           const WarningExtra& extra = {});

// Fills a template from the rule files: {name} placeholders from `values`, "{{" and "}}" for one
// brace. Any other placeholder or a lone brace throws RuleLoadError, naming the template.
std::string format_rule_template(std::string_view tpl, const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace orvanta
