#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/analysis/date_extractor.hpp"
#include "app/base/regex.hpp"
#include "app/rules/rule_loader.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

struct DateCase {
    std::string text;
    std::string iso;  // empty: no date
    std::string label;
    double confidence;
    bool within;
    std::string evidence;  // empty: the same as the whole text
};

TEST(DateExtractor, PatternsLabelsAndConfidence) {
    const std::vector<DateCase> cases{
        // Labelled era dates.
        {"契約日:令和8年5月1日", "2026-05-01", "契約日", 0.95, true, ""},
        {"契約締結日 令和8年5月1日", "2026-05-01", "契約締結日", 0.95, true, ""},
        {"締結日：平成30年 12 月 3 日", "2018-12-03", "締結日", 0.95, true, ""},
        {"契約日:\n令和8年5月1日", "2026-05-01", "契約日", 0.95, true, ""},  // label and date on two lines
        // Labelled western dates.
        {"作成日:2026年5月1日", "2026-05-01", "作成日", 0.9, true, ""},
        {"作成日:2026-05-01", "2026-05-01", "作成日", 0.85, true, ""},
        {"作成日 2024/5-1", "2024-05-01", "作成日", 0.85, true, ""},  // separators chosen independently
        {"作成日:2024/5/123", "2024-05-12", "作成日", 0.85, true, "作成日:2024/5/12"},
        // Unlabelled.
        {"平成26年4月1日", "2014-04-01", "ラベルなし和暦", 0.6, true, ""},
        {"令和 8 年 5 月 1 日", "2026-05-01", "ラベルなし和暦", 0.6, true, ""},
        {"2026年5月1日", "2026-05-01", "ラベルなし西暦", 0.5, true, ""},
        {"12024年5月1日", "2024-05-01", "ラベルなし西暦", 0.5, true, "2024年5月1日"},
        {" 2026-05-01 ", "2026-05-01", "ラベルなし", 0.4, true, "2026-05-01"},
        {"日付 2024/5/1", "2024-05-01", "ラベルなし", 0.4, true, "2024/5/1"},
        {"日付2024/5/1", "", "未抽出", 0.0, false, ""},  // a kanji before the date is no word boundary
        {"2024/5/1まで", "", "未抽出", 0.0, false, ""},
        // A labelled date wins over an earlier unlabelled one.
        {"2025年1月1日受付\n作成日:2026年6月1日", "2026-06-01", "作成日", 0.9, true, "作成日:2026年6月1日"},
        {"令和7年1月1日\n契約日 令和8年5月1日", "2026-05-01", "契約日", 0.95, true, "契約日 令和8年5月1日"},
        // An impossible date is skipped and the later patterns still run.
        {"契約日:令和8年2月30日\n作成日 2026/6/1", "2026-06-01", "作成日", 0.85, true, "作成日 2026/6/1"},
        {"契約日:令和8年2月30日", "", "未抽出", 0.0, false, ""},
        {"", "", "未抽出", 0.0, false, ""},
        {"契約書", "", "未抽出", 0.0, false, ""},
    };
    for (const auto& c : cases) {
        const ContractDateAnalysis a = extract_contract_date(c.text);
        const ContractDateAnalysisModel m = to_model(a);
        EXPECT_EQ(m.date_iso, c.iso) << c.text;
        EXPECT_EQ(a.date.has_value(), !c.iso.empty()) << c.text;
        EXPECT_EQ(a.source_label, c.label) << c.text;
        EXPECT_DOUBLE_EQ(a.confidence, c.confidence) << c.text;
        EXPECT_EQ(a.is_within_reduced_tax_period, c.within) << c.text;
        if (c.iso.empty()) {
            EXPECT_TRUE(a.evidence.empty()) << c.text;
        } else {
            EXPECT_EQ(a.evidence, (std::vector<std::string>{c.evidence.empty() ? c.text : c.evidence})) << c.text;
        }
    }
}

// The labelled forms are searched from the first label word on: far into a long text, after
// other label words without a date, and with ill-formed bytes before a label, which still fail.
TEST(DateExtractor, LabelledDatesFarIntoALongText) {
    std::string filler;
    while (filler.size() < 100000) filler += "本契約の有効期間は別途定める。\n";
    const ContractDateAnalysis a =
        extract_contract_date(filler + "作成日 未定\n" + filler + "契約締結日：令和8年5月1日");
    EXPECT_EQ(to_model(a).date_iso, "2026-05-01");
    EXPECT_EQ(a.source_label, "契約締結日");
    EXPECT_EQ(extract_contract_date(filler).source_label, "未抽出");
    EXPECT_THROW(extract_contract_date("\xFF 契約日:令和8年5月1日"), std::runtime_error);
}

