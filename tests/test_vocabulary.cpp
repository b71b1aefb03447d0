#include <gtest/gtest.h>

#include <sstream>

#include "app/base/vocabulary.hpp"

namespace orvanta {
namespace {

// The texts are what JSON, reports and stored results carry: they must read back as the same value.
TEST(Vocabulary, TextsReadBackAndNothingElseDoes) {
    for (RiskLevel v : RISK_LEVELS) EXPECT_EQ(from_text(RISK_LEVELS, to_text(v)), v) << v;
    for (ArticleLevel v : ARTICLE_LEVELS) EXPECT_EQ(from_text(ARTICLE_LEVELS, to_text(v)), v) << v;
    for (AmountStatus v : AMOUNT_STATUSES) EXPECT_EQ(from_text(AMOUNT_STATUSES, to_text(v)), v) << v;

    EXPECT_EQ(to_text(RiskLevel::HighRisk), "HIGH_RISK");
    EXPECT_EQ(to_text(ArticleLevel::Medium), "MEDIUM");
    EXPECT_EQ(to_text(AmountStatus::NeedsReview), "needs_review");
    for (std::string_view odd : {"", "high_risk", "HIGH RISK", "Known", "needs-review"}) {
        EXPECT_FALSE(from_text(RISK_LEVELS, odd)) << odd;
        EXPECT_FALSE(from_text(AMOUNT_STATUSES, odd)) << odd;
    }
    std::ostringstream out;
    out << RiskLevel::Caution << ' ' << ArticleLevel::Low << ' ' << AmountStatus::Unknown;
    EXPECT_EQ(out.str(), "CAUTION LOW unknown");
}

// The level is taken at the thresholds themselves, from the unrounded score.
TEST(Vocabulary, LevelFromScore) {
    const struct {
        double score;
        ArticleLevel level;
    } cases[] = {
        {0.55, ArticleLevel::High},     {0.5499999, ArticleLevel::Medium}, {0.3, ArticleLevel::Medium},
        {0.2999999, ArticleLevel::Low}, {0.0, ArticleLevel::Low},          {1.0, ArticleLevel::High},
    };
    for (const auto& c : cases) EXPECT_EQ(level_from_score(c.score, 0.55, 0.3), c.level) << c.score;
    // A medium threshold above the high one never gives MEDIUM.
    EXPECT_EQ(level_from_score(0.6, 0.5, 0.7), ArticleLevel::High);
    EXPECT_EQ(level_from_score(0.4, 0.5, 0.7), ArticleLevel::Low);
}

}  // namespace
}  // namespace orvanta
