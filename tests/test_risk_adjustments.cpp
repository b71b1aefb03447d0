/*
 * Checks the two risk-adjustment helpers. Each case starts from a given RiskLevel and a key list
 * that already holds "k", then compares the whole resulting level and key list. The lists show
 * that the helpers change the level in place through the reference and append trigger keys after
 * what is already there. The second test covers the article 7 completion-overlap check alone, then
 * the helper that applies it.
 */
#include <gtest/gtest.h>

#include "app/decision/risk_adjustments.hpp"

namespace orvanta {
namespace {

using Strings = std::vector<std::string>;

TEST(RiskAdjustments, AfterResolution) {
    DocumentFlags columns;
    columns.order_doc_with_columns = true;
    DocumentFlags changes;
    changes.important_changes = {{"委託料", "委託料"}};
    DocumentFlags both = columns;
    both.important_changes = changes.important_changes;
    struct Case {
        std::string name;
        DocumentFlags flags;
        bool excel_mismatch;
        RiskLevel level;
        RiskLevel want_level;
        Strings want_keys;
    };
    // Traced from the rows: acceptance columns raise Safe or Unknown to Caution and add their key.
    // They keep Caution but still add the key, and they leave HighRisk with no key added. A
    // workbook mismatch raises Safe only and adds no key. With both flags, the columns key comes
    // before the important-change key.
    const std::vector<Case> cases{
        {"columns lift safe",
         columns,
         false,
         RiskLevel::Safe,
         RiskLevel::Caution,
         {"k", "order_doc_with_acceptance_columns"}},
        {"columns lift unknown",
         columns,
         false,
         RiskLevel::Unknown,
         RiskLevel::Caution,
         {"k", "order_doc_with_acceptance_columns"}},
        {"columns keep caution and add the key",
         columns,
         false,
         RiskLevel::Caution,
         RiskLevel::Caution,
         {"k", "order_doc_with_acceptance_columns"}},
        {"columns leave high risk alone", columns, false, RiskLevel::HighRisk, RiskLevel::HighRisk, {"k"}},
        {"important changes",
         changes,
         false,
         RiskLevel::HighRisk,
         RiskLevel::HighRisk,
         {"k", "important_change_detected"}},
        {"both in order",
         both,
         false,
         RiskLevel::Safe,
         RiskLevel::Caution,
         {"k", "order_doc_with_acceptance_columns", "important_change_detected"}},
        {"workbook disagreement lifts safe", {}, true, RiskLevel::Safe, RiskLevel::Caution, {"k"}},
        {"workbook disagreement leaves unknown", {}, true, RiskLevel::Unknown, RiskLevel::Unknown, {"k"}},
        {"nothing", {}, false, RiskLevel::Safe, RiskLevel::Safe, {"k"}},
    };
    for (const auto& c : cases) {
        RiskLevel level = c.level;
        // Starting from a non-empty list proves the helper appends rather than replaces.
        Strings keys{"k"};
        adjust_risk_after_resolution(c.flags, c.excel_mismatch, level, keys);
        EXPECT_EQ(level, c.want_level) << c.name;
        EXPECT_EQ(keys, c.want_keys) << c.name;
    }
}

TEST(RiskAdjustments, Article7WithCompletionOfWork) {
    ArticleCandidate art7;
    art7.article_id = "article_7";
    ArticleCandidate art2;
    art2.article_id = "article_2";
    const auto tag = [](std::string name, double score) {
        Tag t;
        t.tag = std::move(name);
        t.score = score;
        return t;
    };
    const std::vector<Tag> completion{tag("continuous", 1.0), tag("inspection_acceptance", 0.5)};
    // Overlap needs an article_7 candidate and both tags with a positive score. The article_2
    // candidate, a null candidate and a list with continuous alone all give false.
    EXPECT_TRUE(has_article7_completion_overlap(&art7, completion));
    EXPECT_FALSE(has_article7_completion_overlap(&art2, completion));
    EXPECT_FALSE(has_article7_completion_overlap(nullptr, completion));
    EXPECT_FALSE(has_article7_completion_overlap(&art7, {tag("inspection_acceptance", 0.0)}));
    EXPECT_FALSE(has_article7_completion_overlap(&art7, {tag("continuous", 1.0)}));

    // From HighRisk the overlap lowers the level to Caution and records its key. The second call
    // shows that a Safe level is left as it is and nothing is added.
    RiskLevel level = RiskLevel::HighRisk;
    Strings keys;
    apply_article7_completion_overlap(&art7, completion, level, keys);
    EXPECT_EQ(level, RiskLevel::Caution);
    EXPECT_EQ(keys, Strings{"article7_vs_article2_completion_overlap"});
    level = RiskLevel::Safe;
    keys.clear();
    apply_article7_completion_overlap(&art7, completion, level, keys);
    EXPECT_EQ(level, RiskLevel::Safe);
    EXPECT_TRUE(keys.empty());
}

}  // namespace
}  // namespace orvanta
