#include "app/analysis/contract_formation_detector.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/analysis/document_flags.hpp"
#include "app/base/regex.hpp"
#include "app/base/term_matcher.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

constexpr double DEFAULT_POSITIVE_TARGET = 3.0;
constexpr double DEFAULT_NEGATIVE_TARGET = 2.0;
// A full negative evidence takes this much off a full positive one.
constexpr double NEGATIVE_FACTOR = 0.6;

// Sum of the weights of the entries whose term occurs; an entry listed twice counts twice. Terms in
// `ignored` do not count.
double matched_weight(const TermHits& hits, const std::vector<WeightedTerm>& terms, std::vector<std::string>& matched,
                      const std::vector<std::string>& ignored = {}) {
    double sum = 0.0;
    for (const WeightedTerm& t : terms) {
        if (!hits.contains(t.term)) continue;
        if (std::find(ignored.begin(), ignored.end(), t.term) != ignored.end()) continue;
        matched.push_back(t.term);
        sum += t.weight;
    }
    return sum;
}

double saturate(double sum, double target) {
    return target > 0.0 ? std::min(1.0, sum / target) : 0.0;
}

// The positive and negative terms, for one pass over the text.
std::vector<std::string> weighted_term_texts(const RuleSet& rules) {
    std::vector<std::string> terms;
    for (const char* key : {"positive_terms", "negative_terms"}) {
        for (WeightedTerm& t : weighted_terms(rules.order_acceptance(), key)) terms.push_back(std::move(t.term));
    }
    return terms;
}

// The first text that says the contract forms only on a separate acceptance, if any.
std::optional<std::string> separate_acceptance(std::string_view text, const RuleValue& cfg) {
    for (const auto& pattern : term_list(cfg, "separate_acceptance_patterns")) {
        if (auto m = rule_pattern("separate_acceptance_patterns", pattern).search(text)) return std::string(m->str());
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> formation_terms(const RuleSet& rules) {
    return weighted_term_texts(rules);
}

ContractFormation detect_contract_formation(std::string_view text, const RuleSet& rules,
                                            std::string_view document_kind) {
    return detect_contract_formation(rules.term_matcher("contract_formation", weighted_term_texts).scan(text), rules,
                                     document_kind);
}

ContractFormation detect_contract_formation(const TermHits& hits, const RuleSet& rules,
                                            std::string_view document_kind) {
    const std::string_view text = hits.text();
    const RuleValue& cfg = rules.order_acceptance();
    ContractFormation result;
    const bool order_only = std::find(APPLICATION_OR_ORDER_ONLY_KINDS.begin(), APPLICATION_OR_ORDER_ONLY_KINDS.end(),
                                      document_kind) != APPLICATION_OR_ORDER_ONLY_KINDS.end();
    // An order that names the acceptance form asks for it; only the other side's act accepts.
    const std::vector<std::string> ignored =
        order_only ? term_list(cfg, "acceptance_form_terms") : std::vector<std::string>{};

    const double positive =
        matched_weight(hits, weighted_terms(cfg, "positive_terms"), result.matched_positive_terms, ignored);
    const double negative = matched_weight(hits, weighted_terms(cfg, "negative_terms"), result.matched_negative_terms);

    const RuleValue& saturation = section(cfg, "saturation");
    const double pos_norm =
        saturate(positive, number_or(saturation, "positive_target_weight", DEFAULT_POSITIVE_TARGET));
    const double neg_norm =
        saturate(negative, number_or(saturation, "negative_target_weight", DEFAULT_NEGATIVE_TARGET));
    double score = std::clamp(pos_norm - NEGATIVE_FACTOR * neg_norm, 0.0, 1.0);
    if (order_only) {
        if (auto offer = separate_acceptance(text, cfg)) {
            result.matched_negative_terms.push_back(std::move(*offer));
            score = 0.0;
        }
    }

    const Thresholds th = thresholds_of(cfg);
    result.level = level_from_score(score, th);
    result.reason = level_reason(cfg, result.level);
    result.score = round3(score);
    return result;
}

}  // namespace orvanta
