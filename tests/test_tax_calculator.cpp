/*
 * Tests calculate_tax, which maps an article id, an optional amount and a rule set to an optional
 * tax and an exact note. One test rebuilds the statutory schedules as bracket tables and probes
 * the shipped tables one below, at and one above every bound. Another shows that fixed-tax
 * articles ignore the amount. A table-driven test pins the note of each branch, both with the
 * shipped tables and with an empty rule set. The last test uses a hand-written tax_rates section
 * to show how tiers, their bounds and the fallback taxes are chosen.
 */
#include <gtest/gtest.h>

#include "app/decision/tax_calculator.hpp"
#include "rule_set_builder.hpp"

namespace orvanta {
namespace {

using test::make_rules;
using test::make_rules_with_shipped_tax;

// Wraps a value as an amount candidate, Known unless a test passes another status such as
// NeedsReview.
std::optional<AmountCandidate> amount(std::int64_t value, AmountStatus status = AmountStatus::Known) {
    AmountCandidate a;
    a.label = "total";
    a.value = value;
    a.amount_status = std::move(status);
    return a;
}

// The official schedule: upper bound (inclusive) -> tax; the last row has no upper bound.
struct Bracket {
    // Absent only on a schedule's last row, which then covers every larger value.
    std::optional<std::int64_t> max_inclusive;
    std::int64_t tax;
};
struct Schedule {
    std::string article_id;
    // Amounts below this owe 0: 10,000 for most articles and 50,000 for both receipt articles.
    std::int64_t non_taxable_below;
    std::vector<Bracket> brackets;
};

// Built once, on the first call. Articles 1-1 to 1-4 share one table, and article 2 has its own
// low rows; both then continue with the same rows from 10,000,000 upwards. Article 17 non-sales
// and both article 15 ids have a single open-ended row of 200.
const std::vector<Schedule>& official_schedules() {
    static const std::vector<Bracket> upper_article1_2{
        {10'000'000, 10'000},     {50'000'000, 20'000},     {100'000'000, 60'000},  {500'000'000, 100'000},
        {1'000'000'000, 200'000}, {5'000'000'000, 400'000}, {std::nullopt, 600'000}};
    static const std::vector<Schedule> schedules = [] {
        std::vector<Schedule> s;
        std::vector<Bracket> art1{{100'000, 200}, {500'000, 400}, {1'000'000, 1'000}, {5'000'000, 2'000}};
        art1.insert(art1.end(), upper_article1_2.begin(), upper_article1_2.end());
        for (const char* id :
             {"article_1_1_transfer", "article_1_2_land_lease", "article_1_3_loan", "article_1_4_transport"}) {
            s.push_back({id, 10'000, art1});
        }
        std::vector<Bracket> art2{{1'000'000, 200}, {2'000'000, 400}, {3'000'000, 1'000}, {5'000'000, 2'000}};
        art2.insert(art2.end(), upper_article1_2.begin(), upper_article1_2.end());
        s.push_back({"article_2", 10'000, art2});
        s.push_back({"article_17_sales_receipt",
                     50'000,
                     {{1'000'000, 200},
                      {2'000'000, 400},
                      {3'000'000, 600},
                      {5'000'000, 1'000},
                      {10'000'000, 2'000},
                      {20'000'000, 4'000},
                      {30'000'000, 6'000},
                      {50'000'000, 10'000},
                      {100'000'000, 20'000},
                      {200'000'000, 40'000},
                      {300'000'000, 60'000},
                      {500'000'000, 100'000},
                      {1'000'000'000, 150'000},
                      {std::nullopt, 200'000}}});
        s.push_back({"article_17_non_sales_receipt", 50'000, {{std::nullopt, 200}}});
        s.push_back({"article_15_assignment", 10'000, {{std::nullopt, 200}}});
        s.push_back({"article_15_debt_assumption", 10'000, {{std::nullopt, 200}}});
        return s;
    }();
    return schedules;
}

// Returns the tax of the first bracket whose upper bound the value does not exceed. For article 2,
// 1,500,000 passes the 1,000,000 row and falls in the 2,000,000 row, giving 400. The final -1 is
// reached only by a schedule without an open last row, and none here lacks one.
std::int64_t expected_tax(const Schedule& s, std::int64_t value) {
    if (value < s.non_taxable_below) return 0;
    for (const auto& b : s.brackets) {
        if (!b.max_inclusive || value <= *b.max_inclusive) return b.tax;
    }
    return -1;
}

TEST(TaxCalculator, ShippedTablesMatchTheScheduleAtEveryBound) {
    const RuleSet rules = make_rules_with_shipped_tax();
    for (const auto& s : official_schedules()) {
        // Probes straddle the non-taxable threshold and every finite upper bound. The extra
        // 50,000,000,000 reaches each open-ended last row.
        std::vector<std::int64_t> probes{s.non_taxable_below - 1, s.non_taxable_below, s.non_taxable_below + 1};
        for (const auto& b : s.brackets) {
            if (!b.max_inclusive) continue;
            probes.insert(probes.end(), {*b.max_inclusive - 1, *b.max_inclusive, *b.max_inclusive + 1});
        }
        probes.push_back(50'000'000'000);
        for (std::int64_t value : probes) {
            const auto got = calculate_tax(s.article_id, amount(value), rules);
            // Stops at the first missing tax and prints the note that explains why it is missing.
            ASSERT_TRUE(got.tax) << s.article_id << " " << value << " " << got.note;
            EXPECT_EQ(*got.tax, expected_tax(s, value)) << s.article_id << " " << value;
        }
    }
}

TEST(TaxCalculator, ShippedFixedTaxes) {
    const RuleSet rules = make_rules_with_shipped_tax();
    const std::vector<std::pair<std::string, std::int64_t>> fixed{
        {"article_7", 4'000},          {"article_5_merger", 40'000}, {"article_8_deposit_certificate", 200},
        {"article_13_guarantee", 200}, {"article_14_deposit", 200},  {"article_18_passbook", 200}};
    for (const auto& [id, tax] : fixed) {
        // Each fixed tax must hold with no amount, a tiny amount and a huge one.
        for (const auto& amt : {std::optional<AmountCandidate>{}, amount(5), amount(9'000'000'000)}) {
            EXPECT_EQ(calculate_tax(id, amt, rules).tax, std::optional<std::int64_t>(tax)) << id;
        }
    }
}

// Each case names its rule set, which shows which branches read the tables. Without tables, the
// non-taxable mandate and article 15 still give their figures, and articles 2 and 17 fall back to
// 200 when no tier matches. Fixed-tax articles and article 1 give no tax, with a note that the
// table is undefined. Unknown ids, including the empty one, give no tax and name the id.
TEST(TaxCalculator, EveryNote) {
    const RuleSet rules = make_rules_with_shipped_tax();
    const RuleSet empty = make_rules({});
    // A NeedsReview amount cannot be used. Article 15 then takes its 200 figure, while articles 1
    // and 17 withhold the tax and say 200 would apply only to a document without an amount.
    const auto review = amount(3'000'000, AmountStatus::NeedsReview);
    struct Case {
        const RuleSet* rules;
        std::string article_id;
        std::optional<AmountCandidate> amount;
        std::optional<std::int64_t> tax;
        std::string note;
    };
    const std::vector<Case> cases{
        {&rules, "article_7", amount(1), 4000, "第7号文書は記載金額にかかわらず固定 4,000 円。"},
        {&empty, "article_7", amount(1), std::nullopt, "第7号の固定税額が定義されていません。"},
        {&rules, "non_taxable_mandate", amount(99'000'000), 0,
         "委任・準委任契約は印紙税の課税文書ではありません（不課税）。"},
        {&empty, "non_taxable_mandate", std::nullopt, 0,
         "委任・準委任契約は印紙税の課税文書ではありません（不課税）。"},
        {&rules, "article_15_assignment", std::nullopt, 200,
         "第15号文書の契約金額が確定できないため、記載金額のないものとして 200 円候補で表示します。"},
        {&rules, "article_15_debt_assumption", review, 200,
         "第15号文書の契約金額が確定できないため、記載金額のないものとして 200 円候補で表示します。"},
        {&rules, "article_15_assignment", amount(9'999), 0, "契約金額が 1 万円未満のため非課税です。"},
        {&rules, "article_15_assignment", amount(12'345'678), 200,
         "第15号文書（契約金額 12,345,678 円）の税額は 200 円（金額の大小にかかわらず一律）。"},
        {&empty, "article_15_debt_assumption", amount(10'000), 200,
         "第15号文書（契約金額 10,000 円）の税額は 200 円（金額の大小にかかわらず一律）。"},
        {&rules, "article_8_deposit_certificate", std::nullopt, 200,
         "第8号文書（預貯金証書）は記載金額にかかわらず固定 200 円。預入金額・預金額は税額に影響しません。"},
        {&empty, "article_8_deposit_certificate", std::nullopt, std::nullopt, "第8号の固定税額が定義されていません。"},
        {&rules, "article_18_passbook", std::nullopt, 200,
         "第18号文書（預貯金通帳等）は 1 冊につき年 200 円。暦年中、毎年 4 月 1 日基準で課税。月割計算なし。"
         "記載残高・入出金額は税額に影響しません。"},
        {&empty, "article_18_passbook", std::nullopt, std::nullopt, "第18号の固定税額が定義されていません。"},
        {&rules, "article_5_merger", std::nullopt, 40000,
         "第5号文書（合併契約書・吸収分割契約書・新設分割計画書）は 1 通につき 40,000 円。"
         "記載金額・合併比率・分割比率には依存しません。"},
        {&empty, "article_5_merger", std::nullopt, std::nullopt, "第5号の固定税額が定義されていません。"},
        {&rules, "article_14_deposit", std::nullopt, 200,
         "第14号文書（金銭又は有価証券の寄託に関する契約書）は記載金額に かかわらず固定 200 円。"
         "寄託金額・預託金額は税額に影響しません。"},
        {&empty, "article_14_deposit", std::nullopt, std::nullopt, "第14号の固定税額が定義されていません。"},
        {&rules, "article_13_guarantee", std::nullopt, 200,
         "第13号文書（債務の保証に関する契約書）は記載金額にかかわらず 固定 200 円。"
         "保証限度額・極度額は税額に影響しません。"},
        {&empty, "article_13_guarantee", std::nullopt, std::nullopt, "第13号の固定税額が定義されていません。"},
        {&empty, "article_1_1_transfer", amount(1'000'000), std::nullopt, "第1号共通税額表が定義されていません。"},
        {&rules, "article_1_3_loan", review, std::nullopt,
         "第1号文書の記載金額が確定できません。記載金額のない契約書として 扱う場合は 200 円ですが、要確認です。"},
        {&rules, "article_1_2_land_lease", amount(9'999), 0, "記載金額が 1 万円未満のため非課税です。"},
        {&rules, "article_1_4_transport", amount(1'234'567), 2000,
         "記載金額 1,234,567 円に対する第1号文書の税額です。"},
        {&rules, "article_17_sales_receipt", review, std::nullopt,
         "受取書の記載金額が確定できません。記載金額のない受取書として 扱う場合は 200 円ですが、"
         "内容により非課税の可能性もあるため要確認。"},
        {&rules, "article_17_non_sales_receipt", amount(49'999), 0, "受取金額が 5 万円未満のため非課税です。"},
        {&empty, "article_17_sales_receipt", amount(49'999), 0, "受取金額が 5 万円未満のため非課税です。"},
        {&rules, "article_17_sales_receipt", amount(50'000), 200, "記載金額 50,000 円に対する第17号文書の税額です。"},
        // Without a table: no tier matches, so the tax of a document without an amount.
        {&empty, "article_17_sales_receipt", amount(50'000), 200, "記載金額 50,000 円に対する第17号文書の税額です。"},
        {&rules, "article_2", std::nullopt, std::nullopt,
         "記載金額が確定できません。記載金額のない契約書として扱う場合は 200 円ですが、"
         "引用先文書・個別契約等により記載金額が変動する可能性があります。要確認。"},
        {&rules, "article_2", amount(9'999), 0, "記載金額が 1 万円未満のため非課税です。"},
        {&rules, "article_2", amount(10'000), 200, "記載金額 10,000 円に対する第2号文書の税額です。"},
        {&empty, "article_2", amount(9'999), 0, "記載金額が 1 万円未満のため非課税です。"},
        {&empty, "article_2", amount(7'000'000), 200, "記載金額 7,000,000 円に対する第2号文書の税額です。"},
        {&rules, "article_3", amount(1'000), std::nullopt, "未対応の article_id: article_3"},
        {&rules, "", std::nullopt, std::nullopt, "未対応の article_id: "},
    };
    for (const auto& c : cases) {
        const auto got = calculate_tax(c.article_id, c.amount, *c.rules);
        EXPECT_EQ(got.tax, c.tax) << c.article_id;
        EXPECT_EQ(got.note, c.note) << c.article_id;
    }
}

// Tiers match on an exclusive lower and inclusive upper bound, and the first match wins. For
// 1,000,000, both the 700 and 900 tiers hold, so the tax is 700. A value no tier covers, such as
// exactly 10,000 or anything above 3,000,000, gets no_amount_tax. A tier without tax gives 0.
TEST(TaxCalculator, TierBoundsAndFallbacks) {
    const RuleSet rules = make_rules({{"tax_rates", R"(
tax_tables:
  article_2:
    non_taxable_below: 5000
    no_amount_tax: 300
    tiers:
      - {min_exclusive: 10000, max_inclusive: 1000000, tax: 700}
      - {min_exclusive: 500000, max_inclusive: 2000000, tax: 900}
      - {min_exclusive: 2000000, max_inclusive: 3000000}
  article_1_common:
    tiers:
      - {max_inclusive: 50000, tax: 0}
      - {min_exclusive: 50000, max_inclusive: 60000, tax: 100}
  article_7: {fixed_tax: 5000}
)"}});
    struct Case {
        std::string article_id;
        std::int64_t value;
        std::int64_t tax;
    };
    // article_1_1_transfer reads the article_1_common table. Past its last tier, with no
    // no_amount_tax given, it falls back to 200.
    const std::vector<Case> cases{
        {"article_2", 4'999, 0},
        {"article_2", 5'000, 300},  // no tier: the no-amount tax
        {"article_2", 10'000, 300},
        {"article_2", 10'001, 700},
        {"article_2", 1'000'000, 700},  // first match
        {"article_2", 1'000'001, 900},
        {"article_2", 2'000'001, 0},    // a tier without tax gives 0
        {"article_2", 3'000'001, 300},  // beyond the last tier
        {"article_1_1_transfer", 20'000, 0},
        {"article_1_1_transfer", 60'000, 100},
        {"article_1_1_transfer", 60'001, 200},  // the default no-amount tax
        {"article_7", 1, 5000},                 // the table's figure, while the note keeps the statutory one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calculate_tax(c.article_id, amount(c.value), rules).tax, std::optional<std::int64_t>(c.tax))
            << c.article_id << " " << c.value;
    }
    // A tier worth 0 produces the same note as an amount below the threshold, even though 20,000
    // is above 10,000.
    EXPECT_EQ(calculate_tax("article_1_1_transfer", amount(20'000), rules).note,
              "記載金額が 1 万円未満のため非課税です。");
    EXPECT_EQ(calculate_tax("article_7", amount(1), rules).note, "第7号文書は記載金額にかかわらず固定 4,000 円。");
}

}  // namespace
}  // namespace orvanta
