/*
 * Tests the stage that turns a main article candidate, an amount, document flags and rules into an
 * estimated tax. It covers estimate_tax and its order of outcomes, the amendment path with
 * amendment_stated_amount, outside_schedule_note, settle_without_taxable_type, owes_no_amount_tax
 * and apply_reduced_tax. Candidates come from test::cand, and each table-driven test compares both
 * the tax and the exact note; the shared constants hold the notes of outcomes that give no figure.
 * An amount below the threshold keeps its own note even when an outside-schedule finding is
 * passed. apply_reduced_tax works on a finished estimate and leaves a withheld or zeroed tax
 * unchanged.
 */
#include <gtest/gtest.h>

#include "app/decision/tax_estimate.hpp"
#include "rule_set_builder.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using test::make_rules_with_shipped_tax;

using test::cand;

// Always Known and unlabelled, so the amount itself never holds a tax back in these tests.
std::optional<AmountCandidate> amount(std::int64_t value) {
    AmountCandidate a;
    a.value = value;
    a.amount_status = AmountStatus::Known;
    return a;
}

// Exact notes for four outcomes with no tax: an amendment held, electronic-only, an amendment that
// changes no important matter, and no clear taxable type.
constexpr std::string_view CHANGE_NOTE =
    "変更覚書のため、原契約の文書号数・記載金額が確定するまで税額計算は保留します。";
constexpr std::string_view ELECTRONIC_NOTE =
    "電子契約のみで紙交付なしの想定のため、印紙税の課税対象外と考えられます（要確認）。";
constexpr std::string_view NO_IMPORTANT_CHANGE_NOTE =
    "変更覚書ですが、印紙税法上の重要な事項の変更が見当たらないため、課税文書に当たらないと考えられます。"
    "推定税額は表示しません（要確認）。";
constexpr std::string_view PLACEHOLDER_NOTE =
    "明確な課税文書類型を抽出できませんでした。推定税額は表示しません（要確認）。";

TEST(TaxEstimate, WhenTheTaxIsCalculated) {
    const RuleSet rules = make_rules_with_shipped_tax();
    const auto low029 = cand("article_2", ArticleLevel::Low, 0.29);
    const auto low030 = cand("article_2", ArticleLevel::Low, 0.3);
    const auto medium = cand("article_2", ArticleLevel::Medium, 0.2);  // a placeholder needs level LOW
    const auto high = cand("article_2", ArticleLevel::High, 0.9);
    DocumentFlags none;
    DocumentFlags change;
    change.is_change_agreement = true;
    DocumentFlags electronic;
    electronic.has_electronic_only = true;
    DocumentFlags both = change;
    both.has_electronic_only = true;

    struct Case {
        std::string name;
        const ArticleCandidate* main;
        DocumentFlags flags;
        std::optional<std::int64_t> tax;
        std::string note;
    };
    // A Low candidate under 0.3 is a placeholder and gives no tax. At 0.3, or at Medium level, the
    // article 2 table applies, and 1,500,000 gives 400. Electronic-only outranks the placeholder.
    // An amendment with a main candidate and no important change gets its own note. With
    // electronic-only also set, or with no main candidate, an amendment is held instead.
    const std::vector<Case> cases{
        {"low 0.29 is a placeholder", &low029, none, std::nullopt, std::string(PLACEHOLDER_NOTE)},
        {"low 0.3 is calculated", &low030, none, 400, "記載金額 1,500,000 円に対する第2号文書の税額です。"},
        {"medium below 0.3 is calculated", &medium, none, 400, "記載金額 1,500,000 円に対する第2号文書の税額です。"},
        {"amendment changing no important matter", &high, change, std::nullopt, std::string(NO_IMPORTANT_CHANGE_NOTE)},
        {"amendment before electronic-only", &high, both, std::nullopt, std::string(CHANGE_NOTE)},
        {"electronic-only", &high, electronic, std::nullopt, std::string(ELECTRONIC_NOTE)},
        {"electronic-only placeholder", &low029, electronic, std::nullopt, std::string(ELECTRONIC_NOTE)},
        {"no main candidate", nullptr, none, std::nullopt, std::string(PLACEHOLDER_NOTE)},
        {"amendment without a main candidate", nullptr, change, std::nullopt, std::string(CHANGE_NOTE)},
    };
    for (const auto& c : cases) {
        // No change analysis is passed here, so a flagged amendment never reaches a figure.
        const auto got = estimate_tax(c.main, amount(1'500'000), c.flags, rules);
        EXPECT_EQ(got.tax, c.tax) << c.name;
        EXPECT_EQ(got.note, c.note) << c.name;
    }
}

