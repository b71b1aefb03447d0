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

void run_article1(std::string_view text, const std::vector<Tag>& tags, const RuleSet& rules,
                  std::vector<ArticleCandidate>& candidates, SpecificAnalyses& analyses) {
    keep_classification(classify_article1(text, tags, rules), &SpecificAnalyses::article1, candidates, analyses);
}

void run_article13(std::string_view text, const std::vector<Tag>& tags, const RuleSet& rules,
                   std::vector<ArticleCandidate>& candidates, SpecificAnalyses& analyses) {
    keep_classification(classify_article13(text, tags, rules), &SpecificAnalyses::article13, candidates, analyses);
}

void run_article15(std::string_view text, const std::vector<Tag>& tags, const RuleSet& rules,
                   std::vector<ArticleCandidate>& candidates, SpecificAnalyses& analyses) {
    keep_classification(classify_article15(text, tags, rules), &SpecificAnalyses::article15, candidates, analyses);
}

void run_article14(std::string_view text, const std::vector<Tag>& tags, const RuleSet& rules,
                   std::vector<ArticleCandidate>& candidates, SpecificAnalyses& analyses) {
    keep_classification(classify_article14(text, tags, rules), &SpecificAnalyses::article14, candidates, analyses);
}

void run_article8(std::string_view text, const std::vector<Tag>& tags, const RuleSet& rules,
                  std::vector<ArticleCandidate>& candidates, SpecificAnalyses& analyses) {
    keep_classification(classify_article8(text, tags, rules), &SpecificAnalyses::article8, candidates, analyses);
}

void run_article18(std::string_view text, const std::vector<Tag>& tags, const RuleSet& rules,
                   std::vector<ArticleCandidate>& candidates, SpecificAnalyses& analyses) {
    keep_classification(classify_article18(text, tags, rules), &SpecificAnalyses::article18, candidates, analyses);
}

void run_article5(std::string_view text, const std::vector<Tag>& tags, const RuleSet& rules,
                  std::vector<ArticleCandidate>& candidates, SpecificAnalyses& analyses) {
    keep_classification(classify_article5(text, tags, rules), &SpecificAnalyses::article5, candidates, analyses);
}

// The specific classifiers in the order they run: receipts, articles 1, 13, 15, 14, 8, 18, 5.
// Candidates keep this order, and the resolver's ties follow it.
constexpr std::array<ClassifierStage, 8> SPECIFIC_CLASSIFIERS{
    run_receipt, run_article1, run_article13, run_article15, run_article14, run_article8, run_article18, run_article5,
};

}  // namespace

SpecificAnalyses run_specific_classifiers(std::string_view text, const std::vector<Tag>& tags, const RuleSet& rules,
                                          std::vector<ArticleCandidate>& candidates) {
    SpecificAnalyses analyses;
    for (ClassifierStage stage : SPECIFIC_CLASSIFIERS) stage(text, tags, rules, candidates, analyses);
    return analyses;
}

}  // namespace orvanta
