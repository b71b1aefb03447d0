#include <gtest/gtest.h>

#include "app/model/result_model.hpp"

namespace orvanta {
namespace {

TEST(ResultModel, RelationConfidenceLevel) {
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
    EXPECT_EQ(std::count(a.disclaimer.begin(), a.disclaimer.end(), '\n'), 3);
    EXPECT_NE(a.disclaimer.back(), '\n');
    EXPECT_FALSE(a.main_candidate.has_value());
    DeterminationResult b;
    a.warnings.push_back("x");
    EXPECT_TRUE(b.warnings.empty());

    ChangeAmountAnalysis c;
    EXPECT_EQ(c.change_direction, "unknown");
    EXPECT_FALSE(c.before_amount || c.after_amount || c.delta_amount);
    EXPECT_EQ(PracticalChecklistItem{}.source, "rule");
    const Json rel = to_json(DocumentRelation{});
    EXPECT_EQ(rel["score_factors"].dump(), R"({"up":[],"down":[]})");
}

TEST(ResultModel, MainAndSubCandidatesKeepIdentityThroughCopies) {
    DeterminationResult r;
    ArticleCandidate same{"article_2", "第2号", 0.6, ArticleLevel::High, {}, {}};
    r.article_candidates = {same, same};
    r.main_candidate = 1;
    r.sub_candidates = {0};
    const DeterminationResult copy = r;
    EXPECT_EQ(copy.main(), &copy.article_candidates[1]);
    ASSERT_EQ(copy.subs().size(), 1u);
    EXPECT_EQ(copy.subs()[0], &copy.article_candidates[0]);
}

TEST(ResultModel, JsonKeysInFieldOrderWithNullForAbsent) {
    DeterminationResult r;
    r.file_path = "a.txt";
    r.article_candidates = {{"article_7", "第7号", 0.7, ArticleLevel::High, {"r"}, {"e"}}};
    r.main_candidate = 0;
    r.primary_amount = AmountCandidate{"total", "合計", std::nullopt, "", 0.5, AmountStatus::Unknown, ""};
    CrossDocKeys keys;
    keys.master_amount_limits = {{"上限", 5000000}};
    r.cross_doc_keys = keys;
    const Json j = to_json(r);
    std::vector<std::string> order;
    for (auto it = j.begin(); it != j.end(); ++it) order.push_back(it.key());
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(order[0], "file_path");
    EXPECT_EQ(order[4], "contract_formation");
    EXPECT_EQ(order.back(), "disclaimer");
    EXPECT_TRUE(j["contract_formation"].is_null());
    EXPECT_TRUE(j["estimated_tax"].is_null());
    EXPECT_TRUE(j["primary_amount"]["value"].is_null());
    EXPECT_EQ(j["main_candidate"]["article_id"], "article_7");
    EXPECT_EQ(j["cross_doc_keys"]["master_amount_limits"].dump(), R"([["上限",5000000]])");
    EXPECT_EQ(j["risk_level"], "UNKNOWN");

    DocumentRelation rel;
    rel.confidence = 0.65;
    rel.matched_keys = {
        {"order_no", RuleValue::map({{"left", RuleValue::text("A-1")}, {"right", RuleValue::text("A-1")}})}};
    const Json jr = to_json(rel);
    EXPECT_EQ(jr["confidence_level"], "medium");
    EXPECT_EQ(jr["matched_keys"].dump(), R"({"order_no":{"left":"A-1","right":"A-1"}})");
}

}  // namespace
}  // namespace orvanta
