/*
 * These tests run detect_title and not_taxable_kind against rule sets built from YAML text through
 * test::make_rules. From the cases, the title is the first non-blank line that is not a page or
 * sheet delimiter, with blanks trimmed, spaced headings joined and at most 40 characters kept. The
 * kind comes from the longest alias on the highest line that has one; a second pass over the first
 * 500 characters also checks the text and the sheet names, and a pattern found there that is
 * longer than the title line replaces the title. not_taxable_kind reads the labels that the same
 * aliases carry.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/analysis/document_title_detector.hpp"
#include "rule_set_builder.hpp"

namespace orvanta {
namespace {

// The short alias comes first in the file: only the length sort puts the longer one ahead.
// 発注書 and 注文書 have equal length, so between them the file order decides.
constexpr std::string_view ALIASES = R"(
title_aliases:
  - document_kind: contract
    patterns: [契約書]
  - document_kind: service_outsourcing_contract
    patterns: [業務委託契約書]
  - document_kind: purchase_order
    patterns: [発注書, ""]
  - document_kind: order_sheet
    patterns: [注文書]
  - document_kind: quotation
    patterns: [見積書]
  - patterns: [通知書]
)";

// Wraps ALIASES under the title_aliases key, the only rule these tests need.
RuleSet alias_rules() {
    return test::make_rules({{"title_aliases", ALIASES}});
}

// Concatenates n copies, so the test texts are sized in characters; each piece used here is one
// character of several UTF-8 bytes.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct TitleCase {
    std::string name;
    std::string text;
    std::string title;
    std::string kind;
};

TEST(DocumentTitleDetector, TitleLineAndKind) {
    const RuleSet rules = alias_rules();
    // 41 + 3 + 16 = 60 characters; the title keeps the first 40, all あ, and 注文書 at characters 42
    // to 44 is found only by the head pass.
    const std::string long_line = repeat("あ", 41) + "注文書" + repeat("い", 16);  // 60 characters
    // In the head cases, 件名一覧 and its newline take 5 characters, so 493 dashes put 注文書 at
    // characters 499 to 501, past the 500-character head, while 492 dashes end it exactly at 500.
    const std::vector<TitleCase> cases{
        {"longer alias first", "業務委託契約書\n本文", "業務委託契約書", "service_outsourcing_contract"},
        {"short alias alone", "売買契約書\n本文", "売買契約書", "contract"},
        {"equal lengths keep file order", "注文書兼発注書\n本文", "注文書兼発注書", "purchase_order"},
        {"page delimiter skipped", "--- ページ 1 ---\n見積書\n本文", "見積書", "quotation"},
        {"loose page delimiter skipped", "  ----ページ12------  \n\n見積書", "見積書", "quotation"},
        {"sheet delimiter skipped", "--- シート: 一覧 ---\n御見積書\n", "御見積書", "quotation"},
        {"not a delimiter without a page number", "--- ページ ---\n見積書", "--- ページ ---", "quotation"},
        {"blank lines and full-width blanks stripped", "\n  \n\u3000見積書\u3000\n", "見積書", "quotation"},
        {"kind defaults to unknown", "通知書\n", "通知書", "unknown"},
        {"no alias", "ごあいさつ\n本文", "ごあいさつ", "unknown"},
        {"empty text", "", "", "unknown"},
        {"only delimiters", "--- ページ 1 ---\n\n--- シート: 注文 ---\n", "", "unknown"},
        // Second pass over the first 500 characters.
        {"head pattern longer than the title line becomes the title", "別紙\n以下の業務委託契約書に基づき",
         "業務委託契約書", "service_outsourcing_contract"},
        {"head pattern of equal length keeps the title line", "御中様\n注文書を送付します", "御中様", "order_sheet"},
        {"head pattern longer than a short title line replaces it", "明細\n注文書", "注文書", "order_sheet"},
        {"shorter head pattern keeps the title line", "株式会社サンプル御中\n注文書", "株式会社サンプル御中",
         "order_sheet"},
        {"title line cut to 40 characters; its tail found by the head pass", long_line + "\n本文", repeat("あ", 40),
         "order_sheet"},
        {"sheet name in the delimiter counts for the head pass", "--- シート: 注文書 ---\n請求明細一覧\n",
         "請求明細一覧", "order_sheet"},
        {"head ends at 500 characters", "件名一覧\n" + repeat("ー", 493) + "注文書", "件名一覧", "unknown"},
        {"head includes character 500", "件名一覧\n" + repeat("ー", 492) + "注文書", "件名一覧", "order_sheet"},
        // Headings typed with blanks between their characters.
        {"spaced heading", "御 見 積 書\n株式会社 みなと 御中", "御見積書", "quotation"},
        {"spaced heading after a page line", "--- ページ 1 ---\n注 文 書\n", "注文書", "order_sheet"},
        {"spaced heading below the title line", "1\n見 積 書\n", "見積書", "quotation"},
        {"blanks between words stay", "甲 株式会社\n本文", "甲 株式会社", "unknown"},
        // The highest line with an alias names the kind: a longer contract name below is cited.
        {"title above a cited contract", "No.0012\n見積書\n業務委託契約書に基づき", "No.0012", "quotation"},
    };
    // Title and kind are checked separately, so one failing row reports which of the two went
    // wrong.
    for (const auto& c : cases) {
        const TitleDetection d = detect_title(c.text, rules);
        EXPECT_EQ(d.title, c.title) << c.name;
        EXPECT_EQ(d.document_kind, c.kind) << c.name;
    }
}

// With no alias rules the title line is still found and the kind falls back to unknown.
TEST(DocumentTitleDetector, WithoutAliasesTheTitleLineStands) {
    const RuleSet empty = test::make_rules({});
    const TitleDetection d = detect_title("\n業務委託契約書\n", empty);
    EXPECT_EQ(d.title, "業務委託契約書");
    EXPECT_EQ(d.document_kind, "unknown");
}

// The kinds the title aliases name as not taxable as such, and order kinds only when an offer.
TEST(DocumentTitleDetector, KindsNotTaxableAsSuch) {
    // The alias labels show the rule: not_taxable_as_such applies whatever the flag,
    // not_taxable_as_offer only when the flag is true, and a kind without a label, or an empty
    // rule set, gives an empty string.
    const RuleSet rules = test::make_rules({{"title_aliases", R"(
title_aliases:
  - {document_kind: invoice, not_taxable_as_such: 請求書, patterns: [請求書]}
  - {document_kind: purchase_order, not_taxable_as_offer: 注文書, patterns: [注文書]}
  - {document_kind: contract, patterns: [契約書]}
)"}});
    EXPECT_EQ(not_taxable_kind("invoice", false, rules), "請求書");
    EXPECT_EQ(not_taxable_kind("invoice", true, rules), "請求書");
    EXPECT_EQ(not_taxable_kind("purchase_order", true, rules), "注文書");
    EXPECT_EQ(not_taxable_kind("purchase_order", false, rules), "");  // with an acceptance, or formed
    EXPECT_EQ(not_taxable_kind("contract", true, rules), "");
    EXPECT_EQ(not_taxable_kind("unknown", false, rules), "");
    EXPECT_EQ(not_taxable_kind("invoice", false, test::make_rules({})), "");
}

}  // namespace
}  // namespace orvanta