struct EraCase {
    std::string text;
    std::string iso;
    bool within;
};

TEST(DateExtractor, EraYearsCalendarAndReducedRatePeriod) {
    const std::vector<EraCase> cases{
        {"平成1年1月8日", "1989-01-08", false},
        {"平成31年4月30日", "2019-04-30", true},
        {"令和1年5月1日", "2019-05-01", true},
        {"令和元年5月1日", "2019-05-01", true},  // the first year of an era
        {"平成 元 年 1 月 8 日", "1989-01-08", false},
        {"昭和60年1月1日", "", false},  // only 令和 and 平成
        {"平成26年3月31日", "2014-03-31", false},
        {"平成26年4月1日", "2014-04-01", true},
        {"令和9年3月31日", "2027-03-31", true},
        {"令和9年4月1日", "2027-04-01", false},
        {"2024年2月29日", "2024-02-29", true},
        {"2000年2月29日", "2000-02-29", false},
        {"2023年2月29日", "", false},
        {"2100年2月29日", "", false},
        {"2026年13月1日", "", false},
        {"2026年4月31日", "", false},
        {"2026年0月1日", "", false},
        {"令和8年99999999999999999999月1日", "", false},            // too large for a date
        {"令和99999999999999999999年1月1日", "9999-01-01", false},  // only the unlabelled western form remains
        {"2026年5月99999999999999999999日", "", false},
    };
    for (const auto& c : cases) {
        const ContractDateAnalysisModel m = to_model(extract_contract_date(c.text));
        EXPECT_EQ(m.date_iso, c.iso) << c.text;
        EXPECT_EQ(m.is_within_reduced_tax_period, c.within) << c.text;
    }
}

struct ExecutionDateCase {
    const char* name;
    const char* text;
    const char* iso;  // empty: no date
};

