/*
 * Tests the result model's derived relation confidence level, the default field values, and that
 * main and sub candidates, stored as indexes, point into each copy's own candidate list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/model/result_model.hpp"

namespace orvanta {
namespace {

TEST(ResultModel, RelationConfidenceLevel) {
    // Bands: below 0.5 is candidate, 0.5 up to 0.6 is low, 0.6 up to 0.8 is medium, and 0.8 or
    // more is high. So 0.59 is low and 0.6 is medium.
    const std::vector<std::pair<double, std::string>> cases{{0.0, "candidate"}, {0.49, "candidate"}, {0.5, "low"},
                                                            {0.59, "low"},      {0.6, "medium"},     {0.79, "medium"},
                                                            {0.8, "high"},      {1.0, "high"}};
    for (const auto& [confidence, level] : cases) {
        DocumentRelation r;
        r.confidence = confidence;
        EXPECT_EQ(r.confidence_level(), level) << confidence;
    }
}

TEST(ResultModel, Defaults) {
    DeterminationResult a;
    EXPECT_EQ(a.risk_level, RiskLevel::Unknown);
    EXPECT_EQ(a.delivery_mode, "未定");
    EXPECT_EQ(a.disclaimer, DEFAULT_DISCLAIMER);
    // The disclaimer has four lines: three newlines and no trailing one.
    EXPECT_EQ(std::count(a.disclaimer.begin(), a.disclaimer.end(), '\n'), 3);
    EXPECT_NE(a.disclaimer.back(), '\n');
    EXPECT_FALSE(a.main_candidate.has_value());
    DeterminationResult b;
    // Adding to a's warnings leaves the separately made b empty, so defaults are not shared
    // between instances.
    a.warnings.push_back("x");
    EXPECT_TRUE(b.warnings.empty());

    ChangeAmountAnalysis c;
    EXPECT_EQ(c.change_direction, "unknown");
    EXPECT_FALSE(c.before_amount || c.after_amount || c.delta_amount);
    EXPECT_EQ(PracticalChecklistItem{}.source, "rule");
}

TEST(ResultModel, MainAndSubCandidatesKeepIdentityThroughCopies) {
    DeterminationResult r;
    // Both candidates are equal, so only address comparison shows that main() picks index 1 inside
    // the copy, not in r.
    ArticleCandidate same{"article_2", "第2号", 0.6, ArticleLevel::High, {}, {}};
    r.article_candidates = {same, same};
    r.main_candidate = 1;
    r.sub_candidates = {0};
    const DeterminationResult copy = r;
    EXPECT_EQ(copy.main(), &copy.article_candidates[1]);
    ASSERT_EQ(copy.subs().size(), 1u);
    EXPECT_EQ(copy.subs()[0], &copy.article_candidates[0]);
}

}  // namespace
}  // namespace orvanta
