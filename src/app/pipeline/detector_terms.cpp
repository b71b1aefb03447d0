#include "app/pipeline/detector_terms.hpp"

#include <array>
#include <exception>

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

using Collector = std::vector<std::string> (*)(const RuleSet&);

constexpr std::array<Collector, 8> COLLECTORS{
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
    std::vector<std::string> terms;
    for (const Collector collect : COLLECTORS) {
        // A misshapen section gives no terms; its detector meets the fault itself, and a term the
        // matcher lacks is still found, by a search of its own.
        try {
            for (std::string& t : collect(rules)) terms.push_back(std::move(t));
        } catch (const std::exception&) {
            continue;
        }
    }
    return terms;
}

const TermMatcher& detector_term_matcher(const RuleSet& rules) {
    return rules.term_matcher("detector_terms", detector_terms);
}

}  // namespace orvanta
