/*
 * Checks classify_articles, which turns the document text and a list of scored tags into one
 * candidate per article rule present, each with a score, a level, reasons and evidence. Each test
 * builds a rule set from YAML text, passes tags made by the tag helper, and reads a candidate back
 * by its article id. Together the cases pin down the weighted sum over a saturation target, the
 * level taken before rounding, the head-of-text title lift for article 2, the short-term penalty
 * and exclusion for article 7, the marker cap for the mandate rule, and the order and size of
 * reasons and evidence.
 */
#include <gtest/gtest.h>

#include "app/articles/article_classifier.hpp"
#include "rule_set_builder.hpp"

namespace orvanta {
namespace {

using test::make_rules;

// Builds one Tag record; snippets and label default to empty, and an empty label makes the
// evidence line show the tag name instead, as the evidence test shows.
Tag tag(std::string name, double score, std::vector<std::string> snippets = {}, std::string label = "") {
    Tag t;
    t.tag = std::move(name);
    t.score = score;
    t.evidence_snippets = std::move(snippets);
    t.label = std::move(label);
    return t;
}

// Linear search by article_id that returns a pointer into cs, so the vector must outlive the
// pointer; returns nullptr when no candidate has that id.
const ArticleCandidate* find(const std::vector<ArticleCandidate>& cs, std::string_view id) {
    for (const auto& c : cs) {
        if (c.article_id == id) return &c;
    }
    return nullptr;
}

// Article 2 rule used by most tests: deliverable has no weight and counts as 1.0, so deliverable
// alone at score 1.0 gives 1.0 / 2.5 = 0.4 under the default target; the title lift tested below
// applies to this candidate.
constexpr std::string_view ART2_RULE = R"(
article_id: article_2
article_name: 第2号文書
positive_tags:
  - {tag: completion_obligation, weight: 1.0}
  - {tag: deliverable}
  - {tag: inspection_acceptance, weight: 1.0}
negative_tags:
  - {tag: no_completion_guarantee, weight: 1.0}
thresholds: {high: 0.55, medium: 0.3}
reasons_template: {high: 請負の要素が強い, medium: 請負の要素あり, low: 請負の要素は弱い}
)";

// Article 7 rule: one tag of weight 1.5 over a target of 2.5, so continuous at score 1.0 gives
// 0.6, a High under the thresholds an empty map yields (0.55 and 0.3).
constexpr std::string_view ART7_RULE = R"(
article_id: article_7
article_name: 第7号文書
positive_tags: [{tag: continuous, weight: 1.5}]
thresholds: {}
saturation: {positive_target_weight: 2.5}
reasons_template: {high: 継続取引}
)";

// Mandate rule with neither a reasons template nor thresholds, so its reasons start with the tag
// lines, as the template-less test checks.
constexpr std::string_view MANDATE_RULE = R"(
article_id: non_taxable_mandate
article_name: 準委任
positive_tags: [{tag: mandate}]
thresholds: {}
)";

// Rule set holding all three candidates; the keys passed to make_rules differ from the article ids
// the candidates report.
RuleSet three_rules() {
    return make_rules({{"article2", ART2_RULE}, {"article7", ART7_RULE}, {"non_taxable_mandate", MANDATE_RULE}});
}

// Each case reads only the article 2 candidate; the score is the sum of weight times tag score
// over the target, less the negative share, and a tag with no positive hit leaves zero.
TEST(ArticleClassifier, ScoreFromWeightedTags) {
    const RuleSet rules = three_rules();
    struct Case {
        std::vector<Tag> tags;
        double score;
        ArticleLevel level;
    };
    const std::vector<Case> cases{
        // 1.0 + 1.0 + 0.5 = 2.5 reaches the default positive target.
        {{tag("completion_obligation", 1.0), tag("deliverable", 1.0), tag("inspection_acceptance", 0.5)},
         1.0,
         ArticleLevel::High},
        // One full negative tag takes off half of its normalised weight (1.0 / 2.0 / 2).
        {{tag("completion_obligation", 1.0), tag("deliverable", 1.0), tag("inspection_acceptance", 0.5),
          tag("no_completion_guarantee", 1.0)},
         0.75,
         ArticleLevel::High},
        // No positive tag: zero whatever the negatives.
        {{tag("no_completion_guarantee", 1.0)}, 0.0, ArticleLevel::Low},
        {{}, 0.0, ArticleLevel::Low},
        // A tag scoring 0 is not a hit.
        {{tag("deliverable", 0.0)}, 0.0, ArticleLevel::Low},
        {{tag("deliverable", 1.0)}, 0.4, ArticleLevel::Medium},
        {{tag("deliverable", 0.5), tag("deliverable", 1.0)}, 0.4, ArticleLevel::Medium},  // the later record counts
    };
    for (const auto& c : cases) {
        const auto out = classify_articles("本文", c.tags, rules);
        const ArticleCandidate* art2 = find(out, "article_2");
        ASSERT_NE(art2, nullptr);
        // The reasons are printed on failure, so the tags that were counted show in the message.
        EXPECT_DOUBLE_EQ(art2->score, c.score) << ::testing::PrintToString(art2->reasons);
        EXPECT_EQ(art2->level, c.level);
    }
}