// Among the unlabelled dates, the execution date: alone on its line by the signatures, never a date
// of a term, a delivery or a range. With the shipped context words.
TEST(DateExtractor, ExecutionDateAmongUnlabelledDates) {
    const RuleSet rules = load_rules(test::shipped_rules_dir());
    const ExecutionDateCase cases[] = {
        {"construction_term_before_signing",
         "工事請負契約書\n第3条（工期）\n着工 令和9年3月1日\n完成 令和9年9月30日\n"
         "本契約の成立を証するため本書2通を作成し、甲乙記名押印のうえ各1通を保有する。\n\n令和9年4月5日\n\n"
         "甲 東京都港区芝一丁目1番1号\n株式会社みなと商事\n",
         "2027-04-05"},
        {"term_as_a_range",
         "業務委託契約書\n契約期間は令和7年12月1日から令和10年11月30日までとする。\n"
         "以上の証として本書2通を作成し、甲乙署名押印する。\n2025年11月14日\n",
         "2025-11-14"},
        {"delivery_date_and_slash_signing_date",
         "売買契約書\n納期：2026年6月30日\n2026 / 5 / 20\n(甲) 株式会社みなと商事\n", "2026-05-20"},
        {"range_words_of_a_table", "│ 自 2026年4月1日 │ 至 2027年3月31日 │\n", ""},
        {"period_label_on_the_line_above", "工期：\n令和9年3月1日\n", ""},
        {"period_label_above_past_blank_lines", "工期：\n\n \n令和9年3月1日\n", ""},
        {"alone_on_the_first_line", "令和9年3月1日\n甲 株式会社みなと商事\n", "2027-03-01"},
        {"deadline", "令和8年5月1日までに納入する。\n", ""},
        // A date cited in the body stays the answer when no date stands alone.
        {"cited_date_only", "令和7年3月20日付基本契約書に基づき、次のとおり合意する。\n", "2025-03-20"},
        // Of two dates alone on their lines, the one by the signatures, not a later one in an annex.
        {"annex_after_signatures",
         "覚書\n甲乙記名押印のうえ各1通を保有する。\n令和8年4月1日\n乙 株式会社青葉建設\n"
         "\n\n\n\n別紙\n作業一覧\n区分 A\n区分 B\n令和8年6月1日\n",
         "2026-04-01"},
        // "By the signatures" is three non-blank lines either way; blank lines do not count.
        {"signature_three_lines_above_past_blanks",
         "記名押印する。\n\n一\n\u3000\n二\n令和8年4月1日\n三\n四\n五\n六\n令和8年6月1日\n", "2026-04-01"},
        {"signature_four_lines_above", "記名押印する。\n一\n二\n三\n令和8年4月1日\n四\n五\n六\n七\n令和8年6月1日\n",
         "2026-06-01"},
        {"signature_three_lines_below_past_blanks",
         "令和8年4月1日\n一\n\n\n二\n(乙) 株式会社青葉建設\n三\n四\n五\n六\n令和8年6月1日\n", "2026-04-01"},
        {"signature_four_lines_below", "令和8年4月1日\n一\n二\n三\n(乙) 株式会社青葉建設\n四\n五\n六\n令和8年6月1日\n",
         "2026-06-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ContractDateAnalysis a = extract_contract_date(c.text, rules.contract_date_rules());
        EXPECT_EQ(to_model(a).date_iso, c.iso);
    }
}

// Many dates on many lines, or on one long line, cost the same little each: only a few characters
// beside a date are looked at.
// The unlabelled patterns are tried only at the starts their era, 年 or first separator point to.
// Each case is what a search of every position finds: blanks between the year and its mark, a
// year inside a longer run of digits, a match at either end of the text, an era date whose year
// runs into a western one, word boundaries around a slash date, and marks with no date at all.
TEST(DateExtractor, UnlabelledDatesWhereverTheyStart) {
    struct Case {
        std::string text;
        std::vector<std::string> dates;
    };
    const std::vector<Case> cases{
        {"2024年4月1日", {"2024-04-01"}},
        {"期日 2024 年 4 月 1 日", {"2024-04-01"}},
        {"2024\u3000年4月1日と2025年1月2日", {"2024-04-01", "2025-01-02"}},
        {"12024年1月1日", {"2024-01-01"}},
        {"１２３４年５月６日", {"1234-05-06"}},
        {"123年4月5日", {}},
        {"令和6年4月1日、2024年5月1日", {"2024-04-01", "2024-05-01"}},
        {"平成 31 年 4 月 30 日。", {"2019-04-30"}},
        {"令和2025年1月1日", {"4043-01-01"}},
        {"2024/5/1", {"2024-05-01"}},
        {"2024 / 5 / 1 と 2024-6-2", {"2024-05-01", "2024-06-02"}},
        {"x2024/5/1", {}},
        {"2024/5/1x", {}},
        {"12024/5/1", {}},
        {"2024/5/1/2", {"2024-05-01"}},
        {"2024/13/40", {}},
        {"年年 令和 平成 / - 2024年5月 2024/", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> found;
        for (const auto& d : dates_in(c.text)) found.push_back(iso_date(d));
        EXPECT_EQ(found, c.dates) << c.text;
    }
}

// The date forms are read character by character, and searched only where a character may be a
// digit or a blank of another script. On texts of date pieces, labels, blanks and digits of several
// scripts, what they find must be what a search of every position with the forms' patterns finds:
// the unlabelled dates (a later form giving way to an earlier one's valid date), and the first
// valid labelled date.
std::optional<std::chrono::year_month_day> oracle_date(const RegexMatch& m) {
    const auto value = [&m](std::string_view name) {
        const std::string_view run = m.named(name);
        if (run == "元") return 1LL;
        long long v = 0;
        for (std::size_t i = 0; i < run.size();) {
            const unsigned char b = static_cast<unsigned char>(run[i]);
            int d = 0;
            if (b < 0x80) {
                d = b - '0';
                i += 1;
            } else if (run.substr(i, 2) == "\u0661") {  // ARABIC-INDIC DIGIT ONE
                d = 1;
                i += 2;
            } else {  // FULLWIDTH DIGIT ZERO
                i += 3;
            }
            v = std::min(v * 10 + d, 100'000'000LL);
        }
        return v;
    };
    long long year = value("year");
    if (m.named("era") == "令和") year += 2018;
    if (m.named("era") == "平成") year += 1988;
    const long long month = value("month");
    const long long day = value("day");
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(year)},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return std::nullopt;
    return date;
}

TEST(DateExtractor, ReadingFindsWhatThePatternsFind) {
    const std::string era = R"((?<era>令和|平成)\s*(?<year>\d+|元)\s*年\s*(?<month>\d+)\s*月\s*(?<day>\d+)\s*日)";
    const std::string western = R"((?<year>\d{4})\s*年\s*(?<month>\d+)\s*月\s*(?<day>\d+)\s*日)";
    const std::string slash = R"((?<year>\d{4})\s*+[/\-]\s*+(?<month>\d{1,2})\s*+[/\-]\s*+(?<day>\d{1,2}))";
    const std::string label = R"((?<label>契約締結日|契約日|締結日|作成日)\s*+[:：]?\s*+)";
    const std::array<Regex, 3> unlabelled{Regex(era), Regex(western), Regex("\\b" + slash + "\\b")};
    const std::array<Regex, 3> labelled{Regex(label + era), Regex(label + western), Regex(label + slash)};
    const std::vector<std::string> tokens{
        "令和",   "平成",   "元",         "年",     "月",     "日",      "2024",    "202",     "1",      "12",
        "31",     "0",      "9",          "\u0661", "０",     " ",       "\u3000",  "\u00A0",  "\u2003", "\n",
        "\t",     "\x1c",   "/",          "-",      ":",      "：",      "x",       "_",       "あ",     "。",
        "契約日", "作成日", "契約締結日", "締結日", "2024年", "令和6年", "2月31日", "12月1日", "元年",   "2024/2/29"};
    std::mt19937 rng(20260401);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const std::size_t length = rng() % 24;
        for (std::size_t i = 0; i < length; ++i) text += tokens[rng() % tokens.size()];

        // Unlabelled: every valid match, a later form giving way where an earlier one found a date.
        std::vector<std::pair<std::size_t, std::string>> expected;
        std::vector<std::pair<std::size_t, std::size_t>> taken;
        for (const Regex& re : unlabelled) {
            std::vector<std::pair<std::size_t, std::size_t>> found_here;
            for (const RegexMatch& m : re.find_all(text)) {
                const bool overlaps = std::any_of(taken.begin(), taken.end(), [&m](const auto& t) {
                    return t.first < m.end() && m.begin() < t.second;
                });
                const auto date = oracle_date(m);
                if (overlaps || !date) continue;
                found_here.emplace_back(m.begin(), m.end());
                expected.emplace_back(m.begin(), iso_date(*date));
            }
            taken.insert(taken.end(), found_here.begin(), found_here.end());
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> want;
        for (const auto& e : expected) want.push_back(e.second);
        std::vector<std::string> got;
        for (const auto& d : dates_in(text)) got.push_back(iso_date(d));
        ASSERT_EQ(got, want) << text;

        // Labelled: the first match of each form in turn, until one is a valid date.
        for (const Regex& re : labelled) {
            const auto m = re.search(text);
            if (!m) continue;
            const auto date = oracle_date(*m);
            if (!date) continue;
            const ContractDateAnalysis a = extract_contract_date(text);
            ASSERT_EQ(to_model(a).date_iso, iso_date(*date)) << text;
            ASSERT_EQ(a.source_label, m->named("label")) << text;
            ASSERT_EQ(a.evidence, std::vector<std::string>{std::string(m->str())}) << text;
            break;
        }
    }
}

TEST(DateExtractor, ManyDatesStayFast) {
    const RuleSet rules = load_rules(test::shipped_rules_dir());
    std::string lines;
    std::string one_line;
    for (int i = 0; i < 20000; ++i) {
        lines += "納期 2026年5月1日 から 令和8年5月1日 まで 2026/5/1\n";
        one_line += "期間は令和8年4月1日から令和8年5月1日まで、";
    }
    lines += "甲乙記名押印する。\n令和8年4月1日\n";
    EXPECT_EQ(to_model(extract_contract_date(lines, rules.contract_date_rules())).date_iso, "2026-04-01");
    EXPECT_EQ(to_model(extract_contract_date(one_line, rules.contract_date_rules())).date_iso, "");
}

TEST(DateExtractor, PeriodTestIncludesBothEnds) {
    using namespace std::chrono;
    EXPECT_TRUE(is_within_reduced_tax_period(REDUCED_TAX_PERIOD_FROM));
    EXPECT_TRUE(is_within_reduced_tax_period(REDUCED_TAX_PERIOD_UNTIL));
    EXPECT_FALSE(is_within_reduced_tax_period(year_month_day{sys_days{REDUCED_TAX_PERIOD_FROM} - days{1}}));
    EXPECT_FALSE(is_within_reduced_tax_period(year_month_day{sys_days{REDUCED_TAX_PERIOD_UNTIL} + days{1}}));
    EXPECT_EQ(iso_date(year_month_day{year{987}, month{3}, day{4}}), "0987-03-04");
}

}  // namespace
}  // namespace orvanta
