#include "app/articles/specific_articles.hpp"

#include <array>
#include <type_traits>
#include <utility>

namespace orvanta {

namespace {

using ClassifierStage = void (*)(std::string_view text, const std::vector<Tag>& tags, const RuleSet& rules,
                                 std::vector<ArticleCandidate>& candidates, SpecificAnalyses& analyses);

// One classifier as a pipeline stage: its candidates appended, its analysis kept in its field.
template <auto classify, auto field>
void stage(std::string_view text, const std::vector<Tag>& tags, const RuleSet& rules,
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
    stage<classify_receipt, &SpecificAnalyses::receipt>,     stage<classify_article1, &SpecificAnalyses::article1>,
    stage<classify_article13, &SpecificAnalyses::article13>, stage<classify_article15, &SpecificAnalyses::article15>,
    stage<classify_article14, &SpecificAnalyses::article14>, stage<classify_article8, &SpecificAnalyses::article8>,
    stage<classify_article18, &SpecificAnalyses::article18>, stage<classify_article5, &SpecificAnalyses::article5>,
};

}  // namespace

SpecificAnalyses run_specific_classifiers(std::string_view text, const std::vector<Tag>& tags, const RuleSet& rules,
                                          std::vector<ArticleCandidate>& candidates) {
    SpecificAnalyses analyses;
    for (ClassifierStage run : SPECIFIC_CLASSIFIERS) run(text, tags, rules, candidates, analyses);
    return analyses;
}

}  // namespace orvanta
