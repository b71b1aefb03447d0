/*
 * Checks the helpers the article classifiers share: matching listed terms in text, the fixed
 * title-plus-body score, reading single values and thresholds from a rule section with defaults,
 * review-point text, picking the title line, and taking the front of a list. Each test calls one
 * helper directly with small inputs, with rule sections built from YAML by test::make_rules.
 */
#include <gtest/gtest.h>

#include "app/articles/article_support.hpp"
#include "app/base/reader_delimiters.hpp"
#include "rule_set_builder.hpp"

namespace orvanta {
namespace {

using Strings = std::vector<std::string>;

// Hits follow the term list, not the text: each listing is tested on its own, so a repeated term
// is reported twice, and an empty term or one absent from the text adds nothing.
TEST(ArticleSupport, TermHitsKeepListOrderAndRepeats) {
    const std::string text = "連帯保証人は、主たる債務者と連帯して保証する。";
    EXPECT_EQ(term_hits(text, {"保証する", "", "連帯保証人", "保証する", "債権者"}),
              (Strings{"保証する", "連帯保証人", "保証する"}));
    EXPECT_TRUE(term_hits("", {"保証"}).empty());
    EXPECT_TRUE(term_hits(text, {}).empty());
}

// The cases fit 0.7 for a title plus 0.4 × min(body, 3) / 3 for body hits: a title with two body
// hits gives 0.7 + 0.8 / 3, and nine hits count as three.
TEST(ArticleSupport, TitleAndBodyScore) {
    const struct {
        bool title;
        std::size_t body;
        double score;
    } cases[] = {
        {false, 0, 0.0}, {false, 1, 0.4 / 3},      {false, 3, 0.4}, {false, 9, 0.4},
        {true, 0, 0.7},  {true, 2, 0.7 + 0.8 / 3}, {true, 3, 1.1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(title_body_score(c.title, c.body), c.score) << c.title << c.body;
}

// A key present with no value yields the empty string, not the default; a threshold given no value
// reads as 0.3, and an empty map gives 0.55 and 0.3.
TEST(ArticleSupport, SingleValuesDefaultOnlyWhenAbsent) {
    const RuleSet rules = test::make_rules({{"article13_guarantee", R"(
article13_guarantee:
  article_id: article_13_custom
  name:
  thresholds: {high: 0.8, medium: }
)"}});
    const RuleValue& section = rules.article13_guarantee();
    EXPECT_EQ(text_unless_absent(section, "article_id", "article_13_guarantee"), "article_13_custom");
    EXPECT_EQ(text_unless_absent(section, "name", "第13号文書"), "");
    EXPECT_EQ(text_unless_absent(section, "missing", "既定"), "既定");
    const Thresholds th = classifier_thresholds(section);
    EXPECT_DOUBLE_EQ(th.high, 0.8);
    EXPECT_DOUBLE_EQ(th.medium, 0.3);
    const Thresholds none = classifier_thresholds(RuleValue::empty_map());
    EXPECT_DOUBLE_EQ(none.high, 0.55);
    EXPECT_DOUBLE_EQ(none.medium, 0.3);
}

// A written text is added, a key present but blank adds nothing, and an absent key adds the
// default text.
TEST(ArticleSupport, ReviewPointTextFromTheRulesOrOff) {
    const RuleSet rules = test::make_rules({{"article13_guarantee", R"(
article13_guarantee:
  review_points:
    written: 規則の文言
    blank:
)"}});
    const RuleValue& texts = section(rules.article13_guarantee(), "review_points");
    std::vector<std::string> points;
    add_review_point(texts, "written", "既定", points);
    add_review_point(texts, "blank", "既定", points);
    add_review_point(texts, "absent", "既定", points);
    EXPECT_EQ(points, (std::vector<std::string>{"規則の文言", "既定"}));
}

// Spaces, the full-width space included, are trimmed, blank lines and the page and sheet delimiter
// lines are skipped, and text with no other line gives an empty title.
TEST(ArticleSupport, TitleLineSkipsBlankAndReaderLines) {
    struct Case {
        std::string text;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"連帯保証契約書\n金銭消費貸借契約書に基づく債務", "連帯保証契約書"},
        {"\n　 \n  債権譲渡契約書  \n本文", "債権譲渡契約書"},
        {page_delimiter_line(1) + "\n土地売買契約書\n", "土地売買契約書"},
        {sheet_delimiter_line("請求") + "\n\n領収書\n", "領収書"},
        {"\n \n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(title_line(c.text), c.title) << c.text;
}

// At most n items come back in their order: all of them when n exceeds the size, none for zero.
TEST(ArticleSupport, FirstNKeepsOrderAndStopsAtTheEnd) {
    const std::vector<std::string> items = {"a", "b", "c"};
    EXPECT_EQ(first_n(items, 2), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(first_n(items, 5), items);
    EXPECT_TRUE(first_n(items, 0).empty());
}

}  // namespace
}  // namespace orvanta
