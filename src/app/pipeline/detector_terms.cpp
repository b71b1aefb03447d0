/*
 * Combines the term lists of eight detectors into one list and registers it with the rule set
 * under the name "detector_terms". The matcher handed back comes from that rule set.
 */
#include "app/pipeline/detector_terms.hpp"

#include <array>

#include "app/analysis/amount_extractor.hpp"
#include "app/analysis/contract_formation_detector.hpp"
#include "app/analysis/cross_doc_keys.hpp"
#include "app/analysis/date_extractor.hpp"
#include "app/analysis/document_flags.hpp"
#include "app/analysis/tag_extractor.hpp"
#include "app/articles/article_classifier.hpp"
#include "app/articles/specific_articles.hpp"

namespace orvanta {

namespace {

// Lambdas adapt the word lists that take no rule set to the TermCollector signature. The order of
// entries is the order of the combined list.
constexpr std::array<RuleSet::TermCollector, 8> COLLECTORS{
    [](const RuleSet&) { return cross_doc_key_words(); },
    formation_terms,
    tag_terms,
    [](const RuleSet&) { return generic_scorer_terms(); },
    specific_article_terms,
    amount_terms,
    document_flag_terms,
    [](const RuleSet&) { return contract_date_words(); },
};

}  // namespace

std::vector<std::string> detector_terms(const RuleSet& rules) {
    return collect_terms(rules, COLLECTORS);
}

const TermMatcher& detector_term_matcher(const RuleSet& rules) {
    return rules.term_matcher("detector_terms", detector_terms);
}

}  // namespace orvanta
