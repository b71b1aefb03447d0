#include <gtest/gtest.h>

#include "app/decision/tax_estimate.hpp"
#include "rule_set_builder.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using test::make_rules_with_shipped_tax;

using test::cand;

std::optional<AmountCandidate> amount(std::int64_t value) {
    AmountCandidate a;
    a.value = value;
    a.amount_status = AmountStatus::Known;
    return a;
}

constexpr std::string_view CHANGE_NOTE =
    "変更覚書のため、原契約の文書号数・記載金額が確定するまで税額計算は保留します。";
constexpr std::string_view ELECTRONIC_NOTE =
    "電子契約のみで紙交付なしの想定のため、印紙税の課税対象外と考えられます（要確認）。";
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
    const std::vector<Case> cases{
        {"low 0.29 is a placeholder", &low029, none, std::nullopt, std::string(PLACEHOLDER_NOTE)},
        {"low 0.3 is calculated", &low030, none, 400, "記載金額 1,500,000 円に対する第2号文書の税額です。"},
        {"medium below 0.3 is calculated", &medium, none, 400, "記載金額 1,500,000 円に対する第2号文書の税額です。"},
        {"amendment", &high, change, std::nullopt, std::string(CHANGE_NOTE)},
        {"amendment before electronic-only", &high, both, std::nullopt, std::string(CHANGE_NOTE)},
        {"electronic-only", &high, electronic, std::nullopt, std::string(ELECTRONIC_NOTE)},
        {"electronic-only placeholder", &low029, electronic, std::nullopt, std::string(ELECTRONIC_NOTE)},
        {"no main candidate", nullptr, none, std::nullopt, ""},
        {"amendment without a main candidate", nullptr, change, std::nullopt, std::string(CHANGE_NOTE)},
    };
    for (const auto& c : cases) {
        const auto got = estimate_tax(c.main, amount(1'500'000), c.flags, rules);
        EXPECT_EQ(got.tax, c.tax) << c.name;
        EXPECT_EQ(got.note, c.note) << c.name;
    }
}

// Articles 1 and 2 with no amount at all owe the table's tax for a document without a stated amount,
// unless the document cites another one for its amount; a figure under review stays withheld.
TEST(TaxEstimate, NoStatedAmount) {
    const RuleSet rules =
        make_rules_with_shipped_tax({{"reference_rules", "amount_source_categories: [quotation, attachment]\n"}});
    const auto art2 = cand("article_2", ArticleLevel::High, 0.9);
    const auto lease = cand("article_1_2_land_lease", ArticleLevel::High, 0.9);
    const auto art17 = cand("article_17_sales_receipt", ArticleLevel::High, 0.9);
    AmountCandidate rent_only;
    rent_only.label = "land_lease_rent_only";
    rent_only.amount_status = AmountStatus::Unknown;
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

    // An applicable reduced rate replaces whatever note stood before, the amendment note included.
    TaxCalculation estimate{std::nullopt, std::string(CHANGE_NOTE)};
    RiskLevel risk = RiskLevel::Caution;
    std::vector<std::string> keys;
    apply_reduced_tax(applicable, estimate, risk, keys);
    EXPECT_EQ(estimate.tax, std::optional<std::int64_t>(10'000));
    EXPECT_EQ(estimate.note, "建設工事請負契約書の軽減税率を適用。通常税額 20,000 円 → 軽減後税額 10,000 円。");
    EXPECT_EQ(risk, RiskLevel::Caution);
    EXPECT_TRUE(keys.empty());

    ReducedTaxAnalysis without_normal = applicable;
    without_normal.normal_tax.reset();
    apply_reduced_tax(without_normal, estimate, risk, keys);
    EXPECT_EQ(estimate.note,
              "建設工事請負契約書の軽減税率を適用。軽減後税額 10,000 円（通常税額は税額表から算定できません）。");

    // A candidate lowers HIGH_RISK only and leaves the estimate.
    for (const RiskLevel level : {RiskLevel::HighRisk, RiskLevel::Caution, RiskLevel::Safe, RiskLevel::Unknown}) {
        TaxCalculation e{20'000, "通常"};
        RiskLevel r = level;
        std::vector<std::string> k{"x"};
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
    apply_reduced_tax(applicable, electronic, er, ek, /*electronic_only=*/true);
    EXPECT_FALSE(electronic.tax.has_value());
    EXPECT_EQ(electronic.note, "電子契約のみ");
    EXPECT_EQ(er, RiskLevel::Safe);

    TaxCalculation untouched{5, "n"};
    RiskLevel r = RiskLevel::HighRisk;
    apply_reduced_tax(std::nullopt, untouched, r, keys);
    EXPECT_EQ(untouched.tax, std::optional<std::int64_t>(5));
    EXPECT_EQ(r, RiskLevel::HighRisk);
}

}  // namespace
}  // namespace orvanta
