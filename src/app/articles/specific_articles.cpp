#include "app/articles/specific_articles.hpp"

#include <array>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvanta {

namespace {

using ClassifierStage = void (*)(const TermHits& text, const std::vector<Tag>& tags, const RuleSet& rules,
                                 std::vector<ArticleCandidate>& candidates, SpecificAnalyses& analyses);

template <typename Analysis>
using Classifier = Classification<Analysis> (*)(const TermHits& text, const std::vector<Tag>& tags,
                                                const RuleSet& rules);

// One classifier as a pipeline stage: its candidates appended, its analysis kept in its field.
template <typename Analysis, Classifier<Analysis> classify, auto field>
void stage(const TermHits& text, const std::vector<Tag>& tags, const RuleSet& rules,
           std::vector<ArticleCandidate>& candidates, SpecificAnalyses& analyses) {
    auto found = classify(text, tags, rules);
    if constexpr (std::is_same_v<decltype(found.analysis), Article14Analysis>) {
        analyses.goods_deposit_kept_out = found.candidates.empty() && (found.analysis.is_goods_deposit_candidate ||
                                                                       found.analysis.is_warehouse_deposit_candidate);
    }
    keep_classification(std::move(found), field, candidates, analyses);
}

// The specific classifiers in the order they run: receipts, articles 1, 13, 15, 14, 8, 18, 5.
// Candidates keep this order, and the resolver's ties follow it.
constexpr std::array<ClassifierStage, 8> SPECIFIC_CLASSIFIERS{
    stage<ReceiptAnalysis, classify_receipt, &SpecificAnalyses::receipt>,
    stage<Article1Analysis, classify_article1, &SpecificAnalyses::article1>,
    stage<Article13Analysis, classify_article13, &SpecificAnalyses::article13>,
    stage<Article15Analysis, classify_article15, &SpecificAnalyses::article15>,
    stage<Article14Analysis, classify_article14, &SpecificAnalyses::article14>,
    stage<Article8Analysis, classify_article8, &SpecificAnalyses::article8>,
    stage<Article18Analysis, classify_article18, &SpecificAnalyses::article18>,
    stage<Article5Analysis, classify_article5, &SpecificAnalyses::article5>,
};

// The classifiers' term lists; a misshapen section gives none, and its classifier meets the fault
// itself.
constexpr std::array<RuleSet::TermCollector, 8> CLASSIFIER_TERMS{
    receipt_terms,   article1_terms, article13_terms, article15_terms,
    article14_terms, article8_terms, article18_terms, article5_terms,
};

}  // namespace

std::vector<std::string> specific_article_terms(const RuleSet& rules) {
    return collect_terms(rules, CLASSIFIER_TERMS);
}

SpecificAnalyses run_specific_classifiers(const TermHits& text, const std::vector<Tag>& tags, const RuleSet& rules,
                                          std::vector<ArticleCandidate>& candidates) {
    SpecificAnalyses analyses;
    for (ClassifierStage run : SPECIFIC_CLASSIFIERS) run(text, tags, rules, candidates, analyses);
    return analyses;
}

}  // namespace orvanta