// 0.5496 / 1.0 stays below the High threshold of 0.55 and gives Medium, while the reported score
// is rounded to two places as 0.55; the level must come from the value before rounding.
TEST(ArticleClassifier, LevelComesFromTheUnroundedScore) {
    const RuleSet rules = make_rules({{"article2", R"(
article_id: article_2
positive_tags: [{tag: x, weight: 0.5496}]
thresholds: {}
saturation: {positive_target_weight: 1.0}
)"}});
    const auto out = classify_articles("本文", {tag("x", 1.0)}, rules);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].level, ArticleLevel::Medium);
    EXPECT_DOUBLE_EQ(out[0].score, 0.55);
}

// Each listing of a tag adds its weight, so x at 1.0 counts 1.0 + 1.0 = 2.0 over the default
// target 2.5, giving 0.8, and the reason names x once per listing.
TEST(ArticleClassifier, TagListedTwiceCountsTwice) {
    const RuleSet rules = make_rules({{"article2", R"(
article_id: article_2
positive_tags: [{tag: x}, {tag: x}]
thresholds: {}
)"}});
    const auto out = classify_articles("本文", {tag("x", 1.0)}, rules);
    EXPECT_DOUBLE_EQ(out[0].score, 0.8);
    EXPECT_EQ(out[0].reasons, (std::vector<std::string>{"肯定タグ：x, x"}));
}

// The title is looked for in the first 160 characters, counted as characters, not bytes: 153
// letters plus the seven-character title end exactly at 160 and count, while 160 letters push the
// title past the head.
TEST(ArticleClassifier, ContractForWorkTitleLiftsArticle2) {
    const RuleSet rules = three_rules();
    const std::string title = "業務委託契約書\n";
    const std::string far_title = std::string(160, 'a') + "業務委託契約書";
    struct Case {
        std::string name;
        std::string text;
        std::vector<Tag> tags;
        double score;
        ArticleLevel level;
        std::string reason;
    };
    // A Low is raised to exactly 0.3 and Medium, a Medium with completion evidence to 0.55 and
    // High, a High is left alone, and the first reason gets a suffix naming which lift applied.
    const std::vector<Case> cases{
        {"low is guaranteed medium",
         title,
         {},
         0.3,
         ArticleLevel::Medium,
         "請負の要素は弱い（請負契約書系の表題を検出し、第2号候補を保証）"},
        {"medium with completion becomes high",
         title,
         {tag("deliverable", 1.0)},
         0.55,
         ArticleLevel::High,
         "請負の要素あり（請負契約書系の表題と成果完成要素を検出し、第2号候補を強化）"},
        {"no completion guarantee blocks the lift",
         title,
         {tag("no_completion_guarantee", 0.2)},
         0.0,
         ArticleLevel::Low,
         "請負の要素は弱い"},
        {"title after the 160th character lifts nothing", far_title, {}, 0.0, ArticleLevel::Low, "請負の要素は弱い"},
        {"title at the very end of the head counts",
         std::string(153, 'a') + "業務委託契約書",
         {},
         0.3,
         ArticleLevel::Medium,
         "請負の要素は弱い（請負契約書系の表題を検出し、第2号候補を保証）"},
        {"high stays as it is",
         title,
         {tag("completion_obligation", 1.0), tag("deliverable", 1.0), tag("inspection_acceptance", 1.0)},
         1.0,
         ArticleLevel::High,
         "請負の要素が強い"},
    };
    for (const auto& c : cases) {
        const auto out = classify_articles(c.text, c.tags, rules);
        const ArticleCandidate* art2 = find(out, "article_2");
        ASSERT_NE(art2, nullptr) << c.name;
        EXPECT_DOUBLE_EQ(art2->score, c.score) << c.name;
        EXPECT_EQ(art2->level, c.level) << c.name;
        ASSERT_FALSE(art2->reasons.empty()) << c.name;
        EXPECT_EQ(art2->reasons[0], c.reason) << c.name;
    }
}

// A Medium from a tag outside the completion set keeps its 0.4 and its level even with a contract
// title at the head.
TEST(ArticleClassifier, MediumWithoutCompletionEvidenceIsNotLifted) {
    const RuleSet rules = make_rules({{"article2", R"(
article_id: article_2
positive_tags: [{tag: other}]
thresholds: {}
)"}});
    const auto out = classify_articles("請負契約書", {tag("other", 1.0)}, rules);
    EXPECT_DOUBLE_EQ(out[0].score, 0.4);
    EXPECT_EQ(out[0].level, ArticleLevel::Medium);
}

// Without duration_rules in the rule, a short-term word and a no-renewal word must both appear to
// lower 0.6 to 0.4; either alone, or empty text, leaves 0.6.
TEST(ArticleClassifier, ShortTermWithoutRenewalLowersArticle7) {
    const RuleSet rules = three_rules();
    // 1.5 * 1.0 / 2.5 = 0.6 before the adjustment.
    const std::vector<Tag> tags{tag("continuous", 1.0)};
    struct Case {
        std::string text;
        double score;
        ArticleLevel level;
        bool penalised;
    };
    const std::vector<Case> cases{
        {"契約期間は3か月とし、本件限りとする。", 0.4, ArticleLevel::Medium, true},
        {"契約期間は12か月とし、更新しない。", 0.4, ArticleLevel::Medium, true},  // 12か月 holds 2か月
        {"契約期間は3か月とする。", 0.6, ArticleLevel::High, false},
        {"本件限りとする。", 0.6, ArticleLevel::High, false},
        {"", 0.6, ArticleLevel::High, false},
    };
    for (const auto& c : cases) {
        const auto out = classify_articles(c.text, tags, rules);
        const ArticleCandidate* art7 = find(out, "article_7");
        ASSERT_NE(art7, nullptr);
        EXPECT_DOUBLE_EQ(art7->score, c.score) << c.text;
        EXPECT_EQ(art7->level, c.level) << c.text;
        // The reason keeps the template of the level before the adjustment.
        EXPECT_EQ(art7->reasons[0], c.penalised ? "継続取引（短期・更新なしの兆候を検出し減点）" : "継続取引")
            << c.text;
    }
}

// Duration rules appended to the article 7 YAML: the labels that introduce a stated term, the
// renewal and no-renewal wording, and the reason text used for the exclusion.
constexpr std::string_view DURATION_RULES = R"(duration_rules:
  term_labels: [契約期間, 有効期間, 本契約の期間]
  renewal_terms: [自動的に更新, 更新する, 延長する]
  no_renewal_terms: [更新しない, 本件限り]
  short_term_excluded_reason: 3か月以内・更新なし
)";

// A stated term of three months or less without a renewal clause is no article 7 document: a LOW
// of score 0 with the reason. A stated longer term is never lowered by loose short-term words.
TEST(ArticleClassifier, StatedShortTermWithoutRenewalIsNotArticle7) {
    // Joining the two YAML texts gives one article 7 rule that carries a duration_rules section.
    const RuleSet rules = make_rules({{"article7", std::string(ART7_RULE) + std::string(DURATION_RULES)}});
    struct Case {
        const char* text;
        std::vector<Tag> extra_tags;
        double score;  // 0.6 before any adjustment
        const char* reason;
    };
    // A term ending on the last day of its third month is excluded with no renewal phrase needed,
    // while a term one day longer keeps 0.6; a term label on its own heading line still introduces
    // the term.
    const Case cases[] = {
        {"契約期間は令和8年4月1日から令和8年6月30日までとする。", {}, 0.0, "3か月以内・更新なし"},
        {"第3条（契約期間）\n本契約は、2026年4月1日から2026年5月31日まで効力を有する。",
         {},
         0.0,
         "3か月以内・更新なし"},
        {"本契約の有効期間は、締結の日から3か月以内とする。", {}, 0.0, "3か月以内・更新なし"},
        {"契約期間は令和8年4月1日から令和8年6月30日までとし、更新しない。", {}, 0.0, "3か月以内・更新なし"},
        // One day more than three months.
        {"契約期間は令和8年4月1日から令和8年7月1日までとする。", {}, 0.6, "継続取引"},
        // A renewal clause, in words or as the renewal tag, keeps the master contract.
        {"契約期間は令和8年4月1日から令和8年6月30日までとし、期間満了後は自動的に更新する。", {}, 0.6, "継続取引"},
        {"契約期間は3か月とする。", {tag("auto_renewal", 1.0)}, 0.6, "継続取引"},
        // Longer stated terms: a yearly term next to a quarterly payment, twelve months, a notice period.
        {"契約期間は令和8年4月1日から令和9年3月31日までとし、更新しない。代金は3か月ごとに支払う。",
         {},
         0.6,
         "継続取引"},
        {"契約期間は12か月とし、更新しない。", {}, 0.6, "継続取引"},
        {"契約期間は1年とし、解約は3か月前までに申し出る。本件限りとする。", {}, 0.6, "継続取引"},
    };
    // The score stays at 0.6 (High) or drops to 0 (Low), so the expected level is derived from the
    // expected score.
    for (const auto& c : cases) {
        std::vector<Tag> tags{tag("continuous", 1.0)};
        tags.insert(tags.end(), c.extra_tags.begin(), c.extra_tags.end());
        const auto out = classify_articles(c.text, tags, rules);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_DOUBLE_EQ(out[0].score, c.score) << c.text;
        EXPECT_EQ(out[0].level, c.score == 0.0 ? ArticleLevel::Low : ArticleLevel::High) << c.text;
        EXPECT_EQ(out[0].reasons.at(0), c.reason) << c.text;
    }
}

// With no term lists in the rule, the built-in wording still catches the ヶ spelling and 一回限り; a
// penalty of 3 takes 0.6 to 0.2, while 0 and -2 are not positive and give the default result, 0.4.
TEST(ArticleClassifier, PenaltyFromTheRuleAndANonPositivePenaltyFallsBackToTheDefault) {
    const std::vector<Tag> tags{tag("continuous", 1.0)};
    const std::string text = "3ヶ月 一回限り";
    // Builds a fresh rule set on each call, so only the penalty value differs between the three
    // results.
    const auto with_penalty = [&](std::string_view penalty) {
        const RuleSet rules =
            make_rules({{"article7", std::string(ART7_RULE) + "duration_rules: {short_term_with_no_renewal_penalty: " +
                                         std::string(penalty) + "}\n"}});
        return classify_articles(text, tags, rules).at(0).score;
    };
    EXPECT_DOUBLE_EQ(with_penalty("3"), 0.2);
    EXPECT_DOUBLE_EQ(with_penalty("0"), 0.4);
    EXPECT_DOUBLE_EQ(with_penalty("-2"), 0.4);
}

// Due care alone (a lease, a merger, a deposit of goods has that clause too) is no mandate; with a
// mandate marker beside it the candidate keeps its level.
TEST(ArticleClassifier, MandateNeedsAMarkerBesideDueCare) {
    // Over the default target 2.5: due care plus advice is 1.6 / 2.5 = 0.64, due care plus
    // reporting 1.5 / 2.5 = 0.6, plus a time-based fee 0.64, plus mandate wording 2.2 / 2.5 =
    // 0.88.
    const std::string rule = R"(
article_id: non_taxable_mandate
positive_tags:
  - {tag: mandate_wording, weight: 1.2}
  - {tag: due_care_obligation, weight: 1.0}
  - {tag: reporting_obligation, weight: 0.5}
  - {tag: time_based_fee, weight: 0.6}
  - {tag: advisory_service, weight: 0.6}
thresholds: {high: 0.55, medium: 0.3}
reasons_template: {high: 委任, medium: 委任の要素, low: 委任ではない}
)";
    const std::string markers = "marker_tags: [mandate_wording, reporting_obligation, time_based_fee]\n";
    struct Case {
        const char* name;
        std::string rule;
        std::vector<Tag> tags;
        double score;
        ArticleLevel level;
    };
    // With marker_tags set and none of them hit, the score is capped at 0.2 unless
    // unmarked_score_cap gives another cap, and the level follows the capped score: due care alone
    // would be 0.4, a Medium, but ends Low; without marker_tags the same tags keep 0.64 and High.
    const std::vector<Case> cases{
        {"due care and advice only",
         rule + markers,
         {tag("due_care_obligation", 1.0), tag("advisory_service", 1.0)},
         0.2,
         ArticleLevel::Low},
        {"due care alone", rule + markers, {tag("due_care_obligation", 1.0)}, 0.2, ArticleLevel::Low},
        {"a cap from the rule",
         rule + markers + "unmarked_score_cap: 0.1\n",
         {tag("due_care_obligation", 1.0)},
         0.1,
         ArticleLevel::Low},
        {"with a reporting duty",
         rule + markers,
         {tag("due_care_obligation", 1.0), tag("reporting_obligation", 1.0)},
         0.6,
         ArticleLevel::High},
        {"with a time-based fee",
         rule + markers,
         {tag("due_care_obligation", 1.0), tag("time_based_fee", 1.0)},
         0.64,
         ArticleLevel::High},
        {"with mandate wording",
         rule + markers,
         {tag("due_care_obligation", 1.0), tag("mandate_wording", 1.0)},
         0.88,
         ArticleLevel::High},
        {"no markers in the rule",
         rule,
         {tag("due_care_obligation", 1.0), tag("advisory_service", 1.0)},
         0.64,
         ArticleLevel::High},
    };
    for (const auto& c : cases) {
        const auto cs = classify_articles("", c.tags, make_rules({{"non_taxable_mandate", c.rule}}));
        const ArticleCandidate* m = find(cs, "non_taxable_mandate");
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_DOUBLE_EQ(m->score, c.score) << c.name;
        EXPECT_EQ(m->level, c.level) << c.name;
        // Unlike the article 7 penalty, a capped candidate's reason starts with the low template,
        // so here the template follows the level after the cap.
        EXPECT_EQ(m->reasons.front().starts_with("委任ではない"), c.level == ArticleLevel::Low) << c.name;
    }
}

// Without reasons_template the reasons are the positive tag line, then the negative tag line;
// article_name is taken from the rule text.
TEST(ArticleClassifier, ReasonsWithoutTemplateStartWithTheTagLines) {
    const RuleSet rules =
        make_rules({{"non_taxable_mandate", std::string(MANDATE_RULE) + "negative_tags: [{tag: neg}]\n"}});
    const auto out = classify_articles("", {tag("mandate", 1.0), tag("neg", 1.0)}, rules);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].article_id, "non_taxable_mandate");
    EXPECT_EQ(out[0].article_name, "準委任");
    EXPECT_EQ(out[0].reasons, (std::vector<std::string>{"肯定タグ：mandate", "否定タグ：neg"}));
}

