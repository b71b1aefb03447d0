#pragma once

// One automaton for every plain term the detectors search a whole text for, so that a
// determination reads its text once: the scan it gives is passed to each detector.

#include <string>
#include <vector>

#include "app/base/term_matcher.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// The term lists of every detector that takes a scan of the whole text, in pipeline order.
std::vector<std::string> detector_terms(const RuleSet& rules);

// The matcher over detector_terms, built on the first call and kept with the rule set.
const TermMatcher& detector_term_matcher(const RuleSet& rules);

}  // namespace orvanta
