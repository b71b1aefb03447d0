#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/analysis/cross_doc_keys.hpp"
#include "app/base/regex.hpp"

namespace orvanta {
namespace {

using Strings = std::vector<std::string>;
using Limits = std::vector<std::pair<std::string, std::int64_t>>;

TEST(CrossDocKeys, OrderNumberOnlyAfterItsLabel) {
    struct Case {
        const char* text;
        const char* order_no;
    };
    const std::string forty(40, '7');
    const std::string with_40 = "注文番号：" + forty;
    const std::string with_41 = "注文番号：" + forty + "8";
    const std::vector<Case> cases{
        {"注文番号：PO-2024-001", "PO-2024-001"},
        {"発注番号 12345", "12345"},
        {"受注番号:7", "7"},                 // one digit is a number
        {"注文番号：A", ""},                 // one letter is not
        {with_40.c_str(), forty.c_str()},    // 40 characters still count
        {with_41.c_str(), ""},               // 41 do not
        {"工事番号\nK-12/3_a", "K-12/3_a"},  // the blanks after a label include a line break
        {"PO No. 4711", "4711"},
        {"order no: X-9", "X-9"},  // the Latin labels in any case
        {"QUOTE NO 55", "55"},
        {"見積書 PO-1234 を参照", ""},          // an identifier without a label is never taken
        {"注文番号：A\n発注番号：B-2", ""},     // only the first labelled value counts
        {"請書番号 R-1 と PO番号 Z-2", "R-1"},  // the leftmost label, whichever it is
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_order_no(c.text), c.order_no) << c.text;
}

TEST(CrossDocKeys, SubjectAfterItsLabel) {
    struct Case {
        const char* text;
        const char* subject;
    };
    const std::string long_value = "件名：" + std::string(45, 'x');
    const std::string first_40(40, 'x');
    const std::vector<Case> cases{
        {"件名：\n〇〇ビル改修工事", "〇〇ビル改修工事"},  // a label that ends its line takes the next line
        {"件名: 本社ビル改修工事、第2期", "本社ビル改修工事"},
        {"工事名：：本社工事。以上", "本社工事"},  // colons and stops cleaned off both ends
        {"PJ 名 基幹システム更改  \n次の行", "基幹システム更改"},
        {"プロジェクト名:次期物流", "次期物流"},
        {long_value.c_str(), first_40.c_str()},
        {"題目：無関係", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_subject(c.text), c.subject) << c.text;
}

TEST(CrossDocKeys, PartiesByCorporateForm) {
    struct Case {
        const char* text;
        Strings parties;
    };
    const std::vector<Case> cases{
        {"株式会社 山田商事", {"株式会社山田商事"}},  // the blank is removed
        {"株式会社山田商事、株式会社 山田商事", {"株式会社山田商事"}},
        // Pattern order first, text order within a pattern.
        {"(株)鈴木建設、山田商事 株式会社、有限会社\t田中工務店、佐藤工業株式会社",
         {"山田商事株式会社", "佐藤工業株式会社", "有限会社田中工務店", "(株)鈴木建設"}},
        {"合同会社 みらい、北斗電機（株）、（株） 南星、東和(有)、西陣(合)",
         {"合同会社みらい", "北斗電機（株）", "（株）南星", "東和(有)", "西陣(合)"}},
        {"株式会社ＡＢＣソリューションズー", {"株式会社ＡＢＣソリューションズー"}},
        {"株式会社。", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_parties(c.text), c.parties) << c.text;

    // A name run stops at 30 characters.
    std::string name;
    for (int i = 0; i < 35; ++i) name += "山";
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "山";
    EXPECT_EQ(extract_parties("株式会社" + name), Strings{"株式会社" + thirty});
}

TEST(CrossDocKeys, Dates) {
    struct Case {
        const char* text;
        Strings dates;
    };
    const std::vector<Case> cases{
        {"令和6年4月1日", {"2024-04-01"}},
        {"平成31年4月30日", {"2019-04-30"}},
        {"令和 6年 4月 1日", {"2024-04-01"}},
        {"2024年13月1日", {"2024-13-01"}},  // month and day as written
        {"2024/5/1 と 2024.05.01 と 2024-5/1", {"2024-05-01"}},
        // Pattern order, then text order; a key only once.
        {"2024/06/01、2024年5月1日、令和6年6月1日、平成30年1月2日", {"2024-05-01", "2024-06-01", "2018-01-02"}},
        {"2024年5月", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_dates(c.text), c.dates) << c.text;
}

TEST(CrossDocKeys, ReferenceFlags) {
    struct Case {
        const char* text;
        bool master;
        bool original;
        bool quotation;
    };
    const std::vector<Case> cases{
        {"本発注は基本契約に基づくものとする。", true, false, false},
        {"原契約第3条を次のとおり変更する。", false, true, false},
        {"本基本契約による", true, true, false},
        {"御見積書のとおり発注します。", false, false, true},
        {"見積No.123", false, false, true},
        {"基本契約書", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detects_master_reference(c.text), c.master) << c.text;
        EXPECT_EQ(detects_original_contract_reference(c.text), c.original) << c.text;
        EXPECT_EQ(detects_quotation_reference(c.text), c.quotation) << c.text;
    }
}

TEST(CrossDocKeys, MasterAmountLimits) {
    struct Case {
        const char* text;
        Limits limits;
    };
    const std::vector<Case> cases{
        // 上限 alone matches inside 年間上限額 too: one stated limit, two kinds.
        {"年間上限額 1000万円", {{"annual_cap", 10000000}, {"contract_cap", 10000000}}},
        {"年間取引総額：5,000,000円", {{"annual_cap", 5000000}}},  // a grouped number
        {"上限 1,234,567円", {{"contract_cap", 1234567}}},
        {"本契約に基づく取引総額は3億円とする。", {{"contract_cap", 300000000}}},
        {"契約期間中の上限額 2000千円", {{"contract_cap", 2000000}}},  // the same pair only once
        {"最低保証取引額：100万円", {{"min_guarantee", 1000000}}},
        {"年間最低取引額 50万円", {{"min_guarantee", 500000}}},
        {"予定総額は 800万円", {{"planned_total", 8000000}}},
        // Pattern order, then text order.
        {"予定総額 1円、上限 2円、上限 3円、年間上限 4円",
         {{"annual_cap", 4}, {"contract_cap", 2}, {"contract_cap", 3}, {"contract_cap", 4}, {"planned_total", 1}}},
        {"上限額 99999999999999億円", {}},  // does not fit: skipped
        {"上限額は別途協議", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_master_amount_limits(c.text), c.limits) << c.text;
}

// "before after delta direction [evidence]", "-" for an absent amount, "review" when it needs checking.
std::string summary(const std::optional<ChangeAmountAnalysis>& a) {
    if (!a) return "none";
    const auto yen = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
    std::string out = yen(a->before_amount) + " " + yen(a->after_amount) + " " + yen(a->delta_amount) + " " +
                      a->change_direction + (a->needs_review ? " review" : "") + " [";
    for (std::size_t i = 0; i < a->evidence.size(); ++i) out += (i > 0 ? " | " : "") + a->evidence[i];
    return out + "]";
}

TEST(CrossDocKeys, ChangeAmount) {
    struct Case {
        const char* text;
        const char* summary;
    };
    const std::vector<Case> cases{
        {"契約金額を1000000円から1200000円に変更する。",
         "1000000 1200000 200000 increase [1000000円から1200000円に変更]"},
        {"単価100万円を80万円に改定する", "1000000 800000 200000 decrease [100万円を80万円に改定]"},
        {"500円から500円に修正", "500 500 0 unknown [500円から500円に修正]"},
        {"変更前金額：300000円\n変更後金額：350000円",
         "300000 350000 50000 increase [変更前金額：300000円 | 変更後金額：350000円]"},
        // The after label first in the text: the evidence still puts the before label first.
        {"新金額 90千円、旧金額 100千円", "100000 90000 10000 decrease [旧金額 100千円 | 新金額 90千円]"},
        {"50万円を増額", "- - 500000 increase review [50万円を増額]"},
        {"3千円減額する", "- - 3000 decrease review [3千円減額]"},
        // Before and after win over an increase earlier in the text.
        {"10万円を増額し、100000円から200000円に変更", "100000 200000 100000 increase [100000円から200000円に変更]"},
        // Figures that do not convert fall through to the next rule.
        {"99999999999999999999円から1円に変更。10万円を増額", "- - 100000 increase review [10万円を増額]"},
        // 金 before a figure and the tax stated inside it, which is taken off both amounts.
        {"変更前 金8,800,000円(うち消費税額800,000円)\n変更後 金9,900,000円(うち消費税額900,000円)",
         "8000000 9000000 1000000 increase [変更前 金8,800,000円(うち消費税額800,000円) | "
         "変更後 金9,900,000円(うち消費税額900,000円)]"},
        {"変更前の委託料：金1,000,000円\n変更後の委託料：金1,500,000円",
         "1000000 1500000 500000 increase [変更前の委託料：金1,000,000円 | 変更後の委託料：金1,500,000円]"},
        {"請負代金を金2,000,000円から金2,500,000円に変更する",
         "2000000 2500000 500000 increase "
         "[金2,000,000円から金2,500,000円に変更]"},
        {"委託料を金300,000円増額する", "- - 300000 increase review [金300,000円増額]"},
        {"増加額 金1,000,000円(うち消費税額90,909円)",
         "- - 909091 increase review "
         "[増加額 金1,000,000円(うち消費税額90,909円)]"},
        {"減額 金200,000円", "- - 200000 decrease review [減額 金200,000円]"},
        // Only the amount after the change.
        {"変更後の請負代金 金5,500,000円(うち消費税額500,000円)",
         "- 5000000 - unknown review [変更後の請負代金 金5,500,000円(うち消費税額500,000円)]"},
        {"変更後の納期は令和7年5月30日とする", "none"},
        {"変更前金額：300000円", "none"},  // a before label without an after label is no pair
        {"金額の変更はない", "none"},
        {"", "none"},
    };
    for (const auto& c : cases) {
        const auto a = extract_change_amount(c.text);
        EXPECT_EQ(summary(a), c.summary) << c.text;
        if (a && !a->needs_review) {
            EXPECT_EQ(a->note, "") << c.text;
        }
    }
    EXPECT_EQ(extract_change_amount("50万円を増額")->note,
              "増額金額のみが明示されており、変更前後の金額は要確認です。");
    EXPECT_EQ(extract_change_amount("3千円減額")->note, "減額金額のみが明示されており、変更前後の金額は要確認です。");
    EXPECT_EQ(extract_change_amount("変更後 金100,000円")->note,
              "変更後の金額のみが明示されており、変更前の金額は要確認です。");
}

TEST(CrossDocKeys, FileNameIdsWithDatesMasked) {
    struct Case {
        std::optional<std::filesystem::path> path;
        Strings ids;
        Strings dates;
    };
    const std::vector<Case> cases{
        // quote_20240115 covers the date and is dropped; 1234 follows "_".
        {"quote_20240115_1234.xlsx", {"1234"}, {"2024-01-15"}},
        // The whole stem matches the first pattern but covers the date.
        {"PO-1234_20240115.pdf", {"PO-1234", "1234"}, {"2024-01-15"}},
        // Month 00 is no date, so nothing is masked.
        {"PO-2024-0001.pdf", {"PO-2024-0001", "PO-2024", "2024-0001", "2024", "0001"}, {}},
        {"/tmp/見積/EST_0042.v2.pdf", {"EST_0042", "0042"}, {}},  // only the last extension goes
        {"invoice_20241301.pdf", {"invoice_20241301"}, {}},       // month 13
        {"Est-10023.pdf", {"Est-10023", "10023"}, {}},            // case kept
        {"report_2024_03_31.xlsx", {}, {"2024-03-31"}},
        {"PO-77\xff.pdf", {"PO-77"}, {}},  // a name that is not UTF-8 still reads
        {"契約書.docx", {}, {}},
        {std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        const FilenameIds f = extract_filename_ids(c.path);
        const std::string name = c.path ? c.path->string() : "(none)";
        EXPECT_EQ(f.ids, c.ids) << name;
        EXPECT_EQ(f.dates, c.dates) << name;
    }
}

TEST(CrossDocKeys, TaxTreatmentFirstTestWins) {
    struct Case {
        const char* text;
        const char* treatment;
    };
    const std::vector<Case> cases{
        {"税込 110,000円（うち消費税額：10,000円）", "tax_amount_explicit"},
        {"消費税 10000 円", "tax_amount_explicit"},
        {"消費税10%、税抜価格", "tax_excluded"},
        {"合計（消費税込み）", "tax_included"},
        {"本体価格 100000円（税込価格は別記）", "tax_included"},
        {"本体価格 100000円", "tax_excluded"},
        {"消費税は別途", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(detect_tax_treatment(c.text), c.treatment) << c.text;
}

TEST(CrossDocKeys, AmendmentRound) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> round;
    };
    const std::vector<Case> cases{
        {"第三回変更覚書", 3},
        {"第十回", 10},
        {"第 ２ 回", 2},
        {"第12回変更", 12},
        {"第十二回変更覚書", std::nullopt},  // two numerals do not convert; no digits after 覚書
        {"第十二回変更覚書2", 2},            // the next pattern then counts
        {"変更覚書１", 1},
        {"覚書 5 号", 5},
        {"覚書", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(detect_amendment_round(c.text), c.round) << c.text;
}

TEST(CrossDocKeys, SubjectYearsAndComparison) {
    EXPECT_EQ(extract_subject_year("令和6 システム保守"), "令和6 ");  // the blank the pattern took stays
    EXPECT_EQ(extract_subject_year("令和6年度システム保守"), "令和6年度");
    EXPECT_EQ(extract_subject_year("保守 2024"), "2024");

    struct Case {
        const char* left;
        const char* right;
        double similarity;
        bool year_differs;
    };
    const std::vector<Case> cases{
        {"2024年度 保守業務委託", "2025年度 保守業務委託", 0.8, true},  // 22/24, capped
        {"令和6 システム保守", "令和6年度システム保守", 0.8, true},     // 18/20, capped
        {"保守業務委託", "保守 業務委託", 1.0, false},
        {"ABC保守", "abc保守", 1.0, false},
        {"2024 保守", "2025 清掃", 0.5, true},  // below 0.7: not capped
        {"", "", 0.0, false},
        {"保守", "", 0.0, false},
    };
    for (const auto& c : cases) {
        const SubjectComparison r = compare_subjects(c.left, c.right);
        EXPECT_DOUBLE_EQ(r.similarity, c.similarity) << c.left << " / " << c.right;
        EXPECT_EQ(r.year_differs, c.year_differs) << c.left << " / " << c.right;
    }
}

TEST(CrossDocKeys, AssembledKeys) {
    const std::string text =
        "件名：令和6年度 本社ビル保守\n"
        "株式会社 山田商事（以下「甲」）、鈴木建設(株)（以下「乙」）は、基本契約に基づく第2回変更覚書を締結する。\n"
        "契約日 2024年4月1日 税込 上限額 500万円";
    const CrossDocKeys k = extract_cross_doc_keys(text, std::filesystem::path("docs/PO-1234_20240401.txt"));
    EXPECT_EQ(k.subject, "令和6年度 本社ビル保守");
    EXPECT_EQ(k.subject_year, "令和6年度");
    EXPECT_EQ(k.parties, (Strings{"株式会社山田商事", "鈴木建設(株)"}));
    EXPECT_EQ(k.normalized_parties, (Strings{"山田商事", "鈴木建設"}));
    EXPECT_EQ(k.dates, Strings{"2024-04-01"});
    EXPECT_TRUE(k.references_master);
    EXPECT_FALSE(k.references_original_contract);
    EXPECT_EQ(k.tax_treatment, "tax_included");
    EXPECT_EQ(k.amendment_round, 2);
    EXPECT_EQ(k.filename_ids, (Strings{"PO-1234", "1234"}));
    EXPECT_EQ(k.filename_dates, Strings{"2024-04-01"});
    EXPECT_TRUE(k.master_amount_limits.empty());  // the pipeline sets them

    const CrossDocKeys without_path = extract_cross_doc_keys(text);
    EXPECT_TRUE(without_path.filename_ids.empty());
    EXPECT_TRUE(without_path.filename_dates.empty());

    // A party that is nothing but corporate forms normalises to nothing and is left out there.
    const CrossDocKeys forms_only = extract_cross_doc_keys("株式会社 有限会社");
    EXPECT_EQ(forms_only.parties, Strings{"株式会社有限会社"});
    EXPECT_TRUE(forms_only.normalized_parties.empty());
}

// Company names are searched near each corporate form instead of at every letter of the text; on
// random texts of names, forms, blanks and stops the result equals a plain scan of the nine forms.
TEST(CrossDocKeys, PartiesNearFormsEqualAPlainScan) {
    const std::string run = "[\\p{L}\\p{N}_ー]{1,30}";
    const std::array<Regex, 9> plain{
        Regex("株式会社[ \\t]*" + run),  Regex(run + "[ \\t]*株式会社"),  Regex("有限会社[ \\t]*" + run),
        Regex(run + "[ \\t]*有限会社"),  Regex("合同会社[ \\t]*" + run),  Regex(run + "\\s*[（(]株[）)]"),
        Regex("[（(]株[）)]\\s*" + run), Regex(run + "\\s*[（(]有[）)]"), Regex(run + "\\s*[（(]合[）)]"),
    };
    const std::vector<std::string> tokens{"株式会社", "有限会社",
                                          "合同会社", "(株)",
                                          "（株）",   "(株）",
                                          "(有)",     "（合）",
                                          "株",       "山",
                                          "田",       "ー",
                                          "_",        "7",
                                          "a",        " ",
                                          "\t",       "\n",
                                          "、",       "（",
                                          ")",        "山田商事山田商事山田"};
    std::mt19937 rng(20240401);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t length = rng() % 40;
        for (std::size_t i = 0; i < length; ++i) text += tokens[rng() % tokens.size()];
        Strings expected;
        for (const Regex& re : plain) {
            for (const auto& m : re.find_all(text)) {
                std::string name(m.str());
                std::erase_if(name, [](char c) { return c == ' ' || c == '\t'; });
                if (std::find(expected.begin(), expected.end(), name) == expected.end()) expected.push_back(name);
            }
        }
        ASSERT_EQ(extract_parties(text), expected) << text;
    }
}

// The keys of one text are searched only where a word or mark of their pattern stands; the single
// extractors search the whole text. Both must agree on texts full of marks without a match, matches
// at the start and end, overlapping candidates and blanks between the parts of a date.
TEST(CrossDocKeys, KeysSearchedAtTheirMarksEqualWholeTextSearches) {
    const std::vector<std::string> tokens{"年", "月", "日", "令和", "平成", "/", "-", ".", "1", "2024", "１２", "12345",
                                          " ", "\u3000", "\n", "第", "回", "十", "覚書", "変更覚書", "号", "消費税",
                                          "額", "：", ",", "000", "円", "税込", "株式会社", "有限会社", "合同会社",
                                          "(株)", "（株）", "(株）", "山田", "x", "。",
                                          // Characters the date reading leaves to the patterns: digits of other
                                          // scripts, blanks outside ASCII, and controls that are no blanks.
                                          "\u0661", "\u00A0", "\u2003", "\t", "\x1c", "2024年", "令和6年", "12月31日"};
    std::mt19937 rng(20240601);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t length = rng() % 30;
        for (std::size_t i = 0; i < length; ++i) text += tokens[rng() % tokens.size()];
        const CrossDocKeys keys = extract_cross_doc_keys(text, std::nullopt);
        ASSERT_EQ(keys.dates, extract_dates(text)) << text;
        ASSERT_EQ(keys.parties, extract_parties(text)) << text;
        ASSERT_EQ(keys.tax_treatment, detect_tax_treatment(text)) << text;
        ASSERT_EQ(keys.amendment_round, detect_amendment_round(text)) << text;
    }
}

// Text the matcher gives up on (a label followed by a long run of line breaks backtracks past the
// match limit) or long runs of digits and kanji give no key instead of an error, and fast.
TEST(CrossDocKeys, HostileTextGivesNoErrorAndStaysFast) {
    std::string breaks = "件名" + std::string(200000, '\n') + "、";
    std::string digits = "上限" + std::string(1000000, '7') + "x円";
    std::string kanji;
    while (kanji.size() < 1000000) kanji += "山田商事本契約委託業務";
    kanji += "、株式会社";
    for (const std::string* text : {&breaks, &digits, &kanji}) {
        CrossDocKeys keys;
        EXPECT_NO_THROW(keys = extract_cross_doc_keys(*text, std::filesystem::path("x.txt")));
        EXPECT_EQ(keys.subject, "");
        EXPECT_TRUE(keys.parties.empty());
        EXPECT_NO_THROW(EXPECT_TRUE(extract_master_amount_limits(*text).empty()));
        EXPECT_NO_THROW(EXPECT_FALSE(extract_change_amount(*text)));
    }
}

}  // namespace
}  // namespace orvanta
