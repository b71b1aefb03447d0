/*
 * Tests extract_tags and tag_score_map using tag rules written as inline YAML and passed through
 * test::make_rules under the tax_requirement_tags key. Each test runs extract_tags on a short text
 * and checks the records it returns: which definitions produce a record and in what order, plus
 * each record's label, matched terms, score and evidence snippets. The snippet tests also check
 * the limits on snippets per pattern and per tag. The last test builds Tag records by hand to see
 * which one tag_score_map keeps for a repeated name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/analysis/tag_extractor.hpp"
#include "rule_set_builder.hpp"

namespace orvanta {
namespace {

// Joins n copies of s. The snippet tests use it for long runs of characters that take three bytes
// each in UTF-8, which shows whether windows count characters or bytes.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Puts the given YAML under the tag rule key, so each test writes only its tag definitions.
RuleSet tag_rules(std::string_view yaml) {
    return test::make_rules({{"tax_requirement_tags", yaml}});
}

struct ScoreCase {
    std::vector<std::string> patterns;
    int hits;  // the first `hits` patterns occur in the text
    double score;
};

// Expected scores are hits divided by half the list length, capped at 1 and rounded to three
// places. One hit in three patterns is 1 / 1.5 = 0.667, one in ten is 1 / 5 = 0.2, and one in two
// already reaches 1.0.
TEST(TagExtractor, ScoreIsHitsOverHalfTheListCappedAtOne) {
    const std::vector<ScoreCase> cases{
        {{"語0"}, 1, 1.0},
        {{"語0", "語1"}, 1, 1.0},
        {{"語0", "語1", "語2"}, 1, 0.667},
        {{"語0", "語1", "語2", "語3"}, 1, 0.5},
        {{"語0", "語1", "語2", "語3"}, 2, 1.0},
        {{"語0", "語1", "語2", "語3", "語4", "語5", "語6", "語7", "語8", "語9"}, 1, 0.2},
        {{"語0", "", ""}, 1, 0.667},  // empty entries count in the list length
    };
    for (const auto& c : cases) {
        std::string yaml = "tags:\n  - tag: t\n    patterns:\n";
        for (const auto& p : c.patterns) yaml += "      - \"" + p + "\"\n";
        // The text opens with a word that no pattern contains and ends each hit with a full stop,
        // so exactly the first `hits` patterns occur.
        std::string text = "本文";
        for (int i = 0; i < c.hits; ++i) text += c.patterns[static_cast<std::size_t>(i)] + "。";
        const auto tags = extract_tags(text, tag_rules(yaml));
        ASSERT_EQ(tags.size(), 1u) << yaml;
        EXPECT_DOUBLE_EQ(tags[0].score, c.score) << yaml;
        // Empty patterns lengthen the list but are never counted as matched, so the matched count
        // equals hits.
        EXPECT_EQ(tags[0].matched_terms.size(), static_cast<std::size_t>(c.hits)) << yaml;
    }
}

TEST(TagExtractor, RecordsFollowTheDefinitionsAndSkipInertOnes) {
    const RuleSet rules = tag_rules(R"(
tags:
  - tag: deliverable
    label: 成果物
    patterns: [納品, 成果物, 検収]
  - tag: ""
    patterns: [納品]
  - tag: no_patterns
    patterns: []
  - tag: unmatched
    patterns: [存在しない語]
  - tag: completion_obligation
    patterns: [完成]
)");
    // Only two of the five definitions yield records: an empty name or an empty pattern list is
    // skipped, and the unmatched tag has no hit. The two records come out in definition order.
    const auto tags = extract_tags("成果物を完成させ、納品する。", rules);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].tag, "deliverable");
    EXPECT_EQ(tags[0].label, "成果物");
    EXPECT_EQ(tags[0].matched_terms, (std::vector<std::string>{"納品", "成果物"}));  // list order, not text order
    EXPECT_DOUBLE_EQ(tags[0].score, 1.0);
    EXPECT_EQ(tags[1].tag, "completion_obligation");
    EXPECT_EQ(tags[1].label, "completion_obligation");  // label defaults to the name

    EXPECT_TRUE(extract_tags("", rules).empty());
    EXPECT_TRUE(extract_tags("成果物", test::make_rules({})).empty());
}

TEST(TagExtractor, SnippetsAreWindowsOfTwentyFourCharacters) {
    const RuleSet rules = tag_rules("tags:\n  - tag: t\n    patterns: [検収]\n");
    // 30 multi-byte characters on each side: the window must count characters, not bytes.
    const std::string text = repeat("あ", 30) + "検収" + repeat("い", 30);
    auto tags = extract_tags(text, rules);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].evidence_snippets, (std::vector<std::string>{repeat("あ", 24) + "検収" + repeat("い", 24)}));

    // At the very start the snippet begins with the occurrence; line feeds become spaces, ends stripped.
    tags = extract_tags("検収\n完了\n後に支払う", rules);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].evidence_snippets, (std::vector<std::string>{"検収 完了 後に支払う"}));

    tags = extract_tags("\n\n検収\n\n", rules);
    EXPECT_EQ(tags[0].evidence_snippets, (std::vector<std::string>{"検収"}));
}

TEST(TagExtractor, SnippetLimitsPerPatternAndPerTag) {
    const RuleSet rules = tag_rules("tags:\n  - tag: t\n    patterns: [甲, 乙, 丙]\n");
    // Sixty characters between occurrences exceed the 24-character window, so each snippet holds a
    // single occurrence.
    std::string sep = "\n" + repeat("・", 60) + "\n";  // keeps every snippet to one occurrence
    std::string text;
    for (int i = 0; i < 10; ++i) text += "甲" + std::to_string(i) + sep;
    for (int i = 0; i < 3; ++i) text += "乙" + std::to_string(i) + sep + "丙" + std::to_string(i) + sep;
    const auto tags = extract_tags(text, rules);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].matched_terms.size(), 3u);  // ten occurrences of 甲 count once
    const auto& s = tags[0].evidence_snippets;
    // Snippets come in pattern order, at most two per pattern and five per tag. That gives two for
    // the first pattern despite its ten occurrences, two for the second, and one for the third.
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].substr(0, 4), "甲0");
    EXPECT_NE(s[1].find("甲1"), std::string::npos);
    EXPECT_NE(s[2].find("乙0"), std::string::npos);
    EXPECT_NE(s[3].find("乙1"), std::string::npos);
    EXPECT_NE(s[4].find("丙0"), std::string::npos);
}

// For a repeated name the map keeps the later record's score, so 0.2 replaces 0.5.
TEST(TagExtractor, ScoreMapKeepsTheLaterRecordOfAName) {
    Tag a;
    a.tag = "deliverable";
    a.score = 0.5;
    Tag b;
    b.tag = "construction_work";
    b.score = 1.0;
    Tag c = a;
    c.score = 0.2;
    const TagScoreMap map = tag_score_map({a, b, c});
    EXPECT_EQ(map.size(), 2u);
    EXPECT_DOUBLE_EQ(map.at("deliverable"), 0.2);
    EXPECT_DOUBLE_EQ(map.at("construction_work"), 1.0);
    EXPECT_EQ(map.find(std::string_view("absent")), map.end());
}

}  // namespace
}  // namespace orvanta