// Evidence follows the positive_tags order, then the negative tags, and stops at six lines:
// deliverable's three and repair_work's first three fill it, so neg's snippet is dropped though
// neg comes first in the input.
TEST(ArticleClassifier, EvidenceAtMostSixLinesPositiveTagsFirst) {
    const RuleSet rules = make_rules({{"article2", R"(
article_id: article_2
positive_tags: [{tag: deliverable}, {tag: repair_work}]
negative_tags: [{tag: neg}]
thresholds: {}
)"}});
    const std::vector<Tag> tags{
        tag("neg", 1.0, {"n1"}, "否定"), tag("deliverable", 1.0, {"old"}, "旧"),
        tag("deliverable", 1.0, {"d1", "d2", "d3"}, "成果物"),  // the last record of the name is used
        tag("repair_work", 1.0, {"r1", "r2", "r3", "r4"}),      // no label: the name stands in
    };
    const auto out = classify_articles("", tags, rules);
    EXPECT_EQ(out[0].evidence, (std::vector<std::string>{"[成果物] d1", "[成果物] d2", "[成果物] d3",
                                                         "[repair_work] r1", "[repair_work] r2", "[repair_work] r3"}));

    // With fewer than six lines the negative tag's snippet follows the positive ones, and a tag
    // without label shows its name.
    const auto few = classify_articles("", {tag("deliverable", 1.0, {"d1"}), tag("neg", 1.0, {"n1"}, "否定")}, rules);
    EXPECT_EQ(few[0].evidence, (std::vector<std::string>{"[deliverable] d1", "[否定] n1"}));
}

// Candidates come as article 2, article 7, mandate whatever the rule keys; a rule absent from the
// set gives no candidate, and an empty set gives an empty result even when tags are hit.
TEST(ArticleClassifier, OneCandidatePerPresentRuleInFixedOrder) {
    const auto all = classify_articles("", {}, three_rules());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].article_id, "article_2");
    EXPECT_EQ(all[1].article_id, "article_7");
    EXPECT_EQ(all[2].article_id, "non_taxable_mandate");

    const RuleSet without_art2 = make_rules({{"article7", ART7_RULE}, {"non_taxable_mandate", MANDATE_RULE}});
    const auto rest = classify_articles("", {}, without_art2);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].article_id, "article_7");

    EXPECT_TRUE(classify_articles("本文", {tag("x", 1.0)}, make_rules({})).empty());
}

}  // namespace
}  // namespace orvanta
