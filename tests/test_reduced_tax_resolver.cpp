/*
 * Tests resolve_reduced_tax, which picks a reduced stamp tax rule from the main article, the tags
 * and an optional flag from the article 1 analysis. It then looks up the reduced tier for the
 * amount and, when the tax tables allow, the normal tax. The result either confirms the reduced
 * rate (is_applicable), or keeps it as a candidate when no contract date can be read. It also
 * builds the reason, warnings, evidence and review points shown here. Most tests load the shipped
 * tax and reduced-rule files, and others write small rule texts to isolate one choice.
 */
#include <gtest/gtest.h>

#include "app/decision/reduced_tax_resolver.hpp"
#include "rule_set_builder.hpp"

namespace orvanta {
namespace {

using test::make_rules;
using test::make_rules_with_shipped_tax;

// A Known total amount by default; the status decides whether the resolver trusts the value.
std::optional<AmountCandidate> amount(std::int64_t value, AmountStatus status = AmountStatus::Known) {
    AmountCandidate a;
    a.label = "total";
    a.value = value;
    a.amount_status = std::move(status);
    return a;
}

// A High candidate with score 0.8, so only the article id varies between cases.
ArticleCandidate main_of(std::string id) {
    ArticleCandidate c;
    c.article_id = std::move(id);
    c.level = ArticleLevel::High;
    c.score = 0.8;
    return c;
}

// Score defaults to 1.0; the cases show that a tag scoring 0.0 counts as absent, both for matching
// and for exclusion.
Tag tag(std::string name, double score = 1.0) {
    Tag t;
    t.tag = std::move(name);
    t.score = score;
    return t;
}

// Builds a date analysis; the within flag alone marks the date as inside the reduced period, and
// the ISO text is copied into the result.
std::optional<ContractDateAnalysisModel> date(std::string iso, bool within) {
    ContractDateAnalysisModel m;
    m.date_iso = std::move(iso);
    m.is_within_reduced_tax_period = within;
    return m;
}

// With a date inside the period, 30,000,000 yen under the shipped tables gives a normal tax of
// 20,000 and a reduced tax of 10,000. applied_tax takes the reduced value, the reason names the
// date and the period, and no review point is added.
TEST(ReducedTaxResolver, RealEstateWithinThePeriod) {
    const RuleSet rules = make_rules_with_shipped_tax();
    const auto main = main_of("article_1_1_transfer");
    const auto a =
        resolve_reduced_tax(&main, amount(30'000'000), {tag("real_estate_transfer")}, date("2024-05-01", true), rules);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->is_applicable);
    EXPECT_FALSE(a->is_candidate);
    EXPECT_EQ(a->rule_id, "real_estate_transfer");
    EXPECT_EQ(a->rule_name, "不動産譲渡契約書の軽減税率");
    EXPECT_EQ(a->normal_tax, std::optional<std::int64_t>(20'000));
    EXPECT_EQ(a->reduced_tax, std::optional<std::int64_t>(10'000));
    EXPECT_EQ(a->applied_tax, std::optional<std::int64_t>(10'000));
    EXPECT_EQ(a->amount, std::optional<std::int64_t>(30'000'000));
    EXPECT_EQ(a->valid_from, "2014-04-01");
    EXPECT_EQ(a->valid_until, "2027-03-31");
    EXPECT_EQ(a->contract_date_iso, "2024-05-01");
    EXPECT_EQ(a->reason,
              "契約日 2024-05-01 は軽減措置適用期間（2014-04-01〜2027-03-31）内のため、軽減税率を適用します。");
    EXPECT_EQ(a->warnings,
              (std::vector<std::string>{"不動産譲渡契約書の軽減税率：通常税額 20,000 円 → 軽減後税額 10,000 円"}));
    EXPECT_EQ(a->evidence,
              (std::vector<std::string>{"[軽減確定] 不動産譲渡契約書の軽減税率（適用期間 2014-04-01〜2027-03-31）"}));
    EXPECT_TRUE(a->needs_review_points.empty());
}

TEST(ReducedTaxResolver, ConstructionWithoutContractDateIsACandidate) {
    const RuleSet rules = make_rules_with_shipped_tax();
    const auto main = main_of("article_2");
    // A missing date analysis and one with an empty ISO text both count as having no contract
    // date.
    for (const auto& no_date : {std::optional<ContractDateAnalysisModel>{}, date("", false)}) {
        const auto a = resolve_reduced_tax(&main, amount(4'000'000), {tag("construction_work")}, no_date, rules);
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->is_applicable);
        EXPECT_TRUE(a->is_candidate);
        EXPECT_EQ(a->rule_id, "construction_contract");
        EXPECT_EQ(a->normal_tax, std::optional<std::int64_t>(2'000));
        EXPECT_EQ(a->reduced_tax, std::optional<std::int64_t>(1'000));
        // As a candidate only, the applied tax stays at the normal 2,000 yen, and no evidence line
        // is written.
        EXPECT_EQ(a->applied_tax, std::optional<std::int64_t>(2'000));
        EXPECT_EQ(a->reason,
                  "記載金額・要件は建設工事請負契約書の軽減税率の軽減対象ですが、契約日が抽出できないため "
                  "軽減候補に留めます（適用期間 2014-04-01〜2027-03-31）。");
        EXPECT_EQ(a->warnings,
                  (std::vector<std::string>{
                      "建設工事請負契約書の軽減税率：軽減候補。確定すれば通常 2,000 円 → 軽減後 1,000 円。"}));
        EXPECT_EQ(
            a->needs_review_points,
            (std::vector<std::string>{"契約日が軽減措置適用期間（2014-04-01〜2027-03-31）内かをご確認ください。"}));
        EXPECT_TRUE(a->evidence.empty());
    }
}

// Each case returns no result. The thresholds are exclusive, so 100,000 yen for real estate and
// 1,000,000 yen for construction do not qualify. The article must be in applies_to, the matching
// tag must score above zero, and a date known to be outside the period rules the rate out.
TEST(ReducedTaxResolver, CasesWithoutAnalysis) {
    const RuleSet rules = make_rules_with_shipped_tax();
    const auto transfer = main_of("article_1_1_transfer");
    const auto loan = main_of("article_1_3_loan");
    const auto art2 = main_of("article_2");
    const std::vector<Tag> real_estate{tag("real_estate_transfer")};
    const auto within = date("2024-05-01", true);
    struct Case {
        std::string name;
        const ArticleCandidate* main;
        std::optional<AmountCandidate> amt;
        std::vector<Tag> tags;
        std::optional<ContractDateAnalysisModel> date;
    };
    const std::vector<Case> cases{
        {"no main candidate", nullptr, amount(30'000'000), real_estate, within},
        {"no amount", &transfer, std::nullopt, real_estate, within},
        {"amount needs review", &transfer, amount(30'000'000, AmountStatus::NeedsReview), real_estate, within},
        {"amount without a value", &transfer,
         [] {
             // Keeps a Known status but clears the value, so the status alone is not enough.
             auto a = amount(1);
             a->value.reset();
             return a;
         }(),
         real_estate, within},
        {"date outside the period", &transfer, amount(30'000'000), real_estate, date("2030-01-01", false)},
        {"amount equal to the threshold", &transfer, amount(100'000), real_estate, within},
        {"construction amount equal to the threshold", &art2, amount(1'000'000), {tag("construction_work")}, within},
        {"article not in applies_to", &loan, amount(30'000'000), real_estate, within},
        {"no real-estate tag", &transfer, amount(30'000'000), {tag("deliverable")}, within},
        {"tag scoring zero", &transfer, amount(30'000'000), {tag("real_estate_transfer", 0.0)}, within},
        {"construction without its tag", &art2, amount(30'000'000), real_estate, within},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(resolve_reduced_tax(c.main, c.amt, c.tags, c.date, rules)) << c.name;
    }
    // A rule set without reduced_tax_rules returns no result even for a case that qualifies with
    // the shipped rules.
    EXPECT_FALSE(resolve_reduced_tax(&transfer, amount(30'000'000), real_estate, within, make_rules({})));
}

TEST(ReducedTaxResolver, RuleChoice) {
    // Custom rules use tier taxes of 111 and 222 and give no names or validity dates. This shows
    // that the rule id stands in for the name and that the period prints empty.
    const RuleSet rules =
        make_rules({{"tax_rates", test::shipped_rule_text("11_tax_rates.yaml")}, {"reduced_tax_rules", R"(
reduced_tax_rules:
  real_estate_transfer:
    applies_to: [article_1_1_transfer, article_2]
    excluded_tags: [lease_only]
    amount_threshold_exclusive: 100000
    tiers: [{min_exclusive: 100000, max_inclusive: 50000000, tax: 111}]
  construction_contract:
    applies_to: [article_2]
    amount_threshold_exclusive: 1000000
    tiers: [{min_exclusive: 1000000, max_inclusive: 50000000, tax: 222}]
)"}});
    const auto transfer = main_of("article_1_1_transfer");
    const auto art2 = main_of("article_2");
    const auto within = date("2020-01-01", true);
    struct Case {
        std::string name;
        const ArticleCandidate* main;
        std::vector<Tag> tags;
        bool real_estate_flag;
        std::string rule;  // empty: none
    };
    // real_estate_transfer is tried before construction_contract. An excluded tag with a positive
    // score rules real estate out, and for article_2 the choice then falls through to
    // construction.
    const std::vector<Case> cases{
        {"real-estate flag of the article 1 analysis without the tag", &transfer, {}, true, "real_estate_transfer"},
        {"real-estate tag", &transfer, {tag("real_estate_transfer")}, false, "real_estate_transfer"},
        {"excluded tag rules real estate out", &transfer, {tag("real_estate_transfer"), tag("lease_only")}, false, ""},
        {"excluded tag that scored zero does not",
         &transfer,
         {tag("real_estate_transfer"), tag("lease_only", 0.0)},
         false,
         "real_estate_transfer"},
        {"excluded real estate falls to construction",
         &art2,
         {tag("real_estate_transfer"), tag("lease_only"), tag("construction_work")},
         false,
         "construction_contract"},
        {"real estate comes first",
         &art2,
         {tag("real_estate_transfer"), tag("construction_work")},
         false,
         "real_estate_transfer"},
    };
    for (const auto& c : cases) {
        // The last argument is the real-estate flag of the article 1 analysis; it can select the
        // real-estate rule without any tag.
        const auto a = resolve_reduced_tax(c.main, amount(5'000'000), c.tags, within, rules, c.real_estate_flag);
        EXPECT_EQ(a ? a->rule_id : "", c.rule) << c.name;
        if (a) {
            // Without a name the rule id stands in every text.
            EXPECT_EQ(a->rule_name, c.rule) << c.name;
            EXPECT_EQ(a->evidence.at(0), "[軽減確定] " + c.rule + "（適用期間 〜）") << c.name;
        }
    }
    // An amount beyond the last reduced tier: no reduced rate.
    EXPECT_FALSE(resolve_reduced_tax(&transfer, amount(50'000'001), {tag("real_estate_transfer")}, within, rules));
}

// Without a construction_contract rule, the construction_work tag selects nothing.
TEST(ReducedTaxResolver, WithoutConstructionRuleNoConstructionRate) {
    const RuleSet rules =
        make_rules({{"tax_rates", test::shipped_rule_text("11_tax_rates.yaml")}, {"reduced_tax_rules", R"(
reduced_tax_rules:
  real_estate_transfer:
    applies_to: [article_1_1_transfer]
    tiers: [{tax: 1}]
)"}});
    const auto art2 = main_of("article_2");
    EXPECT_FALSE(
        resolve_reduced_tax(&art2, amount(5'000'000), {tag("construction_work")}, date("2020-01-01", true), rules));
}

// Without a normal tax from the tables, a confirmed rate still reports the reduced tax and notes
// the missing normal tax. A candidate then has no applied tax, since it would be the normal one.
TEST(ReducedTaxResolver, NormalTaxThatTheTablesCannotGive) {
    const std::string reduced = test::shipped_rule_text("12_reduced_tax_rules.yaml");
    const auto transfer = main_of("article_1_1_transfer");
    const std::vector<Tag> tags{tag("real_estate_transfer")};
    // No article 1 table at all.
    const RuleSet no_table = make_rules({{"reduced_tax_rules", reduced}});
    const auto applied = resolve_reduced_tax(&transfer, amount(3'000'000), tags, date("2024-05-01", true), no_table);
    ASSERT_TRUE(applied);
    EXPECT_FALSE(applied->normal_tax);
    EXPECT_EQ(applied->warnings,
              (std::vector<std::string>{
                  "不動産譲渡契約書の軽減税率：軽減後税額 1,000 円（通常税額は税額表から算定できません）"}));
    const auto candidate = resolve_reduced_tax(&transfer, amount(3'000'000), tags, std::nullopt, no_table);
    ASSERT_TRUE(candidate);
    EXPECT_FALSE(candidate->applied_tax);
    EXPECT_EQ(candidate->warnings, (std::vector<std::string>{"不動産譲渡契約書の軽減税率：軽減候補。確定すれば軽減後 "
                                                             "1,000 円（通常税額は税額表から算定できません）。"}));

    // A table without a tier for the amount.
    const RuleSet short_table = make_rules(
        {{"reduced_tax_rules", reduced},
         {"tax_rates", "tax_tables:\n  article_1_common:\n    tiers: [{max_inclusive: 100000, tax: 200}]\n"}});
    const auto a = resolve_reduced_tax(&transfer, amount(3'000'000), tags, date("2024-05-01", true), short_table);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->normal_tax);
    EXPECT_EQ(a->reduced_tax, std::optional<std::int64_t>(1'000));
}

// Checks every bound of the shipped reduced tables. The two rules share the tiers from 10,000,000
// yen up, and each has its own lower tiers and threshold.
TEST(ReducedTaxResolver, ShippedReducedTablesAtEveryBound) {
    const RuleSet rules = make_rules_with_shipped_tax();
    struct Bracket {
        std::int64_t max_inclusive;  // 0: no upper bound
        std::int64_t tax;
    };
    const std::vector<Bracket> upper{{10'000'000, 5'000},   {50'000'000, 10'000},     {100'000'000, 30'000},
                                     {500'000'000, 60'000}, {1'000'000'000, 160'000}, {5'000'000'000, 320'000},
                                     {0, 480'000}};
    std::vector<Bracket> real_estate{{500'000, 200}, {1'000'000, 500}, {5'000'000, 1'000}};
    real_estate.insert(real_estate.end(), upper.begin(), upper.end());
    std::vector<Bracket> construction{{2'000'000, 200}, {3'000'000, 500}, {5'000'000, 1'000}};
    construction.insert(construction.end(), upper.begin(), upper.end());

    const auto check = [&](const ArticleCandidate& main, const Tag& t, std::int64_t threshold,
                           const std::vector<Bracket>& brackets) {
        // Mirrors the expected rule: nothing at or below the exclusive threshold, and otherwise
        // the first bracket whose inclusive maximum holds the value, where 0 means no upper bound.
        const auto expected = [&](std::int64_t v) -> std::optional<std::int64_t> {
            if (v <= threshold) return std::nullopt;
            for (const auto& b : brackets) {
                if (b.max_inclusive == 0 || v <= b.max_inclusive) return b.tax;
            }
            return std::nullopt;
        };
        // Probes one below, at and above the threshold and each bracket maximum, plus
        // 90,000,000,000 yen for the open top bracket.
        std::vector<std::int64_t> probes{threshold - 1, threshold, threshold + 1, 90'000'000'000};
        for (const auto& b : brackets) {
            if (b.max_inclusive)
                probes.insert(probes.end(), {b.max_inclusive - 1, b.max_inclusive, b.max_inclusive + 1});
        }
        for (std::int64_t v : probes) {
            const auto a = resolve_reduced_tax(&main, amount(v), {t}, date("2024-05-01", true), rules);
            // A null result is compared as an absent reduced tax, so values that must not qualify
            // are checked in the same line.
            EXPECT_EQ(a ? a->reduced_tax : std::nullopt, expected(v)) << main.article_id << " " << v;
        }
    };
    check(main_of("article_1_1_transfer"), tag("real_estate_transfer"), 100'000, real_estate);
    check(main_of("article_2"), tag("construction_work"), 1'000'000, construction);
}

}  // namespace
}  // namespace orvanta
