#pragma once

#include <string>
#include <vector>

#include "app/rules/rule_loader.hpp"

namespace orvanta {

// Minimal check of a loaded rule set; an empty list means it passed. A value of an
// unexpected shape (a tag entry that is not a mapping) throws RuleLoadError.
std::vector<std::string> validate(const RuleSet& rs);

}  // namespace orvanta
