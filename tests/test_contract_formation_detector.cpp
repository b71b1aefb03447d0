#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/analysis/contract_formation_detector.hpp"
#include "rule_set_builder.hpp"

namespace orvanta {
namespace {

constexpr std::string_view FORMATION_RULES = R"(
positive_terms:
  - {term: 承諾}
  - {term: 署名, weight: 1.0}
  - {term: 押印}
  - {term: 受諾, weight: 0.5}
  - {term: ""}
negative_terms:
  - {term: 申込}
  - {term: 依頼, weight: 2.0}
reasons_template:
  high: 成立の記載あり
  medium: 一部あり
  low: 申込のみ
)";

struct FormationCase {
    std::string text;
    double score;
    ArticleLevel level;
    std::vector<std::string> positive;
    std::vector<std::string> negative;
    std::string reason;
};

TEST(ContractFormationDetector, ScoreSaturatesAndNegativesSubtract) {
    const RuleSet rules = test::make_rules({{"order_acceptance", FORMATION_RULES}});
    const std::vector<FormationCase> cases{
        {"承諾し、署名押印する", 1.0, ArticleLevel::High, {"承諾", "署名", "押印"}, {}, "成立の記載あり"},
        {"承諾し、署名押印する。申込", 0.7, ArticleLevel::High, {"承諾", "署名", "押印"}, {"申込"}, "成立の記載あり"},
        // Beyond the target weight the positive side stays full.
        {"承諾 署名 押印 受諾", 1.0, ArticleLevel::High, {"承諾", "署名", "押印", "受諾"}, {}, "成立の記載あり"},
        {"承諾 承諾 承諾", 0.333, ArticleLevel::Medium, {"承諾"}, {}, "一部あり"},
        {"受諾", 0.167, ArticleLevel::Low, {"受諾"}, {}, "申込のみ"},
        {"申込", 0.0, ArticleLevel::Low, {}, {"申込"}, "申込のみ"},
        {"承諾 依頼 申込", 0.0, ArticleLevel::Low, {"承諾"}, {"申込", "依頼"}, "申込のみ"},  // clamped at 0
        {"", 0.0, ArticleLevel::Low, {}, {}, "申込のみ"},
    };
    for (const auto& c : cases) {
        const ContractFormation f = detect_contract_formation(c.text, rules);
        EXPECT_DOUBLE_EQ(f.score, c.score) << c.text;
        EXPECT_EQ(f.level, c.level) << c.text;
        EXPECT_EQ(f.matched_positive_terms, c.positive) << c.text;
        EXPECT_EQ(f.matched_negative_terms, c.negative) << c.text;
        EXPECT_EQ(f.reason, c.reason) << c.text;
    }
}

TEST(ContractFormationDetector, SaturationThresholdsAndDuplicatesFromTheRules) {
    const RuleSet rules = test::make_rules({{"order_acceptance", R"(
positive_terms:
  - {term: 承諾, weight: 0.29996}
  - {term: 署名, weight: 0.5}
  - {term: 署名, weight: 0.5}
negative_terms:
  - {term: 申込}
saturation:
  positive_target_weight: 1.0
  negative_target_weight: 0
thresholds:
  high: 0.9
  medium: 0.3
)"}});
    // The level comes from the unrounded score: 0.29996 is LOW although it is stored as 0.3.
    ContractFormation f = detect_contract_formation("承諾", rules);
    EXPECT_DOUBLE_EQ(f.score, 0.3);
    EXPECT_EQ(f.level, ArticleLevel::Low);
    EXPECT_EQ(f.reason, "");

    // A term listed twice counts twice; a zero negative target makes negatives count for nothing.
    f = detect_contract_formation("署名 申込", rules);
    EXPECT_EQ(f.matched_positive_terms, (std::vector<std::string>{"署名", "署名"}));
    EXPECT_DOUBLE_EQ(f.score, 1.0);
    EXPECT_EQ(f.level, ArticleLevel::High);
}

// The shipped rules: an order that asks for the acceptance form is an offer; the same words in a
// contract, or an acceptance column on the order itself, are not that wording.
TEST(ContractFormationDetector, OrderAskingForASeparateAcceptanceIsAnOffer) {
    const RuleSet rules = load_rules(test::shipped_rules_dir());
    struct Case {
        const char* name;
        const char* kind;
        const char* text;
        ArticleLevel level;
        const char* offer_wording;  // the matched wording among the negative terms; empty: none
    };
    const Case cases[] = {
        {"acceptance form returned", "purchase_order",
         "注文書\n下記のとおり注文いたします。別紙の注文請書に受注者印を押印のうえご返送ください。\n",
         ArticleLevel::Low, "注文請書に受注者印を押印のうえご返送"},
        {"contract forms on its receipt", "purchase_order",
         "注文書\n甲乙記名押印のうえ、当社が注文請書を受領した時に個別契約が成立します。\n", ArticleLevel::Low,
         "注文請書を受領した時に個別契約が成立"},
        {"application accepted later", "application", "申込書\n貴社の承諾をもって契約が成立します。双方記名押印。\n",
         ArticleLevel::Low, "承諾をもって契約が成立"},
        // Naming the form or its seal in an order is no acceptance: the words do not count.
        {"acceptance form only named", "purchase_order", "注文書\n注文請書 請書 記名押印 甲乙\n", ArticleLevel::Low,
         ""},
        {"the same words in an order acceptance", "order_acceptance", "注文請書\n注文請書 請書 記名押印 甲乙\n",
         ArticleLevel::High, ""},
        {"a master contract naming the acceptance form", "basic_contract",
         "取引基本契約書\n個別契約は、乙が注文請書を甲に送付した時に成立する。甲乙記名押印のうえ各1通を保有する。\n",
         ArticleLevel::High, ""},
        {"acceptance column on the order itself", "purchase_order",
         "注文書\n下欄の注文請書欄に記名押印のうえ本書の写しをご返送ください。\n", ArticleLevel::Low, ""},
        {"no acceptance form needed", "purchase_order", "注文書\n請書の発行は不要です。甲乙記名押印。\n",
         ArticleLevel::Low, ""},
    };
    for (const auto& c : cases) {
        const ContractFormation f = detect_contract_formation(c.text, rules, c.kind);
        EXPECT_EQ(f.level, c.level) << c.name << " " << f.score;
        const auto& neg = f.matched_negative_terms;
        if (std::string_view(c.offer_wording).empty()) {
            // The plain negative terms never name the acceptance form; the offer wording always does.
            EXPECT_TRUE(std::none_of(neg.begin(), neg.end(), [](const std::string& t) {
                return t.find("請書") != std::string::npos || t.find("承諾") != std::string::npos;
            })) << c.name;
        } else {
            EXPECT_NE(std::find(neg.begin(), neg.end(), c.offer_wording), neg.end()) << c.name;
        }
    }
}

TEST(ContractFormationDetector, EmptyRulesGiveLowFormation) {
    const ContractFormation f = detect_contract_formation("承諾します", test::make_rules({}));
    EXPECT_DOUBLE_EQ(f.score, 0.0);
    EXPECT_EQ(f.level, ArticleLevel::Low);
    EXPECT_TRUE(f.matched_positive_terms.empty());
    EXPECT_EQ(f.reason, "");
}

}  // namespace
}  // namespace orvanta
