#include "app/articles/specific_articles.hpp"

#include <array>

namespace orvanta {

namespace {

using ClassifierStage = void (*)(std::string_view text, const std::vector<Tag>& tags, const RuleSet& rules,
                                 std::vector<ArticleCandidate>& candidates, SpecificAnalyses& analyses);

void run_receipt(std::string_view text, const std::vector<Tag>& tags, const RuleSet& rules,
                 std::vector<ArticleCandidate>& candidates, SpecificAnalyses& analyses) {
    keep_classification(classify_receipt(text, tags, rules), &SpecificAnalyses::receipt, candidates, analyses);
}

// The specific classifiers in the order they run: receipts, articles 1, 13, 15, 14, 8, 18, 5.
// Candidates keep this order, and the resolver's ties follow it.
constexpr std::array<ClassifierStage, 1> SPECIFIC_CLASSIFIERS{
    run_receipt,
};

}  // namespace

SpecificAnalyses run_specific_classifiers(std::string_view text, const std::vector<Tag>& tags, const RuleSet& rules,
                                          std::vector<ArticleCandidate>& candidates) {
    SpecificAnalyses analyses;
    for (ClassifierStage stage : SPECIFIC_CLASSIFIERS) stage(text, tags, rules, candidates, analyses);
    return analyses;
}

}  // namespace orvanta
