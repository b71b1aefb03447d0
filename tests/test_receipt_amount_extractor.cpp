/*
 * Table tests for extract_receipt_amount. Each text is checked for the amount chosen, the total,
 * tax-excluded amount and tax found, the raw hits in order, and the exact reason string. A second
 * table checks the proviso that note_kind takes from a 但し or 但: line.
 */
#include <gtest/gtest.h>

#include "app/analysis/receipt_amount_extractor.hpp"

namespace orvanta {
namespace {

using Strings = std::vector<std::string>;
using Yen = std::optional<std::int64_t>;

// Reasons are compared as whole strings, so they must match the extractor's wording exactly. An
// empty reason marks texts where no amount was chosen.
constexpr std::string_view BOTH_STATED = "税抜額と消費税額が区分記載されているため、税抜額を記載金額として採用";
constexpr std::string_view EXCLUDED_ONLY = "税抜額の区分記載があるため、税抜額を記載金額として採用";
constexpr std::string_view INNER_TAX = "内消費税額の区分記載から、税抜額を記載金額として採用（合計−内消費税）";
constexpr std::string_view INNER_TAX_TOO_BIG = "内消費税の逆算が不能のため、総額を記載金額として採用";
constexpr std::string_view TOTAL_ONLY = "税抜・消費税の区分記載がないため、領収金額（総額）を記載金額として採用";

// Texts are normalised, as the pipeline passes them: ASCII digits, no digit-group commas.
struct Case {
    const char* name;
    std::string_view text;
    // With an inner tax the amount is the total less the tax, e.g. 62480 − 4628 = 57852 or 1650000
    // − 150000 = 1500000. With a tax as large as the total (1000 of 1000), nothing is subtracted
    // and the total is taken.
    Yen amount;
    // Empty when only a tax-excluded label was found, as in the 税抜金額 case, where that amount is
    // chosen.
    Yen total;
    Yen tax_excluded;
    Yen tax;
    // Hits keep the text as written, full-width digits and commas included, while the amounts are
    // plain integers: １２，０００ gives 12000.
    Strings raw_hits;
    std::string_view reason;
};

TEST(ReceiptAmountExtractor, ChoosesTheStatedAmount) {
    // The cases fix the order of the total patterns: 金…円也 wins over an earlier 合計 line, and a
    // later pattern is tried only when an earlier one yields no number. A yen sign before a
    // decimal or a range gives no amount, and 合計金額 is not read as 合計.
    const Case cases[] = {
        {"yen-sign amounts: a labelled total and an inner tax",
         "合計 ¥62480\n(内消費税等 ¥4628)\nお預り ¥70000\n",
         57852,
         62480,
         57852,
         4628,
         {"合計 ¥62480", "内消費税等 ¥4628"},
         INNER_TAX},
        {"a yen-sign amount line is the total only without a labelled one",
         "領収証\n¥ 88,000-\n但し、コンサルティング料として\n",
         88000,
         88000,
         std::nullopt,
         std::nullopt,
         {"¥ 88,000"},
         TOTAL_ONLY},
        {"inner tax: the total less the tax",
         "金55000円也\n(内消費税5000円)\n",
         50000,
         55000,
         50000,
         5000,
         {"金55000円也", "内消費税5000円"},
         INNER_TAX},
        {"tax-excluded amount and tax; the total comes first among the hits",
         "税抜:10000円\n消費税:1000円\n合計:11000円\n",
         10000,
         11000,
         10000,
         1000,
         {"合計:11000円", "税抜:10000円", "消費税:1000円"},
         BOTH_STATED},
        {"tax-excluded amount beside a total",
         "合計 22000円\n本体価格 20000円\n",
         20000,
         22000,
         20000,
         std::nullopt,
         {"合計 22000円", "本体価格 20000円"},
         EXCLUDED_ONLY},
        {"a tax as large as the total",
         "合計:1000円\n消費税:1000円\n",
         1000,
         1000,
         std::nullopt,
         1000,
         {"合計:1000円", "消費税:1000円"},
         INNER_TAX_TOO_BIG},
        {"total alone", "合計:5000円", 5000, 5000, std::nullopt, std::nullopt, {"合計:5000円"}, TOTAL_ONLY},
        {"received amount with a full-width colon and digits",
         "領収金額：１２，０００円",
         12000,
         12000,
         std::nullopt,
         std::nullopt,
         {"領収金額：１２，０００円"},
         TOTAL_ONLY},
        {"the first total pattern wins wherever it stands",
         "合計:12000円\n\n金10000円也\n",
         10000,
         10000,
         std::nullopt,
         std::nullopt,
         {"金10000円也"},
         TOTAL_ONLY},
        {"a later total pattern when an earlier one finds nothing",
         "お預かり 3000円\n入金額 2000円",
         3000,
         3000,
         std::nullopt,
         std::nullopt,
         {"お預かり 3000円"},
         TOTAL_ONLY},
        {"yen-sign amounts without 円: 税込, a trailing .- and an inner tax",
         "領収書\n¥1650000.-(税込)\n(うち消費税額 ¥150000)\n",
         1500000,
         1650000,
         1500000,
         150000,
         {"¥1650000", "うち消費税額 ¥150000"},
         INNER_TAX},
        {"a yen sign before a decimal or a range is no amount",
         "領収書\nレギュラー 30L 単価 ¥168.5\n品番 ¥100-200\n¥5055-\n",
         5055,
         5055,
         std::nullopt,
         std::nullopt,
         {"¥5055"},
         TOTAL_ONLY},
        {"合計金額 is not a total", "合計金額:5000円", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, ""},
        {"a tax alone leaves the amount to the general extractor",
         "消費税額:500円",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         500,
         {"消費税額:500円"},
         ""},
        {"a kanji amount reaches the extractor without its 金",
         "10000円也\n但し 品代として",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {},
         ""},
        {"the first match of a pattern holds no number: the next pattern",
         "金,円也\n領収金額 8000円",
         8000,
         8000,
         std::nullopt,
         std::nullopt,
         {"領収金額 8000円"},
         TOTAL_ONLY},
        {"税抜金額 is read by its own pattern",
         "税抜金額 2000000円\n消費税額 200000円",
         2000000,
         std::nullopt,
         2000000,
         200000,
         {"税抜金額 2000000円", "消費税額 200000円"},
         BOTH_STATED},
        // The usual receipt wording: the tax with its local part, a rate in brackets.
        {"内消費税等",
         "金54780円也\n(内消費税等 4980円)",
         49800,
         54780,
         49800,
         4980,
         {"金54780円也", "内消費税等 4980円"},
         INNER_TAX},
        {"消費税額等 with its rate",
         "領収金額 2200000円\n消費税額等(10%) 200000円",
         2000000,
         2200000,
         2000000,
         200000,
         {"領収金額 2200000円", "消費税額等(10%) 200000円"},
         INNER_TAX},
        {"内消費税 with its rate",
         "合計 1100円 (内消費税(10%) 100円)",
         1000,
         1100,
         1000,
         100,
         {"合計 1100円", "内消費税(10%) 100円"},
         INNER_TAX},
        {"empty text", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, ""},
    };
    // SCOPED_TRACE names the case in every failing check below it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReceiptAmount r = extract_receipt_amount(c.text);
        EXPECT_EQ(r.amount_yen, c.amount);
        EXPECT_EQ(r.total, c.total);
        EXPECT_EQ(r.tax_excluded, c.tax_excluded);
        EXPECT_EQ(r.consumption_tax, c.tax);
        // Order matters: the total hit comes first even when its line is last, as in the 税抜, 消費税,
        // 合計 text.
        EXPECT_EQ(r.raw_hits, c.raw_hits);
        EXPECT_EQ(r.reason, c.reason);
    }
}

// As the cases show, note_kind drops a trailing として, まで or に充当 and stops at 。 or a line end, while
// の一部 stays. Without a proviso it is empty.
TEST(ReceiptAmountExtractor, Proviso) {
    const struct {
        std::string_view text;
        std::string_view proviso;
    } cases[] = {
        {"金5000円也\n但し 品代として\n", "品代"},
        {"但:前受金に充当", "前受金"},
        {"但し 3月分まで", "3月分"},
        {"但し 事務用品代\n上記正に領収いたしました", "事務用品代"},
        {"但し 会場使用料。", "会場使用料"},
        {"但し 工事代金の一部", "工事代金の一部"},
        {"領収書\n合計 500円", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_receipt_amount(c.text).note_kind, c.proviso) << c.text;
}

}  // namespace
}  // namespace orvanta
