/*
 * Tests the classifier that spots article 1 contracts (transfers, land leases, loans and
 * carriage), and the code downstream of it. The classifier reads the text against an
 * article1_contracts rule section and returns candidates plus an Article1Analysis of matched
 * terms, exclusion hits and flags. resolve() then uses that analysis to pick the main article, the
 * risk level and the trigger keys. article1_review_points() turns the flags into review texts,
 * land_lease_rent_override() replaces a rent-only primary amount, and determine() runs the whole
 * pipeline on plain text.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/articles/article1_classifier.hpp"
#include "app/articles/article_hooks.hpp"
#include "app/articles/specific_articles.hpp"
#include "app/decision/conflict_resolver.hpp"
#include "app/pipeline/engine.hpp"
#include "app/pipeline/result_assembly.hpp"
#include "rule_set_builder.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using Strings = std::vector<std::string>;

// Short lists, one or two words per key, so that each case shows what it hits.
constexpr std::string_view ARTICLE1_RULES = R"(
article1_contracts:
  share_transfer_strong_terms: [株式譲渡]
  asset_movable_transfer_strong_terms: [物品売買]
  real_estate_specific_terms: [土地, 建物]
  transfer_title_terms: [土地売買契約書]
  transfer_terms: [所有権移転登記, 手付金]
  real_estate_terms: [地番]
  intangible_terms: [著作権を譲渡]
  land_lease_title_terms: [土地賃貸借契約書]
  land_lease_terms: [地代, 権利金, 借地権]
  loan_title_terms: [金銭消費貸借契約書]
  loan_terms: [借り受けた, 返済期日, 元利金]
  transport_title_terms: [運送契約書]
  transport_terms: [荷送人, 荷受人, 運送約款]
  exclusion_or_warning_terms: [動産売買, 使用貸借, 基本契約, 個別契約]
  subtypes:
    article_1_1_transfer: {article_id: article_1_1_transfer, name: 第1号の1文書}
    article_1_2_land_lease: {article_id: article_1_2_land_lease, name: 第1号の2文書}
    article_1_3_loan: {article_id: article_1_3_loan, name: 第1号の3文書}
    article_1_4_transport: {article_id: article_1_4_transport, name: 第1号の4文書}
)";

// The rule set is parsed once, on the first call, and every later call shares that same static
// instance.
const RuleSet& rules() {
    static const RuleSet r = test::make_rules({{"article1_contracts", std::string(ARTICLE1_RULES)}});
    return r;
}

// Passes an empty second argument, so each case depends only on the text and the rule set.
Classification<Article1Analysis> classify(std::string_view text, const RuleSet& rs = rules()) {
    return classify_article1(text, {}, rs);
}

// Two ways to get nothing: a title that would match under the shared rules but with no
// article1_contracts section, and an empty text under the shared rules.
TEST(Article1Classifier, NothingWithoutRulesOrText) {
    const RuleSet empty = test::make_rules({});
    for (const auto& found : {classify("土地売買契約書\n", empty), classify("")}) {
        EXPECT_TRUE(found.candidates.empty());
        EXPECT_FALSE(found.analysis.is_candidate);
        EXPECT_TRUE(found.analysis.exclusion_hits.empty());
        EXPECT_EQ(found.analysis.level, ArticleLevel::Low);
    }
}

TEST(Article1Classifier, ScoreLevelAndKind) {
    const struct {
        const char* name;
        const char* text;
        const char* subtype;  // empty: no candidate
        double score;
        ArticleLevel level;
    } cases[] = {
        {"title alone", "金銭消費貸借契約書\n本文\n", "article_1_3_loan", 0.7, ArticleLevel::High},
        {"title with an exclusion word", "金銭消費貸借契約書\n使用貸借\n", "article_1_3_loan", 0.49,
         ArticleLevel::Medium},
        {"three body words", "借用証\n借り受けた。返済期日。元利金。\n", "article_1_3_loan", 0.4, ArticleLevel::Medium},
        {"two body words", "借用証\n借り受けた。返済期日。\n", "article_1_3_loan", 0.267, ArticleLevel::Low},
        {"one body word", "借用証\n借り受けた。\n", "article_1_3_loan", 0.133, ArticleLevel::Low},
        {"title and three body words, clamped", "運送契約書\n荷送人 荷受人 運送約款\n", "article_1_4_transport", 1.0,
         ArticleLevel::High},
        {"equal scores: the earlier kind wins", "土地売買契約書 金銭消費貸借契約書\n", "article_1_1_transfer", 0.7,
         ArticleLevel::High},
        {"the better kind wins", "土地賃貸借契約書\n地代 手付金\n", "article_1_2_land_lease", 0.833,
         ArticleLevel::High},
        {"no word at all", "業務委託契約書\n成果物を納入する。\n", "", 0.0, ArticleLevel::Low},
        {"an exclusion word without a title", "覚書\n借り受けた。返済期日。元利金。基本契約\n", "", 0.0,
         ArticleLevel::Low},
        // 動産売買 inside 不動産売買 speaks for, not against, a transfer.
        {"動産売買 inside 不動産売買", "土地売買契約書\n不動産売買の契約\n", "article_1_1_transfer", 0.7,
         ArticleLevel::High},
        // A carriage contract under a master contract: no exclusion, but competing with article 7.
        {"master-contract words for carriage", "運送契約書\n基本契約に基づく個別契約\n", "article_1_4_transport", 0.7,
         ArticleLevel::High},
    };
    // SCOPED_TRACE tags every failure inside the loop with the case name, so the same assertions
    // can serve every row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = classify(c.text);
        // An empty subtype marks a row where nothing is expected, so only the absence of a
        // candidate is checked.
        if (std::string_view(c.subtype).empty()) {
            EXPECT_TRUE(found.candidates.empty());
            EXPECT_FALSE(found.analysis.is_candidate);
            continue;
        }
        // Even when several kinds score, the classifier is expected to return one candidate: the
        // best one, or the earliest kind on a tie.
        ASSERT_EQ(found.candidates.size(), 1U);
        const ArticleCandidate& cand = found.candidates[0];
        EXPECT_EQ(found.analysis.subtype, c.subtype);
        EXPECT_EQ(cand.article_id, c.subtype);
        // EXPECT_DOUBLE_EQ only holds if the score is rounded to exactly the listed value, such as
        // 0.133 and not 0.1333…
        EXPECT_DOUBLE_EQ(cand.score, c.score);
        EXPECT_DOUBLE_EQ(found.analysis.score, c.score);
        EXPECT_EQ(cand.level, c.level);
        EXPECT_TRUE(found.analysis.is_candidate);
    }
}

// Strong terms in the title line end classification with no candidate and are recorded as
// exclusion hits. In the body they are ignored and not recorded. A movable-asset title is forgiven
// when a real-estate word such as 建物 appears anywhere in the text.
TEST(Article1Classifier, TitleExits) {
    const struct {
        const char* name;
        const char* text;
        Strings exclusion_hits;
        bool candidate;
    } cases[] = {
        {"share transfer in the title line",
         "株式譲渡契約書\n金銭消費貸借契約書に基づき借り受けた。\n",
         {"株式譲渡"},
         false},
        {"share transfer only in the body", "金銭消費貸借契約書\n担保として株式譲渡を約する。\n", {}, true},
        {"movable asset, no real-estate word", "物品売買契約書\n手付金 所有権移転登記 地番\n", {"物品売買"}, false},
        {"movable asset with a real-estate word anywhere",
         "物品売買契約書\n建物内の什器 手付金 所有権移転登記 地番\n",
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = classify(c.text);
        // Compares emptiness rather than size, because these cases only ask whether any candidate
        // survives the title check.
        EXPECT_EQ(!found.candidates.empty(), c.candidate);
        EXPECT_EQ(found.analysis.exclusion_hits, c.exclusion_hits);
    }
}

// A contract named further down is one the document refers to (a guarantee or mortgage naming the
// loan it secures): only the title line counts as the title. The readers' page lines are skipped.
TEST(Article1Classifier, OnlyTheTitleLineHoldsTitleTerms) {
    // The loan title sits in the second line, so it counts as a reference and not a title, and the
    // guarantee document gets no candidate.
    const auto reference = classify("連帯保証契約書\n令和7年10月1日付金銭消費貸借契約書に基づく債務を保証する。\n");
    EXPECT_TRUE(reference.candidates.empty());

    // The page marker line and the blank line are skipped, and leading spaces are trimmed, so the
    // third line is read as the title.
    const auto pdf = classify("--- ページ 1 ---\n\n  金銭消費貸借契約書\n本文\n");
    ASSERT_EQ(pdf.candidates.size(), 1U);
    EXPECT_EQ(pdf.analysis.matched_title_terms, Strings{"金銭消費貸借契約書"});

    // The share-transfer exit also applies to the first real line after a page marker, and it
    // blocks the loan title on the next line.
    const auto pdf_share = classify("--- ページ 1 ---\n株式譲渡契約書\n金銭消費貸借契約書\n");
    EXPECT_TRUE(pdf_share.candidates.empty());
    EXPECT_EQ(pdf_share.analysis.exclusion_hits, Strings{"株式譲渡"});

    // A title written with spaces between the characters still matches, and the recorded term is
    // the unspaced form from the rules.
    const auto spaced = classify("金 銭 消 費 貸 借 契 約 書\n金 300,000円\n上記金額を借り受けた。\n");
    ASSERT_EQ(spaced.candidates.size(), 1U);
    EXPECT_EQ(spaced.analysis.matched_title_terms, Strings{"金銭消費貸借契約書"});
}

TEST(Article1Classifier, Flags) {
    const struct {
        const char* name;
        const char* text;
        bool Article1Analysis::*flag;
        bool expected;
    } cases[] = {
        {"carriage under a master contract", "運送契約書\n継続的に運送する。\n",
         &Article1Analysis::competing_with_article7, true},
        {"carriage with contract-for-work wording", "運送契約書\n請負の性質\n",
         &Article1Analysis::competing_with_article2, true},
        {"carriage: unit price and freight without a total", "運送契約書\n運賃の単価\n",
         &Article1Analysis::only_transport_unit_price, true},
        {"carriage: unit price, freight and total", "運送契約書\n運賃の単価と総額\n",
         &Article1Analysis::only_transport_unit_price, false},
        {"carriage: no unit price", "運送契約書\n運賃\n", &Article1Analysis::only_transport_unit_price, false},
        {"transfer that also undertakes work", "土地売買契約書\n造成を請け負う。\n",
         &Article1Analysis::competing_with_article2, true},
        {"transfer of real estate", "土地売買契約書\n地番 12番\n", &Article1Analysis::real_estate_transfer, true},
        {"transfer of a copyright", "著作権譲渡契約書\n著作権を譲渡する。手付金 所有権移転登記\n",
         &Article1Analysis::real_estate_transfer, false},
        {"master-contract words mean nothing for a transfer", "土地売買契約書\n継続的\n",
         &Article1Analysis::competing_with_article7, false},
        {"loan with a maximum amount", "金銭消費貸借契約書\n極度額\n", &Article1Analysis::is_max_credit_loan, true},
        {"debt acknowledgement", "金銭消費貸借契約書\n債務承認\n", &Article1Analysis::debt_acknowledgement, true},
        {"quasi-loan", "金銭消費貸借契約書\n準消費貸借とする。\n", &Article1Analysis::debt_acknowledgement, true},
        {"land lease with a monthly rent only", "土地賃貸借契約書\n地代は月額10万円\n",
         &Article1Analysis::only_monthly_rent, true},
        {"land lease with a premium", "土地賃貸借契約書\n地代は月額10万円、権利金\n",
         &Article1Analysis::only_monthly_rent, false},
        {"monthly words mean nothing for a loan", "金銭消費貸借契約書\n月額\n", &Article1Analysis::only_monthly_rent,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = classify(c.text);
        // ASSERT stops the row if there is no candidate, because the flags are only meaningful on
        // a candidate analysis.
        ASSERT_TRUE(found.analysis.is_candidate);
        // Dereferences the member pointer on the analysis, for example
        // found.analysis.competing_with_article7.
        EXPECT_EQ(found.analysis.*c.flag, c.expected);
    }
}

TEST(Article1Classifier, ReasonsAndEvidence) {
    // 個別契約 is in the exclusion list, but for carriage it is not counted, so 動産売買 is the only
    // exclusion hit.
    const auto found = classify("運送契約書\n荷送人 荷受人 運送約款。個別契約は継続的に結ぶ。請負の要素。動産売買\n");
    ASSERT_EQ(found.candidates.size(), 1U);
    const ArticleCandidate& c = found.candidates[0];
    EXPECT_EQ(c.article_name, "第1号の4文書");
    EXPECT_DOUBLE_EQ(c.score, 0.77);  // 1.1 damped by the exclusion, then clamped
    EXPECT_EQ(c.reasons,
              (Strings{"表題：運送契約書", "本文語：荷送人, 荷受人, 運送約款", "競合・除外候補語：動産売買",
                       "第7号文書（継続的取引基本契約）との競合可能性", "第2号文書（請負契約）との競合可能性"}));
    // Only title and body matches become evidence. The exclusion word and the competition flags
    // appear only among the reasons.
    EXPECT_EQ(c.evidence, (Strings{"[表題] 運送契約書", "[本文] 荷送人", "[本文] 荷受人", "[本文] 運送約款"}));
    EXPECT_EQ(found.analysis.evidence, c.evidence);
    EXPECT_EQ(found.analysis.matched_body_terms, (Strings{"荷送人", "荷受人", "運送約款"}));
}

// A section with no subtypes table and its own thresholds shows what is derived when entries are
// missing.
TEST(Article1Classifier, IdentityAndThresholdsFromTheRules) {
    const RuleSet bare = test::make_rules({{"article1_contracts", R"(
article1_contracts:
  loan_title_terms: [金銭消費貸借契約書]
  thresholds: {high: 0.9, medium: 0.8}
)"}});
    const auto found = classify("金銭消費貸借契約書\n", bare);
    ASSERT_EQ(found.candidates.size(), 1U);
    EXPECT_EQ(found.candidates[0].article_id, "article_1_3_loan");
    // With no subtype entry giving a name, the article name falls back to the article id.
    EXPECT_EQ(found.candidates[0].article_name, "article_1_3_loan");
    // 0.7 is LOW under these thresholds; a title hit lifts it to MEDIUM.
    EXPECT_EQ(found.candidates[0].level, ArticleLevel::Medium);
}

// ---- the resolver's article 1 body ----

using test::cand;

// Builds a primary amount whose status is Known, which the resolver treats as a stated amount.
std::optional<AmountCandidate> known(std::int64_t value) {
    AmountCandidate a;
    a.label = "total";
    a.value = value;
    a.amount_status = AmountStatus::Known;
    return a;
}

// Each case runs resolve() on the same two equal Medium candidates, and the article 1 candidate
// must always be the main one. The rows fix the order of precedence. Exclusion words give Caution,
// whatever the amount. A known amount under 10,000 gives Safe even with flags. From 10,000 up, the
// result is HighRisk with no keys, or Caution with one key for each flag in a fixed order. A
// missing amount, or one still under review, gives Caution with article1_unknown_amount first.
TEST(Article1Branch, RiskAndKeys) {
    // Starts every analysis as a candidate and lets the setter add the case's fields.
    const auto with = [](auto setter) {
        Article1Analysis a;
        a.is_candidate = true;
        setter(a);
        return a;
    };
    const Article1Analysis plain = with([](Article1Analysis&) {});
    const Article1Analysis excluded = with([](Article1Analysis& a) { a.exclusion_hits = {"使用貸借"}; });
    const Article1Analysis all_flags = with([](Article1Analysis& a) {
        a.competing_with_article7 = true;
        a.competing_with_article2 = true;
        a.debt_acknowledgement = true;
    });
    const Article1Analysis debt = with([](Article1Analysis& a) { a.debt_acknowledgement = true; });
    const Article1Analysis work = with([](Article1Analysis& a) { a.competing_with_article2 = true; });

    const struct {
        const char* name;
        const Article1Analysis* analysis;
        std::optional<AmountCandidate> amount;
        RiskLevel risk;
        Strings keys;
    } cases[] = {
        {"exclusion words, whatever the amount",
         &excluded,
         known(5000),
         RiskLevel::Caution,
         {"article1_exclusion_term"}},
        {"one yen under 10,000", &plain, known(9999), RiskLevel::Safe, {"article1_under_10000"}},
        {"under 10,000 outweighs the flags", &all_flags, known(9999), RiskLevel::Safe, {"article1_under_10000"}},
        {"exactly 10,000", &plain, known(10000), RiskLevel::HighRisk, {}},
        {"known amount with flags",
         &all_flags,
         known(3000000),
         RiskLevel::Caution,
         {"article1_competing_with_article7", "article1_competing_with_article2", "article1_debt_acknowledgement"}},
        {"no amount", &plain, std::nullopt, RiskLevel::Caution, {"article1_unknown_amount"}},
        {"no amount, quasi-loan",
         &debt,
         std::nullopt,
         RiskLevel::Caution,
         {"article1_unknown_amount", "article1_debt_acknowledgement"}},
        {"an amount under review counts as none",
         &work,
         [] {
             // Starts from a known 500,000 and sets the status to NeedsReview, so the only
             // difference is the status.
             auto a = known(500000);
             a->amount_status = AmountStatus::NeedsReview;
             return a;
         }(),
         RiskLevel::Caution,
         {"article1_unknown_amount", "article1_competing_with_article2"}},
    };
    // Both candidates have the same level and score, so choosing index 1 as main comes from the
    // article 1 analysis and not from a higher score.
    const std::vector<ArticleCandidate> candidates{cand("article_2", ArticleLevel::Medium, 0.4),
                                                   cand("article_1_3_loan", ArticleLevel::Medium, 0.4)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpecificAnalyses analyses;
        analyses.article1 = *c.analysis;
        // The third argument is empty ResolveFlags, so only the amount and the article 1 analysis
        // vary between rows.
        const Resolution r = resolve(candidates, c.amount, {}, analyses);
        ASSERT_TRUE(r.main);
        EXPECT_EQ(*r.main, 1U);
        EXPECT_EQ(r.subs, std::vector<std::size_t>{0});
        EXPECT_EQ(r.risk_level, c.risk);
        EXPECT_EQ(r.trigger_keys, c.keys);
    }
}

// An article 1 document that is also a HIGH article 7 master contract and states no contract amount
// is an article 7 document; a stated amount keeps article 1, and a carriage rate is no stated amount.
TEST(Article1Branch, Article7DecidesWithoutAStatedAmount) {
    // rates_only copies carriage, so the two analyses differ only in only_transport_unit_price.
    Article1Analysis carriage;
    carriage.is_candidate = true;
    carriage.competing_with_article7 = true;
    Article1Analysis rates_only = carriage;
    rates_only.only_transport_unit_price = true;
    const struct {
        const char* name;
        ArticleLevel article7;
        const Article1Analysis* analysis;
        std::optional<AmountCandidate> amount;
        std::size_t main;
        RiskLevel risk;
    } cases[] = {
        {"no amount", ArticleLevel::High, &carriage, std::nullopt, 1, RiskLevel::HighRisk},
        {"rates only", ArticleLevel::High, &rates_only, known(50000), 1, RiskLevel::HighRisk},
        {"a stated fare", ArticleLevel::High, &carriage, known(1500000), 2, RiskLevel::Caution},
        {"article 7 only MEDIUM", ArticleLevel::Medium, &carriage, std::nullopt, 2, RiskLevel::Caution},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Indexes: 0 is article 2, 1 is article 7, and 2 is the article 1 carriage candidate. A
        // main of 1 means article 7 took over, and 2 means article 1 kept it.
        const std::vector<ArticleCandidate> candidates{cand("article_2", ArticleLevel::Low, 0.1),
                                                       cand("article_7", c.article7, 0.7),
                                                       cand("article_1_4_transport", ArticleLevel::High, 0.8)};
        SpecificAnalyses analyses;
        analyses.article1 = *c.analysis;
        const Resolution r = resolve(candidates, c.amount, {}, analyses);
        ASSERT_TRUE(r.main);
        // The rates-only row has a known 50,000 but still goes to article 7, because a
        // unit-price-only carriage amount is not counted as stated.
        EXPECT_EQ(*r.main, c.main);
        EXPECT_EQ(r.subs.size(), 2U);
        EXPECT_EQ(r.risk_level, c.risk);
        // The competition key is expected in every row, whichever article ends up as main.
        EXPECT_NE(std::find(r.trigger_keys.begin(), r.trigger_keys.end(), "article1_competing_with_article7"),
                  r.trigger_keys.end());
    }
}

// An article 1 candidate at Low gets no special handling. With a default analysis, the High
// article 2 candidate at index 0 leads, and a known 3,000,000 gives HighRisk.
TEST(Article1Branch, LowCandidateLeavesTheDocumentToTheGenericArticles) {
    const std::vector<ArticleCandidate> candidates{cand("article_2", ArticleLevel::High, 0.8),
                                                   cand("article_1_1_transfer", ArticleLevel::Low, 0.133)};
    SpecificAnalyses analyses;
    analyses.article1 = Article1Analysis{};
    const Resolution r = resolve(candidates, known(3000000), {}, analyses);
    ASSERT_TRUE(r.main);
    EXPECT_EQ(*r.main, 0U);
    EXPECT_EQ(r.risk_level, RiskLevel::HighRisk);
}

// ---- review points ----

Strings review_points_of(const Article1Analysis& a, const RuleSet& rs) {
    SpecificAnalyses analyses;
    analyses.article1 = a;
    const std::vector<std::string> keys;
    const ResolveFlags flags;
    // Passes nullptr for the third context field, along with empty keys and default flags, so only
    // the analysis and the rule texts shape the points.
    const ReviewContext context{analyses, rs, nullptr, keys, flags};
    Strings points;
    article1_review_points(context, points);
    return points;
}

// Sets every flag and two exclusion hits, so the default-text test sees each review point once, in
// its fixed order.
Article1Analysis every_flag() {
    Article1Analysis a;
    a.is_candidate = true;
    a.exclusion_hits = {"使用貸借", "基本契約"};
    a.competing_with_article7 = true;
    a.competing_with_article2 = true;
    a.debt_acknowledgement = true;
    a.real_estate_transfer = true;
    a.is_max_credit_loan = true;
    a.only_monthly_rent = true;
    a.only_transport_unit_price = true;
    return a;
}

// The exclusion point lists its hits in brackets, joined by commas, after the default text.
TEST(Article1ReviewPoints, DefaultsInOrder) {
    EXPECT_EQ(review_points_of(every_flag(), rules()),
              (Strings{
                  "第1号に該当しない可能性のある語が含まれています。（検出：使用貸借, 基本契約）",
                  "第7号文書との競合可能性があります。",
                  "第2号文書との競合可能性があります。",
                  "債務承認弁済契約・準消費貸借の取扱いは個別判断となります。",
                  "不動産譲渡の軽減税率の適用可否を別途ご確認ください。",
                  "金銭消費貸借で極度額のみ記載され、実際の貸付額が不明な場合は要確認です。",
                  "土地賃貸借で地代月額のみ記載、権利金・保証金の扱い不明。",
                  "運送契約で運賃単価のみ記載され、総額が不明な場合は要確認です。",
              }));
}

// Only three review_points keys are given. competing_with_article7 has no value, and the keys not
// written still use their defaults.
TEST(Article1ReviewPoints, TextsFromTheRules) {
    const RuleSet custom = test::make_rules({{"article1_contracts", R"(
article1_contracts:
  review_points:
    exclusion_term_detected: 除外語あり
    competing_with_article7:
    real_estate_reduced_tax: 軽減税率を確認
)"}});
    Article1Analysis a;
    a.is_candidate = true;
    a.exclusion_hits = {"使用貸借"};
    a.competing_with_article7 = true;
    a.real_estate_transfer = true;
    // A key written without a text turns its point off; it does not bring back the default.
    EXPECT_EQ(review_points_of(a, custom), (Strings{"除外語あり（検出：使用貸借）", "軽減税率を確認"}));
}

// A point is produced only when the analysis is a candidate and at least one flag or hit is set. A
// missing analysis produces nothing.
TEST(Article1ReviewPoints, OnlyForACandidate) {
    Article1Analysis not_candidate = every_flag();
    not_candidate.is_candidate = false;
    EXPECT_TRUE(review_points_of(not_candidate, rules()).empty());

    Article1Analysis quiet;
    quiet.is_candidate = true;
    EXPECT_TRUE(review_points_of(quiet, rules()).empty());

    // No analysis at all: the classifier produced no candidate.
    const SpecificAnalyses none;
    const std::vector<std::string> keys;
    const ResolveFlags flags;
    Strings points;
    // SpecificAnalyses default-constructed with no article 1 analysis, built inline into the same
    // context shape that review_points_of uses.
    article1_review_points({none, rules(), nullptr, keys, flags}, points);
    EXPECT_TRUE(points.empty());
}

// The article 1 block follows the article 7 completion point, whatever the main article.
TEST(Article1ReviewPoints, PlaceInTheResult) {
    // A deliverable tag with article 7 as main produces the article 2 / article 7 completion
    // point. The article 1 point comes after it, even though the article 1 candidate is only Low
    // and a sub.
    PipelineValues v;
    Tag done;
    done.tag = "deliverable";
    done.score = 1.0;
    v.tags = {done};
    v.candidates = {cand("article_7", ArticleLevel::High, 0.8),
                    cand("article_1_4_transport", ArticleLevel::Low, 0.133)};
    v.resolution.main = 0;
    v.resolution.subs = {1};
    Article1Analysis a;
    a.is_candidate = true;
    a.only_transport_unit_price = true;
    v.analyses.article1 = a;
    // assemble_result() builds the final result from the pipeline values and rules, including the
    // ordered review points.
    const auto r = assemble_result(v, rules());
    EXPECT_EQ(r.needs_review_points,
              (Strings{"継続的取引基本契約の要素と成果物完成・納品・検収の要素が併存しているため、"
                       "第2号文書と第7号文書の関係を確認してください。",
                       "運送契約で運賃単価のみ記載され、総額が不明な場合は要確認です。"}));
}

// ---- a land lease's rent ----

TEST(Article1LandLeaseRent, RentIsNoStatedAmount) {
    // Only a land-lease subtype at a level above Low has its rent amount replaced. low_lease and
    // loan each change one field from lease to show which condition blocks the override.
    Article1Analysis lease;
    lease.is_candidate = true;
    lease.subtype = "article_1_2_land_lease";
    lease.level = ArticleLevel::High;
    Article1Analysis low_lease = lease;
    low_lease.level = ArticleLevel::Low;
    Article1Analysis loan = lease;
    loan.subtype = "article_1_3_loan";

    // The raw text describes a monthly rent of 150,000 over 36 months, and the value 5,400,000 is
    // that product.
    const auto primary = [](std::string label) {
        AmountCandidate a;
        a.label = std::move(label);
        a.value = 5400000;
        a.raw_text = "金150000円 × 36か月";
        a.confidence = 0.8;
        a.amount_status = AmountStatus::Known;
        return std::optional<AmountCandidate>(a);
    };
    // estimated_total, monthly and periodic labels are treated as rent and replaced. A total label
    // (a premium) is kept as the stated amount.
    const struct {
        const char* name;
        std::optional<Article1Analysis> analysis;
        std::optional<AmountCandidate> amount;
        bool replaced;
    } cases[] = {
        {"monthly rent times the period", lease, primary("estimated_total"), true},
        {"monthly rent without a period", lease, primary("monthly"), true},
        {"yearly rent", lease, primary("periodic"), true},
        {"a premium", lease, primary("total"), false},
        {"no primary amount", lease, std::nullopt, false},
        {"a LOW land lease", low_lease, primary("estimated_total"), false},
        {"a loan", loan, primary("estimated_total"), false},
        {"no analysis", std::nullopt, primary("estimated_total"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto replaced = land_lease_rent_override(c.analysis, c.amount);
        ASSERT_EQ(replaced.has_value(), c.replaced);
        // Rows with no replacement have nothing more to check.
        if (!replaced) continue;
        EXPECT_EQ(replaced->label, "land_lease_rent_only");
        EXPECT_FALSE(replaced->value.has_value());
        EXPECT_EQ(replaced->amount_status, AmountStatus::Unknown);
        // The replacement drops the value and sets the status to Unknown but keeps the original
        // raw text, and it carries a non-empty note.
        EXPECT_EQ(replaced->raw_text, c.amount->raw_text);
        EXPECT_FALSE(replaced->note.empty());
    }
}

// ---- in the pipeline ----

DeterminationResult determine_text(std::string text, const RuleSet& rs) {
    // Wraps plain text in a ReadResult marked as a txt file, so determine() skips reading a file.
    ReadResult read;
    read.text = std::move(text);
    read.file_type = "txt";
    read.file_path = "a.txt";
    return determine(std::move(read), rs);
}

// Adds the article 1 terms and two amount labels on top of the shipped tax rules. 月額 maps to
// monthly, and 売買代金 or 権利金 map to total.
RuleSet pipeline_rules() {
    return test::make_rules_with_shipped_tax({
        {"article1_contracts", std::string(ARTICLE1_RULES)},
        {"amount_rules", R"(
amount_labels:
  - {label: monthly, display: 月額, keywords: [月額]}
  - {label: total, display: 合計, keywords: [売買代金, 権利金]}
)"},
    });
}

// No real_estate_transfer tag here: the analysis's real-estate mark alone brings the reduced rate.
TEST(Article1InThePipeline, RealEstateMarkBringsTheReducedRate) {
    // The reduced rate applies because the analysis marks a real-estate transfer (地番 with a
    // transfer title), even though no tag is produced. The expected tax on 48,000,000 is 10,000.
    const auto r = determine_text("土地売買契約書\n売買代金 金48,000,000円\n地番 835番2\n契約日 2025年8月20日\n",
                                  pipeline_rules());
    ASSERT_NE(r.main(), nullptr);
    EXPECT_EQ(r.main()->article_id, "article_1_1_transfer");
    EXPECT_TRUE(r.tags.empty());
    ASSERT_TRUE(r.reduced_tax_analysis);
    EXPECT_TRUE(r.reduced_tax_analysis->is_applicable);
    EXPECT_EQ(r.estimated_tax, 10000);
    EXPECT_EQ(r.risk_level, RiskLevel::HighRisk);
}

TEST(Article1InThePipeline, LandLeaseRentOnly) {
    // The rent of 150,000 a month for 3 years becomes an estimated total of 5,400,000.
    // land_lease_rent_override() then replaces it as the primary amount, and the risk becomes
    // Caution.
    const auto r =
        determine_text("土地賃貸借契約書\n地代は月額金150,000円とする。\n契約期間 3年とする。\n", pipeline_rules());
    ASSERT_NE(r.main(), nullptr);
    EXPECT_EQ(r.main()->article_id, "article_1_2_land_lease");
    ASSERT_TRUE(r.primary_amount);
    EXPECT_EQ(r.primary_amount->label, "land_lease_rent_only");
    // No stated amount: the tax of a land lease without one, to be checked.
    EXPECT_EQ(r.estimated_tax, 200);
    EXPECT_EQ(r.risk_level, RiskLevel::Caution);
    // The rent estimate stays among the candidates, after those of the extractor.
    ASSERT_FALSE(r.amount_candidates.empty());
    EXPECT_EQ(r.amount_candidates.back().label, "estimated_total");
    EXPECT_EQ(r.amount_candidates.back().value, 5400000);

    // A premium is the stated amount even beside the rent.
    const auto premium = determine_text(
        "土地賃貸借契約書\n権利金 金3,000,000円\n地代は月額金150,000円とする。\n契約期間は3年間とする。\n",
        pipeline_rules());
    // 権利金 matches the total label, so 3,000,000 stays primary and the override does not apply. The
    // expected tax is 2,000, not the 200 of the rent-only case.
    ASSERT_TRUE(premium.primary_amount);
    EXPECT_EQ(premium.primary_amount->value, 3000000);
    EXPECT_EQ(premium.estimated_tax, 2000);
}

}  // namespace
}  // namespace orvanta
