#pragma once

// The specific articles, each one module: its classifier, its branch of the conflict resolution,
// its review points. This file lists them in the order the pipeline runs their classifiers, and
// keeps what each found for the later stages.

#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/articles/article13_classifier.hpp"
#include "app/articles/article14_classifier.hpp"
#include "app/articles/article15_classifier.hpp"
#include "app/articles/article18_classifier.hpp"
#include "app/articles/article1_classifier.hpp"
#include "app/articles/article5_classifier.hpp"
#include "app/articles/article8_classifier.hpp"
#include "app/articles/article_support.hpp"
#include "app/articles/receipt_classifier.hpp"
#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// What the specific classifiers found, one field per article, each present only when its
// classifier produced a candidate (the only form in which the later stages read it).
struct SpecificAnalyses {
    std::optional<Article1Analysis> article1;
    std::optional<Article13Analysis> article13;
    std::optional<Article15Analysis> article15;
    std::optional<Article14Analysis> article14;
    std::optional<Article8Analysis> article8;
    std::optional<Article18Analysis> article18;
    std::optional<Article5Analysis> article5;
    std::optional<ReceiptAnalysis> receipt;
    // Article 14 found a deposit of goods and kept the document out: no candidate and no analysis,
    // but the finding still says the document is outside the schedule when nothing else is taxable.
    bool goods_deposit_kept_out = false;
};

// Runs every specific classifier in order over a scan of the text that holds (at least)
// specific_article_terms, appending their candidates.
SpecificAnalyses run_specific_classifiers(const TermHits& text, const std::vector<Tag>& tags, const RuleSet& rules,
                                          std::vector<ArticleCandidate>& candidates);
// Every plain term the specific classifiers search the whole text for.
std::vector<std::string> specific_article_terms(const RuleSet& rules);

// Appends the candidates and keeps the analysis in its field when there is a candidate.
template <typename Analysis>
void keep_classification(Classification<Analysis> found, std::optional<Analysis> SpecificAnalyses::*field,
                         std::vector<ArticleCandidate>& candidates, SpecificAnalyses& analyses) {
    if (found.candidates.empty()) return;
    candidates.insert(candidates.end(), std::make_move_iterator(found.candidates.begin()),
                      std::make_move_iterator(found.candidates.end()));
    analyses.*field = std::move(found.analysis);
}

}  // namespace orvanta