// Builds a change analysis from optional before, after and delta figures and a direction word such
// as increase, decrease or unknown.
ChangeAmountAnalysis change_of(std::optional<std::int64_t> before, std::optional<std::int64_t> after,
                               std::optional<std::int64_t> delta, const char* direction) {
    ChangeAmountAnalysis c;
    c.before_amount = before;
    c.after_amount = after;
    c.delta_amount = delta;
    c.change_direction = direction;
    return c;
}

// An amendment that changes an important matter is taxed as its contract's article: on the increase,
// as a document without a stated amount, or at the fixed tax. The contract's own amount (1,500,000
// here) plays no part.
TEST(TaxEstimate, AmendmentTaxFollowsTheChange) {
    const RuleSet rules = make_rules_with_shipped_tax();
    const auto art2 = cand("article_2", ArticleLevel::High, 0.9);
    const auto loan = cand("article_1_3_loan", ArticleLevel::High, 0.9);
    const auto art7 = cand("article_7", ArticleLevel::High, 0.9);
    const auto art15 = cand("article_15_assignment", ArticleLevel::High, 0.9);
    const auto placeholder = cand("article_2", ArticleLevel::Low, 0.2);
    DocumentFlags flags;
    flags.is_change_agreement = true;
    // Without an entry here the amendment is not treated as changing an important matter. The last
    // check, with default flags, shows that no stated amount results then.
    flags.important_changes = {{"委託料", "契約金額"}};

    // Before 8,000,000 and after 9,000,000 give an increase of 1,000,000, which the article 2
    // table taxes at 200.
    const auto increase = change_of(8'000'000, 9'000'000, 1'000'000, "increase");
    struct Case {
        std::string name;
        const ArticleCandidate* main;
        std::optional<ChangeAmountAnalysis> change;
        std::optional<std::int64_t> tax;
        std::string note;
    };
    // Worked figures: a stated increase of 3,000,000 costs 1,000 under article 2, and 500,000
    // costs 400 under article 1. With only the after amount, 5,000,000 costs 2,000. A decrease or
    // a missing figure falls to the no-amount 200, and article 7 keeps its fixed 4,000. Article 15
    // and a placeholder main are held.
    const std::vector<Case> cases{
        {"increase from before and after", &art2, increase, 200,
         "変更前 8,000,000 円 → 変更後 9,000,000 円 の増加額 1,000,000 円を記載金額とします（基本通達第30条）。"
         "記載金額 1,000,000 円に対する第2号文書の税額です。"},
        {"stated increase", &art2, change_of(std::nullopt, std::nullopt, 3'000'000, "increase"), 1000,
         "増加額 3,000,000 円を記載金額とします（基本通達第30条）。記載金額 3,000,000 円に対する第2号文書の税額です。"},
        {"article 1 increase", &loan, change_of(std::nullopt, std::nullopt, 500'000, "increase"), 400,
         "増加額 500,000 円を記載金額とします（基本通達第30条）。記載金額 500,000 円に対する第1号文書の税額です。"},
        {"only the amount after", &art2, change_of(std::nullopt, 5'000'000, std::nullopt, "unknown"), 2000,
         "変更前の金額の記載がないため、変更後の金額 5,000,000 円を記載金額とします（基本通達第30条）。"
         "記載金額 5,000,000 円に対する第2号文書の税額です。"},
        {"decrease", &art2, change_of(9'000'000, 8'000'000, 1'000'000, "decrease"), 200,
         "契約金額を減額する変更覚書は記載金額のない文書として 200 円です（基本通達第30条）。"},
        {"no figure", &art2, std::nullopt, 200,
         "変更金額の記載がない変更覚書は記載金額のない文書として 200 円です（基本通達第30条）。"},
        {"fixed-tax article", &art7, increase, 4000,
         "重要な事項を変更する変更覚書は原契約と同じ号の文書です。第7号文書は記載金額にかかわらず固定 4,000 円。"},
        {"other article: held", &art15, increase, std::nullopt, std::string(CHANGE_NOTE)},
        {"placeholder: held", &placeholder, increase, std::nullopt, std::string(CHANGE_NOTE)},
    };
    for (const auto& c : cases) {
        // The 1,500,000 contract amount is passed only to show that it is ignored. The braces
        // build the facts argument from the optional change analysis alone.
        const auto got = estimate_tax(c.main, amount(1'500'000), flags, rules, {c.change});
        EXPECT_EQ(got.tax, c.tax) << c.name;
        EXPECT_EQ(got.note, c.note) << c.name;
    }
    // The increase is the amount the reduced rate reads; without one there is none.
    const auto stated = amendment_stated_amount(&art2, flags, increase);
    ASSERT_TRUE(stated);
    EXPECT_EQ(stated->value, std::optional<std::int64_t>(1'000'000));
    EXPECT_TRUE(is_known_amount(stated));
    // There is no stated amount for a decrease, for a fixed-tax article, or when the flags record
    // no important change.
    EXPECT_FALSE(amendment_stated_amount(&art2, flags, change_of(9'000'000, 8'000'000, 1'000'000, "decrease")));
    EXPECT_FALSE(amendment_stated_amount(&art7, flags, increase));
    EXPECT_FALSE(amendment_stated_amount(&art2, DocumentFlags{}, increase));
}

// A branch that found the document outside the schedule gives 0 yen with its reason, not the article's
// tax nor "no figure"; a guarantee set aside decides only when nothing taxable stands beside it.
TEST(TaxEstimate, OutsideTheScheduleGivesNoTax) {
    const auto art2 = cand("article_2", ArticleLevel::High, 0.9);
    const auto placeholder = cand("article_2", ArticleLevel::Low, 0.2);
    const auto art13 = cand("article_13_guarantee", ArticleLevel::Medium, 0.5);
    const auto art8 = cand("article_8_deposit_certificate", ArticleLevel::High, 0.8);
    const auto art14 = cand("article_14_deposit", ArticleLevel::Medium, 0.5);
    using Keys = std::vector<std::string>;
    struct Case {
        std::string name;
        const ArticleCandidate* main;
        Keys keys;
        std::string note_start;  // empty: no conclusion
    };
    // Each key names a finding. The note starts with a fixed phrase when the finding decides.
    // There is no note when a taxable main such as article 2 stands beside it, or when the key
    // leads to no conclusion.
    const std::vector<Case> cases{
        {"employment guarantee, nothing else",
         &placeholder,
         {"article13_employment_guarantee"},
         "身元保証ニ関スル法律"},
        {"employment guarantee, no main", nullptr, {"article13_employment_guarantee"}, "身元保証ニ関スル法律"},
        {"product warranty on the guarantee", &art13, {"article13_product_warranty"}, "製品・成果物の品質"},
        {"warranty clause of a contract for work", &art2, {"article13_product_warranty"}, ""},
        {"installment savings", &art8, {"article8_installment_savings"}, "定期積金の積金証書"},
        {"deposit of goods", &art14, {"article14_goods_or_warehouse"}, "物品・商品の寄託"},
        {"goods key under another main", &art2, {"article14_goods_or_warehouse"}, ""},
        {"no conclusion", &art8, {"article8_passbook"}, ""},
    };
    for (const auto& c : cases) {
        const auto note = outside_schedule_note(SpecificAnalyses{}, c.main, c.keys, ResolveFlags{});
        // rfind at position 0 checks that the note starts with note_start. An empty note_start
        // matches any note, so the next line is what asserts that no note exists.
        EXPECT_EQ(note.value_or("").rfind(c.note_start, 0), 0U) << c.name;
        EXPECT_EQ(note.has_value(), !c.note_start.empty()) << c.name;
    }
    // Article 14 kept a deposit of goods out before scoring: the finding decides only when nothing
    // taxable stands.
    SpecificAnalyses goods_kept_out;
    // The kept-out finding gives a note with no main or with only a placeholder main. A real
    // article 2 main suppresses it.
    goods_kept_out.goods_deposit_kept_out = true;
    EXPECT_EQ(
        outside_schedule_note(goods_kept_out, nullptr, {}, ResolveFlags{}).value_or("").rfind("物品・商品の寄託", 0),
        0U);
    EXPECT_TRUE(outside_schedule_note(goods_kept_out, &placeholder, {}, ResolveFlags{}).has_value());
    EXPECT_FALSE(outside_schedule_note(goods_kept_out, &art2, {}, ResolveFlags{}).has_value());

    const RuleSet rules = make_rules_with_shipped_tax();
    EstimateFacts outside;
    // The reason becomes the note word for word, and the tax is 0 even for article 8, whose fixed
    // tax is otherwise 200.
    outside.outside_schedule = "不課税の理由";
    const auto fixed = estimate_tax(&art8, amount(1'000'000), DocumentFlags{}, rules, outside);
    EXPECT_EQ(fixed.tax, std::optional<std::int64_t>(0));
    EXPECT_EQ(fixed.note, "不課税の理由");
    EXPECT_EQ(estimate_tax(nullptr, std::nullopt, DocumentFlags{}, rules, outside).tax, std::optional<std::int64_t>(0));
    // An amount below the threshold keeps its own words.
    EXPECT_EQ(estimate_tax(&art2, amount(5'000), DocumentFlags{}, rules, outside).note,
              "記載金額が 1 万円未満のため非課税です。");
}

// No taxable type: a placeholder is no main article; the document's kind then decides the level, and
// a kind not taxable as such owes nothing.
TEST(TaxEstimate, NoTaxableTypeNamesNoMainArticle) {
    // In the placeholder cases the main is index 0, a Low article 2 at 0.16. In the real list, a
    // Medium article 2 at 0.4 stays the main article.
    const std::vector<ArticleCandidate> placeholders{cand("article_2", ArticleLevel::Low, 0.16),
                                                     cand("article_7", ArticleLevel::Low, 0.0),
                                                     cand("article_13_guarantee", ArticleLevel::Medium, 0.4)};
    const std::vector<ArticleCandidate> real{cand("article_2", ArticleLevel::Medium, 0.4)};
    DocumentFlags none;
    DocumentFlags change;
    change.is_change_agreement = true;
    struct Case {
        std::string name;
        const std::vector<ArticleCandidate>* candidates;
        std::optional<std::size_t> main;
        DocumentFlags flags;
        std::string kind;
        bool outside;
        std::optional<std::size_t> main_after;
        RiskLevel risk;  // from CAUTION
    };
    // Every case starts from Caution. Once a placeholder main is dropped, a kind that is not
    // taxable, such as the invoice, makes the level Safe, and an empty kind makes it Unknown. An
    // outside-schedule finding or an amendment keeps Caution.
    const std::vector<Case> cases{
        {"invoice", &placeholders, 0, none, "請求書", false, std::nullopt, RiskLevel::Safe},
        {"other kind", &placeholders, 0, none, "", false, std::nullopt, RiskLevel::Unknown},
        {"no candidate at all", &placeholders, std::nullopt, none, "", false, std::nullopt, RiskLevel::Unknown},
        {"outside the schedule keeps its level", &placeholders, 0, none, "", true, std::nullopt, RiskLevel::Caution},
        {"amendment keeps its level", &placeholders, 0, change, "請求書", false, std::nullopt, RiskLevel::Caution},
        {"a real main article stays", &real, 0, none, "請求書", false, 0, RiskLevel::Caution},
    };
    for (const auto& c : cases) {
        Resolution r;
        r.main = c.main;
        // Subs 1 and 2 stand for the other candidates. The dropped main should appear at the front
        // of the subs, giving 0, 1, 2.
        if (c.main) r.subs = {1, 2};
        r.risk_level = RiskLevel::Caution;
        settle_without_taxable_type(*c.candidates, c.flags, c.kind, c.outside, r);
        EXPECT_EQ(r.main, c.main_after) << c.name;
        EXPECT_EQ(r.risk_level, c.risk) << c.name;
        if (c.main && !c.main_after) {
            EXPECT_EQ(r.subs, (std::vector<std::size_t>{0, 1, 2})) << c.name;  // the candidates stay listed
        }
    }

    const RuleSet rules = make_rules_with_shipped_tax();
    EstimateFacts invoice;
    invoice.not_taxable_kind = "請求書";
    // A non-taxable kind with no main article gives 0 and a note naming the kind, despite the
    // 1,500,000 amount.
    const auto zero = estimate_tax(nullptr, amount(1'500'000), none, rules, invoice);
    EXPECT_EQ(zero.tax, std::optional<std::int64_t>(0));
    EXPECT_EQ(zero.note,
              "「請求書」はそれ自体では課税文書に当たらない種類の文書で、課税文書の類型も見つからないため、"
              "推定税額は 0 円です（要確認）。");
}

// Articles 1 and 2 with no amount at all owe the table's tax for a document without a stated amount,
// unless the document cites another one for its amount; a figure under review stays withheld.
TEST(TaxEstimate, NoStatedAmount) {
    // Only quotation and attachment references count as sources of the amount. A specification
    // reference therefore still leaves the no-amount 200.
    const RuleSet rules =
        make_rules_with_shipped_tax({{"reference_rules", "amount_source_categories: [quotation, attachment]\n"}});
    const auto art2 = cand("article_2", ArticleLevel::High, 0.9);
    const auto lease = cand("article_1_2_land_lease", ArticleLevel::High, 0.9);
    const auto art17 = cand("article_17_sales_receipt", ArticleLevel::High, 0.9);
    // An amount with no value and Unknown status, labelled as rent only, still leads the land
    // lease to the no-amount 200.
    AmountCandidate rent_only;
    rent_only.label = "land_lease_rent_only";
    rent_only.amount_status = AmountStatus::Unknown;
    // A value under review withholds the tax instead of falling to 200.
    AmountCandidate unit_price;
    unit_price.value = 3'800;
    unit_price.amount_status = AmountStatus::NeedsReview;
    DocumentFlags none;
    DocumentFlags quotation;
    quotation.reference_hits.push_back({"見積書に基づ", "見積書", "quotation"});
    DocumentFlags specification;
    specification.reference_hits.push_back({"仕様書に定める", "仕様書", "specification"});

    const struct {
        const char* name;
        const ArticleCandidate* main;
        std::optional<AmountCandidate> amount;
        DocumentFlags flags;
        std::optional<std::int64_t> tax;
    } cases[] = {
        {"article 2 without any amount", &art2, std::nullopt, none, 200},
        {"land lease with rent only", &lease, rent_only, none, 200},
        {"a specification gives no price", &art2, std::nullopt, specification, 200},
        {"the price is in the cited quotation", &art2, std::nullopt, quotation, std::nullopt},
        {"a unit price under review", &art2, unit_price, none, std::nullopt},
        {"a receipt is no contract", &art17, std::nullopt, none, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TaxCalculation got = estimate_tax(c.main, c.amount, c.flags, rules);
        EXPECT_EQ(got.tax, c.tax) << got.note;
        // owes_no_amount_tax must agree with estimate_tax: it is true exactly for the cases that
        // get 200, with the fixed note checked below.
        EXPECT_EQ(owes_no_amount_tax(c.main, c.amount, c.flags, rules), c.tax.has_value());
        if (c.tax) {
            EXPECT_EQ(got.note,
                      "契約金額の記載がなく、金額を引用する文書もないため、記載金額のない契約書として "
                      "200 円です（要確認）。");
        }
    }
}

TEST(TaxEstimate, ReducedRateApplication) {
    ReducedTaxAnalysis applicable;
    applicable.is_applicable = true;
    applicable.rule_name = "建設工事請負契約書の軽減税率";
    applicable.normal_tax = 20'000;
    applicable.reduced_tax = 10'000;
    ReducedTaxAnalysis candidate = applicable;
    candidate.is_applicable = false;
    candidate.is_candidate = true;

    // An applicable reduced rate replaces the estimate and its note.
    TaxCalculation estimate{20'000, "記載金額 30,000,000 円に対する第2号文書の税額です。"};
    RiskLevel risk = RiskLevel::Caution;
    std::vector<std::string> keys;
    // An applicable rule sets the reduced figure and rewrites the note with both figures. Risk and
    // keys stay as they were.
    apply_reduced_tax(applicable, estimate, risk, keys);
    EXPECT_EQ(estimate.tax, std::optional<std::int64_t>(10'000));
    EXPECT_EQ(estimate.note, "建設工事請負契約書の軽減税率を適用。通常税額 20,000 円 → 軽減後税額 10,000 円。");
    EXPECT_EQ(risk, RiskLevel::Caution);
    EXPECT_TRUE(keys.empty());

    ReducedTaxAnalysis without_normal = applicable;
    // Without a normal tax, the note states only the reduced figure.
    without_normal.normal_tax.reset();
    apply_reduced_tax(without_normal, estimate, risk, keys);
    EXPECT_EQ(estimate.note,
              "建設工事請負契約書の軽減税率を適用。軽減後税額 10,000 円（通常税額は税額表から算定できません）。");

    // A tax the estimate withheld or zeroed is never brought back: an amendment held for review, a
    // placeholder, a document outside the schedule.
    for (const TaxCalculation& before :
         {TaxCalculation{std::nullopt, std::string(CHANGE_NOTE)},
          TaxCalculation{std::nullopt, std::string(PLACEHOLDER_NOTE)}, TaxCalculation{0, "不課税"}}) {
        TaxCalculation e = before;
        RiskLevel r = RiskLevel::Caution;
        std::vector<std::string> k;
        // None of these starts with a positive figure (none, or 0), so even an applicable rule
        // changes neither the tax nor the note.
        apply_reduced_tax(applicable, e, r, k);
        EXPECT_EQ(e.tax, before.tax) << before.note;
        EXPECT_EQ(e.note, before.note);
    }

    // The basis of the figure stays at the head of the note.
    TaxCalculation increase{1'000, "増加額 2,200,000 円を記載金額とします。記載金額 …",
                            "増加額 2,200,000 円を記載金額とします。"};
    // The third field holds the basis sentence. The rewritten note keeps it in front of the
    // reduced-rate text and drops the rest of the old note.
    apply_reduced_tax(applicable, increase, risk, keys);
    EXPECT_EQ(increase.note,
              "増加額 2,200,000 円を記載金額とします。建設工事請負契約書の軽減税率を適用。通常税額 20,000 円 → "
              "軽減後税額 10,000 円。");

    // A candidate lowers HIGH_RISK only and leaves the estimate.
    for (const RiskLevel level : {RiskLevel::HighRisk, RiskLevel::Caution, RiskLevel::Safe, RiskLevel::Unknown}) {
        TaxCalculation e{20'000, "通常"};
        RiskLevel r = level;
        std::vector<std::string> k{"x"};
        // A candidate-only analysis never touches the estimate. From HighRisk it steps down to
        // Caution and appends the unknown-date key; any other level and the keys are left alone.
        apply_reduced_tax(candidate, e, r, k);
        EXPECT_EQ(e.tax, std::optional<std::int64_t>(20'000));
        EXPECT_EQ(e.note, "通常");
        if (level == RiskLevel::HighRisk) {
            EXPECT_EQ(r, RiskLevel::Caution);
            EXPECT_EQ(k, (std::vector<std::string>{"x", "reduced_tax_candidate_unknown_date"}));
        } else {
            EXPECT_EQ(r, level);
            EXPECT_EQ(k, std::vector<std::string>{"x"});
        }
    }

    // Electronic-only: no paper, so the reduced rate leaves the "no stamp" estimate alone.
    TaxCalculation electronic{std::nullopt, "電子契約のみ"};
    RiskLevel er = RiskLevel::Safe;
    std::vector<std::string> ek;
    // With electronic_only set, even an applicable rule leaves the estimate and the risk level
    // unchanged.
    apply_reduced_tax(applicable, electronic, er, ek, /*electronic_only=*/true);
    EXPECT_FALSE(electronic.tax.has_value());
    EXPECT_EQ(electronic.note, "電子契約のみ");
    EXPECT_EQ(er, RiskLevel::Safe);

    TaxCalculation untouched{5, "n"};
    RiskLevel r = RiskLevel::HighRisk;
    // With no analysis at all nothing changes, even at HighRisk.
    apply_reduced_tax(std::nullopt, untouched, r, keys);
    EXPECT_EQ(untouched.tax, std::optional<std::int64_t>(5));
    EXPECT_EQ(r, RiskLevel::HighRisk);
}

}  // namespace
}  // namespace orvanta
