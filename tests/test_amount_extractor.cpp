#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/analysis/amount_extractor.hpp"
#include "app/base/errors.hpp"
#include "app/base/regex.hpp"
#include "app/base/term_matcher.hpp"
#include "app/base/text_util.hpp"
#include "rule_set_builder.hpp"

namespace orvanta {
namespace {

constexpr std::string_view AMOUNT_RULES = R"yaml(
amount_labels:
  - {label: total, display: 合計金額, keywords: [合計, 総額]}
  - {label: tax_excluded, display: 税抜金額, keywords: [税抜, "(税別)"]}
  - {label: tax_included, display: 税込金額, keywords: [税込]}
  - {label: consumption_tax, display: 消費税額, keywords: [消費税]}
  - {label: monthly, display: 月額, keywords: [月額]}
  - {label: annual, display: 年額, keywords: [年額]}
  - {label: cap, display: 上限額, keywords: [上限]}
  - {label: min_guarantee, display: 最低保証額, keywords: [最低保証]}
  - {label: unit_price, display: 単価, keywords: [単価, ""]}
  - {label: deposit, keywords: [預託額, 保証金]}
unknown_triggers: [別途協議, 金額未確定, ""]
monthly_total_estimation:
  auto_renewal_terms: [自動更新, 自動的に更新]
  uncertainty_terms: [期間未定, 延長することがある]
)yaml";

constexpr std::string_view RATIONALE = "月額×契約期間により推定総額を算出（自動更新・期間不明の場合は要確認）";

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Longer than the 80-character context, so each amount sees only its own words.
const std::string SEP = "\n" + repeat("・", 85) + "\n";

RuleSet amount_rules(std::string_view yaml = AMOUNT_RULES) {
    return test::make_rules({{"amount_rules", yaml}});
}

struct Expected {
    std::string label;
    std::string display;
    std::optional<std::int64_t> value;
    std::string raw_text;
    double confidence;
    AmountStatus status;
    std::string note;
};

void expect_amount(const AmountCandidate& a, const Expected& e, const std::string& context) {
    EXPECT_EQ(a.label, e.label) << context;
    EXPECT_EQ(a.display, e.display) << context;
    EXPECT_EQ(a.value, e.value) << context;
    EXPECT_EQ(a.raw_text, e.raw_text) << context;
    EXPECT_DOUBLE_EQ(a.confidence, e.confidence) << context;
    EXPECT_EQ(a.amount_status, e.status) << context;
    EXPECT_EQ(a.note, e.note) << context;
}

struct HitCase {
    std::string text;
    std::vector<std::pair<std::int64_t, std::string>> hits;  // value, raw text
};

TEST(AmountExtractor, AmountPatternForms) {
    const RuleSet rules = amount_rules("{}");
    const std::vector<HitCase> cases{
        {"金 1,000,000円也", {{1000000, "金 1,000,000円也"}}},
        {"¥5000円", {{5000, "¥5000円"}}},
        {"料金は 3万円", {{30000, "3万円"}}},
        {"代金 3万円", {{30000, "金 3万円"}}},  // a 金 just before the number belongs to the amount
        {"2 億 円", {{200000000, "2 億 円"}}},
        {"1万5000円", {{5000, "5000円"}}},  // mixed forms are not recognised
        {"金額\n 5000 円", {{5000, "5000 円"}}},
        {"1000円と2000円", {{1000, "1000円"}, {2000, "2000円"}}},
        {"5千円", {}},
        {"99999999999999999999円", {}},  // does not fit in yen
        {"100000000000000億円", {}},
        // A yen sign needs no 円: the forms of invoices and payment schedules.
        {"合計 ¥1650000(税込)", {{1650000, "¥1650000"}}},
        {"着手時 ¥330000-", {{330000, "¥330000-"}}},
        {"完成引渡時 ¥1650000.-(検収後)", {{1650000, "¥1650000.-"}}},
        {"¥ 88000。", {{88000, "¥ 88000"}}},
        {"¥5000円と¥300", {{5000, "¥5000円"}, {300, "¥300"}}},
        // Without a yen sign or 円 a number is no amount, nor is a sign before a decimal or a range.
        {"1650000(税込)", {}},
        {"TEL 03-1234-5678 〒105-0023 第12条 2025年4月1日", {}},
        {"単価 ¥12.5", {}},
        {"¥100-200", {}},
    };
    for (const auto& c : cases) {
        const AmountExtraction r = extract_amounts(c.text, rules);
        ASSERT_EQ(r.candidates.size(), c.hits.size()) << c.text;
        for (std::size_t i = 0; i < c.hits.size(); ++i) {
            expect_amount(
                r.candidates[i],
                {"total", "金額（汎用候補）", c.hits[i].first, c.hits[i].second, 0.5, AmountStatus::Known, ""}, c.text);
        }
    }
}

// The amount patterns exactly as written in words, without the extractor's speed-ups: an amount
// ending in 円, else a yen-sign amount without it.
constexpr std::string_view PLAIN_AMOUNT_PATTERN =
    R"((?|(?:金\s*)?¥?\s*(\d{1,3}(?:,\d{3})+|\d+)(?:\s*(億|万))?\s*円也?|¥\s*(\d{1,3}(?:,\d{3})+|\d+)(?:\.-|-(?!\d)|(?![\d.,-]))))";

std::vector<std::pair<std::int64_t, std::string>> reference_amounts(std::string_view text) {
    static const Regex plain(PLAIN_AMOUNT_PATTERN);
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const RegexMatch& m : plain.find_all(text)) {
        std::int64_t value = 0;
        bool fits = true;
        for (char c : m.str(1)) {
            if (c == ',') continue;
            if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) fits = false;
            value = fits ? value * 10 + (c - '0') : 0;
        }
        const std::int64_t unit = m.str(2) == "万" ? 10'000 : m.str(2) == "億" ? 100'000'000 : 1;
        if (!fits || value > std::numeric_limits<std::int64_t>::max() / unit) continue;
        out.emplace_back(value * unit, std::string(strip(m.str())));
    }
    return out;
}

TEST(AmountExtractor, FindsWhatThePlainPatternFinds) {
    const RuleSet rules = amount_rules("{}");
    // Digit groups, blanks and the amount's own characters in random order: every start-position
    // shortcut of the extractor is exercised against the pattern as written.
    const std::vector<std::string> alphabet{"1",  "2",  "3",  ",",  " ", "\n", "金", "¥",
                                            "円", "也", "万", "億", "x", "-",  "."};
    std::mt19937 rng(20240501);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(1, 40);
    // The 円 come from the scan of the text, or are searched for when the scan does not hold them.
    const TermMatcher none({"該当なし"});
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int i = length(rng); i > 0; --i) text += alphabet[pick(rng)];
        const auto expected = reference_amounts(text);
        for (const bool scanned : {true, false}) {
            const AmountExtraction r = scanned ? extract_amounts(text, rules) : extract_amounts(none.scan(text), rules);
            std::vector<std::pair<std::int64_t, std::string>> found;
            for (const auto& c : r.candidates) found.emplace_back(*c.value, c.raw_text);
            ASSERT_EQ(found, expected) << text << (scanned ? " (scanned)" : " (searched)");
        }
    }
    // The common forms are read without the pattern; the forms just beside them still go to it.
    for (std::string_view text :
         {"5000円", "金5000円也", "金 ¥ 1,000円", "あ 1,234,567円", "1234,567円", "12,3456円", "1,000,円", ",100円",
          "1,00円", "金金1円", "¥金1円", "金\n1円", "x1,000 円", "1,000万円", "00,000円", "1, 000円"}) {
        std::vector<std::pair<std::int64_t, std::string>> found;
        for (const auto& c : extract_amounts(text, rules).candidates) found.emplace_back(*c.value, c.raw_text);
        EXPECT_EQ(found, reference_amounts(text)) << text;
    }
    // Long runs stay linear; the plain pattern would take minutes on these.
    for (std::string_view unit : {"9", "234,", " ", "1,2345,", "¥", "¥1,", "¥1-1"}) {
        std::string text;
        while (text.size() < 200000) text += unit;
        EXPECT_EQ(extract_amounts(text + "x5円", rules).candidates.size(), 1u) << unit;
    }
    std::string signs;
    for (int i = 0; i < 50000; ++i) signs += "¥1 ";
    EXPECT_EQ(extract_amounts(signs, rules).candidates.size(), 50000u);
}

// Whether the amount of a match fits a yen integer; digits of any script.
bool fits_in_yen(const RegexMatch& m) {
    std::int64_t value = 0;
    const std::string_view digits = m.str(1);
    for (std::size_t pos = 0; pos < digits.size();) {
        const char32_t cp = next_cp(digits, pos);
        if (cp == U',') continue;
        if (__builtin_mul_overflow(value, 10, &value) ||
            __builtin_add_overflow(value, u_charDigitValue(static_cast<UChar32>(cp)), &value)) {
            return false;
        }
    }
    const std::int64_t unit = m.str(2) == "万" ? 10'000 : m.str(2) == "億" ? 100'000'000 : 1;
    return !__builtin_mul_overflow(value, unit, &value);
}

// The same with digits and blanks of other scripts, which \\d and \\s take too: an amount may begin
// with any of them, however far before its 円 the run of amount characters starts.
TEST(AmountExtractor, FindsWhatThePlainPatternFindsWithAnyDigitsAndBlanks) {
    const RuleSet rules = amount_rules("{}");
    static const Regex plain(PLAIN_AMOUNT_PATTERN);
    const std::vector<std::string> alphabet{"1",      "٣",      "３",   ",",  " ",  "\u3000", "\u2028",
                                            "\u00a0", "\u180e", "\x1c", "\n", "金", "¥",      "円",
                                            "也",     "万",     "億",   "あ", "x"};
    std::mt19937 rng(20240502);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(1, 30);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int i = length(rng); i > 0; --i) text += alphabet[pick(rng)];
        std::vector<std::string> expected;
        for (const RegexMatch& m : plain.find_all(text)) {
            if (fits_in_yen(m)) expected.emplace_back(strip(m.str()));
        }
        std::vector<std::string> found;
        for (const auto& c : extract_amounts(text, rules).candidates) found.push_back(c.raw_text);
        ASSERT_EQ(found, expected) << text;
    }
    // Ill-formed UTF-8 still fails the search, wherever it stands.
    EXPECT_THROW(extract_amounts("5円 \xC0\xAF x", rules), std::runtime_error);
    EXPECT_THROW(extract_amounts("\xFF 5円", rules), std::runtime_error);
}

struct LabelCase {
    std::string text;
    std::vector<std::string> labels;
};

TEST(AmountExtractor, LabelsFromTheWordsAroundTheAmount) {
    const RuleSet rules = amount_rules();
    const std::vector<LabelCase> cases{
        {"合計 5000円", {"total"}},
        {"110000円(税込)", {"tax_included"}},  // the tax labels also look just after
        {"5000円(税別)", {"tax_excluded"}},    // a bracketed keyword only there
        {"(税別)5000円", {"total"}},           // before the amount its brackets became spaces
        {"5000円 合計", {"total"}},            // other labels never look after
        {"【税込】5000円", {"tax_included"}},
        {"税込・消費税 5000円", {"consumption_tax"}},  // highest priority
        {"税込・税抜 5000円", {"tax_excluded"}},       // equal priority: the first listed
        {"合計・月額 5000円", {"monthly"}},
        {"預託額 5000円", {"deposit"}},
        {"保証金 5000円", {"total"}},  // the 金 went into the amount, out of the context
        {"消費税 10000円 合計 110000円", {"consumption_tax", "consumption_tax"}},  // an earlier keyword reaches on
        {"5000円" + repeat("あ", 10) + "税込", {"tax_included"}},                  // ends at the 12th character after
        {"5000円" + repeat("あ", 11) + "税込", {"total"}},
        {"税込" + repeat("ー", 78) + "5000円", {"tax_included"}},  // starts at the 80th character before
        {"税込" + repeat("ー", 79) + "5000円", {"total"}},
    };
    for (const auto& c : cases) {
        const AmountExtraction r = extract_amounts(c.text, rules);
        std::vector<std::string> labels;
        for (const auto& a : r.candidates) labels.push_back(a.label);
        EXPECT_EQ(labels, c.labels) << c.text;
    }
    const AmountExtraction r = extract_amounts("合計 5000円" + SEP + "預託額 300円", rules);
    ASSERT_EQ(r.candidates.size(), 2u);
    expect_amount(r.candidates[0], {"total", "合計金額", 5000, "5000円", 0.85, AmountStatus::Known, ""}, "labelled");
    expect_amount(r.candidates[1], {"deposit", "deposit", 300, "300円", 0.85, AmountStatus::Known, ""},
                  "display defaults");
}

// Every bracket of the context before an amount becomes a space, and nothing else does: a keyword
// written with spaces around it shows which characters turned into spaces.
TEST(AmountExtractor, BracketsBeforeTheAmountBecomeSpaces) {
    const RuleSet rules = amount_rules(R"yaml(
amount_labels:
  - {label: tax_excluded, display: 税抜金額, keywords: [" 税別 "]}
)yaml");
    const std::vector<LabelCase> cases{
        {"(税別)5000円", {"tax_excluded"}},   {"（税別）5000円", {"tax_excluded"}},
        {"【税別】5000円", {"tax_excluded"}}, {"「税別」5000円", {"tax_excluded"}},
        {"『税別』5000円", {"tax_excluded"}}, {"〔税別〕5000円", {"tax_excluded"}},
        {"、税別。5000円", {"total"}},        {"［税別］5000円", {"total"}},
        {"〈税別〉5000円", {"total"}},        {"(税別）あ¥5000", {"tax_excluded"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> labels;
        for (const auto& a : extract_amounts(c.text, rules).candidates) labels.push_back(a.label);
        EXPECT_EQ(labels, c.labels) << c.text;
    }
}

// The label keywords are read from the scan of the text, and searched for in the windows when the
// scan does not hold them: either way the brackets before an amount are spaces, a keyword written
// with a bracket is found only after the amount, and the amount's own row decides.
TEST(AmountExtractor, LabelKeywordsFromTheScanOrTheWindows) {
    const RuleSet rules = amount_rules(R"yaml(
amount_labels:
  - {label: consumption_tax, display: 消費税額, keywords: ["消費税 10%", " 税 "]}
  - {label: tax_excluded, display: 税抜金額, keywords: ["(税別)"]}
  - {label: unit_price, display: 単価, keywords: [単価]}
)yaml");
    const std::vector<LabelCase> cases{
        {"消費税(10%)5000円", {"consumption_tax"}},
        {"消費税（10%）5000円", {"consumption_tax"}},
        {"消費税 10% 5000円", {"consumption_tax"}},
        {"消費税【】10% 5000円", {"total"}},  // two brackets, two spaces
        {"(税)5000円", {"consumption_tax"}},
        {"「税」5000円", {"consumption_tax"}},
        {"「税 5000円", {"total"}},  // the blank before the number is part of the amount
        {"(税別)5000円", {"total"}},
        {"5000円(税別)", {"tax_excluded"}},
        {"消費税(10%)\n単価 5000円", {"unit_price"}},
        {"単価\n消費税(10%)5000円", {"consumption_tax"}},
        {"単価 (税)\n 5000円", {"consumption_tax"}},  // a line break before the number: no own row
        // The window starts at the bracket, or just after it; characters of one to four bytes.
        {"(税)" + repeat("ー", 77) + "5000円", {"consumption_tax"}},
        {"(税)" + repeat("ー", 78) + "5000円", {"total"}},
        {repeat("あx", 60) + "(税)" + repeat("x", 77) + "5000円", {"consumption_tax"}},
        {repeat("あx", 60) + "(税)" + repeat("x", 78) + "5000円", {"total"}},
        {repeat("あx", 60) + "(税)" + repeat("𠀋", 77) + "5000円", {"consumption_tax"}},
        {repeat("あx", 60) + "(税)" + repeat("𠀋", 78) + "5000円", {"total"}},
        {repeat("あx", 60) + "(税)" + repeat("éあ𠀋x", 19) + "é5000円", {"consumption_tax"}},
        {repeat("あx", 60) + "(税)" + repeat("éあ𠀋x", 19) + "éx5000円", {"total"}},
        {"(税)1円(税)2円 (税)3円", {"consumption_tax", "consumption_tax", "consumption_tax"}},
    };
    const TermMatcher none({"該当なし"});
    for (const auto& c : cases) {
        for (const bool scanned : {true, false}) {
            const AmountExtraction r =
                scanned ? extract_amounts(c.text, rules) : extract_amounts(none.scan(c.text), rules);
            std::vector<std::string> labels;
            for (const auto& a : r.candidates) labels.push_back(a.label);
            EXPECT_EQ(labels, c.labels) << c.text << (scanned ? " (scanned)" : " (searched)");
        }
    }
}

// Brackets before an amount are found at any offset of the text, in any of their byte forms; a
// bracket beside another, or beside a blank, is a blank beside a blank.
TEST(AmountExtractor, BracketsAreFoundWhereverTheyFall) {
    const RuleSet rules = amount_rules(R"yaml(
amount_labels:
  - {label: consumption_tax, display: 消費税額, keywords: ["消費税 10%", "税込  8%"]}
)yaml");
    const std::vector<LabelCase> cases{
        {"税込】【8% 5000円", {"consumption_tax"}},
        {"税込】 8% 5000円", {"consumption_tax"}},
        {"税込 【8% 5000円", {"consumption_tax"}},
        {"税込)(8% 5000円", {"consumption_tax"}},
        {"税込】8% 5000円", {"total"}},
        {"税込】【】8% 5000円", {"total"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> labels;
        for (const auto& a : extract_amounts(c.text, rules).candidates) labels.push_back(a.label);
        EXPECT_EQ(labels, c.labels) << c.text;
    }
    for (const auto& [open, close] :
         std::vector<std::pair<std::string, std::string>>{{"(", ")"}, {"（", "）"}, {"【", "】"}, {"〔", "〕"}}) {
        for (int pad = 0; pad <= 40; ++pad) {
            const std::string text = repeat("x", pad) + "消費税" + open + "10%" + close + "5000円";
            const AmountExtraction r = extract_amounts(text, rules);
            ASSERT_EQ(r.candidates.size(), 1u) << text;
            EXPECT_EQ(r.candidates[0].label, "consumption_tax") << text;
        }
    }
}

struct PrimaryCase {
    std::string name;
    std::string text;
    std::optional<Expected> primary;
};

TEST(AmountExtractor, PrimaryPrecedence) {
    const RuleSet rules = amount_rules();
    const std::string unit_note = "単価のみ記載されています。数量・期間との関係で記載金額が確定するかは要確認です。";
    const std::vector<PrimaryCase> cases{
        {"1: tax-exclusive beside a consumption tax", "税抜 1000000円" + SEP + "消費税 100000円",
         Expected{"tax_excluded", "記載金額（税抜額）", 1000000, "1000000円", 0.9, AmountStatus::Known,
                  "税抜額と消費税額が別記されているため、税抜額を記載金額候補としました。"}},
        {"2: total minus its consumption tax", "合計 1100000円(うち消費税 100000円)",
         Expected{"tax_excluded", "記載金額（税抜額・推定）", 1000000, "1100000円 − 100000円", 0.8, AmountStatus::Known,
                  "総額からうち消費税額を控除した金額を税抜額（記載金額候補）として推定しました。"}},
        {"2: the largest total", "合計 500000円" + SEP + "総額 1100000円" + SEP + "消費税 100000円",
         Expected{"tax_excluded", "記載金額（税抜額・推定）", 1000000, "1100000円 − 100000円", 0.8, AmountStatus::Known,
                  "総額からうち消費税額を控除した金額を税抜額（記載金額候補）として推定しました。"}},
        {"2: a tax not below every total ends the choice",
         "合計 100000円" + SEP + "消費税 100000円" + SEP + "税込 600000円", std::nullopt},
        {"3: tax-inclusive", "税抜 100000円" + SEP + "税込 110000円",
         Expected{"tax_included", "記載金額（税込額）", 110000, "110000円", 0.85, AmountStatus::Known,
                  "「税込」のみ記載のため、税込総額を記載金額候補としました。"}},
        {"4: tax-exclusive alone", "税抜 100000円" + SEP + "合計 110000円",
         Expected{"tax_excluded", "記載金額（税抜額）", 100000, "100000円", 0.85, AmountStatus::Known,
                  "「税抜」のみ記載のため、税抜額を記載金額候補としました。"}},
        {"5: equal totals, the first wins", "合計 金5000円" + SEP + "合計 5000円",
         Expected{"total", "記載金額（総額）", 5000, "金5000円", 0.75, AmountStatus::Known,
                  "消費税区分の明示はありませんが、総額を記載金額候補としました。"}},
        {"5: a generic amount before a monthly one", "月額 50000円\n契約期間 2年" + SEP + "100000円",
         Expected{"total", "記載金額（総額）", 100000, "100000円", 0.75, AmountStatus::Known,
                  "消費税区分の明示はありませんが、総額を記載金額候補としました。"}},
        {"7: annual", "上限 1000000円" + SEP + "年額 600000円",
         Expected{"periodic", "記載金額（年額のみ・要確認）", std::nullopt, "600000円", 0.5, AmountStatus::NeedsReview,
                  "年額のみ確認できました。契約期間との関係で記載金額となるかは要確認です。"}},
        {"8: cap", "単価 3000円" + SEP + "上限 1000000円",
         Expected{"cap", "記載金額（上限額・要確認）", 1000000, "1000000円", 0.6, AmountStatus::NeedsReview,
                  "上限額のみ記載されています。実額が別途定まる場合は要確認です。"}},
        {"9: unit price", "単価 3000円",
         Expected{"unit_price", "記載金額（単価のみ・要確認）", 3000, "3000円", 0.5, AmountStatus::NeedsReview,
                  unit_note}},
        {"minimum guarantee is never primary", "最低保証 3000円", std::nullopt},
        {"other labels are never primary", "預託額 3000円", std::nullopt},
        {"no amount", "本文のみ",
         Expected{"unknown", "記載金額なし／不明", std::nullopt, "", 0.2, AmountStatus::Unknown,
                  "本文書からは金額を抽出できませんでした。"}},
    };
    for (const auto& c : cases) {
        const AmountExtraction r = extract_amounts(c.text, rules);
        ASSERT_EQ(r.primary.has_value(), c.primary.has_value()) << c.name;
        if (c.primary) expect_amount(*r.primary, *c.primary, c.name);
    }

    const AmountExtraction empty = extract_amounts("", rules);
    EXPECT_TRUE(empty.candidates.empty());
    EXPECT_FALSE(empty.primary.has_value());
}

// Rules in the shape of the shipped ones, for the ways documents write prices, taxes and schedules.
constexpr std::string_view DOCUMENT_RULES = R"yaml(
amount_labels:
  - {label: consumption_tax, display: 消費税額, keywords: [うち消費税, 消費税額]}
  - {label: tax_excluded, display: 税抜金額, keywords: [税抜, 税別]}
  - {label: monthly, display: 月額, keywords: [月額]}
  - {label: unit_price, display: 単価, keywords: [単価, 1運行当たり, 1回当たり]}
  - {label: insured_amount, display: 保険金額, keywords: [保険金額]}
  - {label: total, display: 契約金額, keywords: [請負代金, 運賃, 委託料, 小計, 合計]}
  - {label: installment, display: 支払回ごとの金額, keywords: [着手時, 中間時, 完成引渡時, 前払金]}
rate_table_headings: [運賃表, 単価表]
tax_on_top_terms: [別途, 別に支払]
)yaml";

TEST(AmountExtractor, FiguresBelongToTheirOwnRow) {
    const RuleSet rules = amount_rules(DOCUMENT_RULES);
    const std::vector<LabelCase> cases{
        // The instalments of a schedule under a price with its tax are parts of the price, not taxes.
        {"請負代金 ¥1650000(うち消費税 ¥150000)\n着手時 ¥500000-\n完成引渡時 ¥1150000.-",
         {"total", "consumption_tax", "installment", "installment"}},
        // Ruled rows: each figure takes the label at the start of its row.
        {"│消費税額│100000円│\n│合計│1100000円│\n│前払金│300000円│", {"consumption_tax", "total", "installment"}},
        {"┃小計┃1000000円┃\n┃消費税額┃100000円┃", {"total", "consumption_tax"}},
        // A row without a label word still reads the lines above it.
        {"消費税額\n100000円", {"consumption_tax"}},
        // A rate written after the figure, on its line.
        {"運賃 金50000円(1運行当たり)", {"unit_price"}},
        {"運賃 金50000円\n1回当たりの積込み", {"total"}},
        // The rows of a fare table, however long, up to the empty line that ends it.
        {"運賃表" + SEP + "2t車 30000円\n4t車 45000円\n\n120000円", {"unit_price", "unit_price", "total"}},
    };
    for (const auto& c : cases) {
        const AmountExtraction r = extract_amounts(c.text, rules);
        std::vector<std::string> labels;
        for (const auto& a : r.candidates) labels.push_back(a.label);
        EXPECT_EQ(labels, c.labels) << c.text;
    }
}

TEST(AmountExtractor, ATaxIsTakenOnlyFromTheFigureItBelongsTo) {
    const RuleSet rules = amount_rules(DOCUMENT_RULES);
    const std::string estimated_note = "総額からうち消費税額を控除した金額を税抜額（記載金額候補）として推定しました。";
    const std::string both_note = "税抜額と消費税額が別記されているため、税抜額を記載金額候補としました。";
    const std::string total_note = "消費税区分の明示はありませんが、総額を記載金額候補としました。";
    const std::vector<PrimaryCase> cases{
        {"a larger figure elsewhere keeps its value",
         "委託料 金1100000円(うち消費税 100000円)" + SEP + "損害賠償は5000000円を限度とする",
         Expected{"tax_excluded", "記載金額（税抜額・推定）", 1000000, "金1100000円 − 100000円", 0.8,
                  AmountStatus::Known, estimated_note}},
        {"an insured value is no price", "運賃 金1650000円\n(うち消費税 150000円)" + SEP + "保険金額 200000000円",
         Expected{"tax_excluded", "記載金額（税抜額・推定）", 1500000, "金1650000円 − 150000円", 0.8,
                  AmountStatus::Known, estimated_note}},
        {"the tax written above its total", "消費税額 100000円\n合計 1100000円",
         Expected{"tax_excluded", "記載金額（税抜額・推定）", 1000000, "1100000円 − 100000円", 0.8, AmountStatus::Known,
                  estimated_note}},
        {"a tax apart from every figure is taken from none", "消費税額 100000円" + SEP + SEP + "5000000円",
         Expected{"total", "記載金額（総額）", 5000000, "5000000円", 0.75, AmountStatus::Known, total_note}},
        {"a tax paid on top is in no figure", "請負代金 1000000円\n消費税額 100000円は別途支払う",
         Expected{"total", "記載金額（総額）", 1000000, "金 1000000円", 0.75, AmountStatus::Known, total_note}},
        {"the tax-exclusive figure of a stated triple",
         "小計 1000000円\n消費税額 100000円\n合計 1100000円" + SEP + "税抜 8000000円",
         Expected{"tax_excluded", "記載金額（税抜額）", 1000000, "1000000円", 0.9, AmountStatus::Known, both_note}},
        {"the triple in the other order", "合計 ¥1100000(税抜 ¥1000000、消費税額 ¥100000)" + SEP + "9000000円",
         Expected{"tax_excluded", "記載金額（税抜額）", 1000000, "¥1000000", 0.9, AmountStatus::Known, both_note}},
        {"instalments are never the stated amount", "請負代金 ¥1650000(税込)\n着手時 ¥3000000-",
         Expected{"total", "記載金額（総額）", 1650000, "¥1650000", 0.75, AmountStatus::Known, total_note}},
    };
    for (const auto& c : cases) {
        const AmountExtraction r = extract_amounts(c.text, rules);
        ASSERT_EQ(r.primary.has_value(), c.primary.has_value()) << c.name;
        if (c.primary) expect_amount(*r.primary, *c.primary, c.name);
    }
}

// A tax belongs to a total at most two lines above it: the line feeds between them are counted
// exactly wherever they fall, however long the stretch between the figures.
TEST(AmountExtractor, LinesBetweenATaxAndItsTotalAreCounted) {
    const RuleSet rules = amount_rules();
    struct Case {
        std::string between;
        bool owned;
    };
    const std::vector<Case> cases{
        {"\n\n", true},
        {"\n\n\n", false},
        {repeat("x", 15) + "\n" + repeat("x", 17) + "\n", true},
        {repeat("x", 15) + "\n" + repeat("x", 17) + "\n\n", false},
        {repeat("x", 5000) + "\n" + repeat("x", 31) + "\n", true},
        {"\n" + repeat("x", 4096) + "\n" + repeat("x", 4096) + "\n", false},
        {repeat("\n", 4098), false},
        {repeat("x", 4095) + "\n\n" + repeat("x", 4095), true},
    };
    for (const auto& c : cases) {
        const std::string text = "合計 1100000円" + c.between + "消費税 100000円";
        const AmountExtraction r = extract_amounts(text, rules);
        ASSERT_TRUE(r.primary.has_value()) << c.between.size();
        EXPECT_EQ(r.primary->value, c.owned ? 1000000 : 1100000) << c.between.size();
    }
}

// The searches around each figure stay near it: a line of many taxes without a total, or of fare-table
// headings, costs time in proportion to its length (a search per tax through all the figures before
// it would take far longer here).
TEST(AmountExtractor, SearchesAroundFiguresStayLinear) {
    const RuleSet rules = amount_rules(DOCUMENT_RULES);
    for (std::string_view unit : {"消費税額 100円 ", "運賃表 1円 "}) {
        std::string text;
        while (text.size() < 1'000'000) text += unit;
        const AmountExtraction r = extract_amounts(text, rules);
        EXPECT_EQ(r.candidates.size(), text.size() / unit.size()) << unit;
    }
}

TEST(AmountExtractor, UnitPriceStatusAndNoteFromTheRules) {
    const RuleSet rules = amount_rules(R"yaml(
amount_labels:
  - {label: unit_price, keywords: [単価]}
unit_price_rules:
  unit_price_only_status: known
  unit_price_only_note: 単価契約
)yaml");
    const AmountExtraction r = extract_amounts("単価 3000円", rules);
    expect_amount(*r.primary,
                  {"unit_price", "記載金額（単価のみ・要確認）", 3000, "3000円", 0.5, AmountStatus::Known, "単価契約"},
                  "custom");
}

TEST(AmountExtractor, MonthlyAmountWithAStatedPeriod) {
    const RuleSet rules = amount_rules();
    const AmountExtraction r = extract_amounts("月額 50000円\n契約期間:2年", rules);
    const std::string raw = "50000円 × 24か月（契約期間:2年）";
    ASSERT_EQ(r.candidates.size(), 2u);
    expect_amount(r.candidates[0], {"monthly", "月額", 50000, "50000円", 0.85, AmountStatus::Known, ""}, "monthly");
    expect_amount(r.candidates[1],
                  {"estimated_total", "月額×契約期間（推定総額）", 1200000, raw, 0.75, AmountStatus::Known,
                   std::string(RATIONALE)},
                  "estimate candidate");
    expect_amount(*r.primary,
                  {"estimated_total", "記載金額（月額×期間で推定）", 1200000, raw, 0.8, AmountStatus::Known,
                   "月額 50,000 円 × 契約期間 24か月 = 1,200,000 円（" + std::string(RATIONALE) + "）"},
                  "primary");
}

TEST(AmountExtractor, RenewalOrUncertaintyMakeTheEstimateNeedReview) {
    const RuleSet rules = amount_rules();
    AmountExtraction r = extract_amounts("月額 50000円\n契約期間:1年(以後自動更新)", rules);
    ASSERT_EQ(r.candidates.size(), 2u);
    EXPECT_DOUBLE_EQ(r.candidates[1].confidence, 0.5);
    EXPECT_EQ(r.candidates[1].amount_status, AmountStatus::NeedsReview);
    expect_amount(*r.primary,
                  {"estimated_total", "記載金額（月額×期間・要確認）", 600000, "50000円 × 12か月（契約期間:1年）", 0.5,
                   AmountStatus::NeedsReview,
                   std::string(RATIONALE) + " 自動更新あり（一致語：自動更新）のため期間が確定しません。"},
                  "renewal");

    r = extract_amounts("月額 50000円\n契約期間 6ヶ月。延長することがある。期間未定。自動的に更新", rules);
    expect_amount(*r.primary,
                  {"estimated_total", "記載金額（月額×期間・要確認）", 300000, "50000円 × 6か月（契約期間 6ヶ月）", 0.5,
                   AmountStatus::NeedsReview,
                   std::string(RATIONALE) + " 自動更新あり（一致語：自動的に更新）のため期間が確定しません。" +
                       " 期間不確定要素あり（期間未定, 延長することがある）。"},
                  "renewal and uncertainty");
}

struct PeriodCase {
    std::string text;
    std::int64_t estimate;
    std::string raw;
};

TEST(AmountExtractor, ThePeriodIsTheFirstPeriodLikePhrase) {
    const RuleSet rules = amount_rules();
    const std::vector<PeriodCase> cases{
        {"保証期間 1年\n月額 50000円\n契約期間 3年", 600000, "50000円 × 12か月（期間 1年）"},
        // A period written as a date reads its year as a number of years.
        {"月額 50000円\n契約期間:2024年4月1日から", 50000LL * 2024 * 12, "50000円 × 24288か月（契約期間:2024年）"},
        {"月額 1000円\n有効期間 3か年", 36000, "1000円 × 36か月（有効期間 3か年）"},
        {"月額 1000円\n契約期間 18ヶ月", 18000, "1000円 × 18か月（契約期間 18ヶ月）"},
        {"月額 1000円\n期間：2箇月", 2000, "1000円 × 2か月（期間：2箇月）"},
    };
    for (const auto& c : cases) {
        const AmountExtraction r = extract_amounts(c.text, rules);
        ASSERT_TRUE(r.primary.has_value()) << c.text;
        EXPECT_EQ(r.primary->value, c.estimate) << c.text;
        EXPECT_EQ(r.primary->raw_text, c.raw) << c.text;
    }
}

TEST(AmountExtractor, AMonthlyFeeWithATaxRemarkAndATermMultiplies) {
    const RuleSet rules = amount_rules(R"yaml(
amount_labels:
  - {label: consumption_tax, keywords: [消費税額]}
  - {label: tax_excluded, keywords: [税別]}
  - {label: tax_included, keywords: [税込]}
  - {label: monthly, keywords: [月額, 1か月当たり]}
  - {label: unit_price, keywords: [1パレット]}
monthly_total_estimation:
  period_keyword_pattern: "(?:本契約の|契約)期間(?:は)?(?:[^。\\n]{0,40}?までの)?(?!\\s*\\d{3})"
  period_date_keywords: [本契約の期間, 契約期間]
)yaml");
    const std::vector<PeriodCase> cases{
        // The tax remark is an attribute of the monthly fee, before or after it.
        {"委託料は月額300000円(税別)とする。\n契約期間は1年とする。", 3600000, "300000円 × 12か月（契約期間は1年）"},
        {"月額(税込) 330000円\n契約期間 6か月", 1980000, "330000円 × 6か月（契約期間 6か月）"},
        {"月額 300000円(税別)\n本契約の期間は令和7年4月1日から令和8年3月31日までの1年間とする。", 3600000,
         "300000円 × 12か月（本契約の期間は令和7年4月1日から令和8年3月31日までの1年）"},
        // A term written by its two dates: whole months, the end day included.
        {"月額 300000円(税別)\n契約期間:令和7年4月1日から令和8年3月31日まで", 3600000,
         "300000円 × 12か月（契約期間:令和7年4月1日から令和8年3月31日）"},
        {"月額 100000円\n契約期間 2025年10月15日~2026年4月14日", 600000,
         "100000円 × 6か月（契約期間 2025年10月15日~2026年4月14日）"},
        {"月額 100000円\n本契約の期間は、令和7年4月1日から8年3月31日までとする。", 1200000,
         "100000円 × 12か月（本契約の期間は、令和7年4月1日から8年3月31日）"},
        {"月額 100000円\n契約期間 平成31年4月1日から令和元年9月15日まで", 500000,
         "100000円 × 5か月（契約期間 平成31年4月1日から令和元年9月15日）"},
    };
    for (const auto& c : cases) {
        const AmountExtraction r = extract_amounts(c.text, rules);
        ASSERT_TRUE(r.primary.has_value()) << c.text;
        EXPECT_EQ(r.primary->value, c.estimate) << c.text;
        EXPECT_EQ(r.primary->raw_text, c.raw) << c.text;
    }
    // Less than a month, or an end before the start, is no term.
    for (std::string_view term : {"令和7年4月1日から令和7年4月20日まで", "令和8年4月1日から令和7年3月31日まで"}) {
        const AmountExtraction r = extract_amounts("月額 100000円\n契約期間 " + std::string(term), rules);
        EXPECT_EQ(r.primary->label, "monthly") << term;
        EXPECT_FALSE(r.primary->value.has_value()) << term;
    }
    // A separately stated tax stays a tax beside a monthly fee; a fee per unit and month is a unit price.
    const AmountExtraction r =
        extract_amounts("月額 300000円\n消費税額 30000円\n保管料 1パレット1か月当たり3800円(税別)", rules);
    ASSERT_EQ(r.candidates.size(), 3u);
    EXPECT_EQ(r.candidates[1].label, "consumption_tax");
    EXPECT_EQ(r.candidates[2].label, "unit_price");
}

TEST(AmountExtractor, MonthlyAmountWithoutAPeriodOrDisabled) {
    AmountExtraction r = extract_amounts("月額 50000円" + SEP + "年額 600000円", amount_rules());
    ASSERT_EQ(r.candidates.size(), 2u);  // no estimate appended
    expect_amount(*r.primary,
                  {"monthly", "記載金額（月額のみ・要確認）", std::nullopt, "50000円", 0.5, AmountStatus::NeedsReview,
                   "月額が確認できましたが、契約期間が明示されていません。 " + std::string(RATIONALE)},
                  "no period");

    // A total too large for a yen integer is no usable period.
    r = extract_amounts("月額 50000円\n契約期間 999999999999999年", amount_rules());
    EXPECT_EQ(r.primary->label, "monthly");
    EXPECT_FALSE(r.primary->value.has_value());

    const RuleSet disabled = amount_rules(R"yaml(
amount_labels:
  - {label: monthly, keywords: [月額]}
  - {label: annual, keywords: [年額]}
monthly_total_estimation: {enabled: false}
)yaml");
    r = extract_amounts("月額 50000円\n契約期間 2年" + SEP + "年額 600000円", disabled);
    EXPECT_EQ(r.primary->label, "periodic");
    r = extract_amounts("月額 50000円\n契約期間 2年", disabled);
    EXPECT_FALSE(r.primary.has_value());
}

TEST(AmountExtractor, PeriodSettingsFromTheRules) {
    const RuleSet rules = amount_rules(R"yaml(
amount_labels:
  - {label: monthly, keywords: [月額]}
monthly_total_estimation:
  period_keyword_pattern: "(?:利用|契約)期間"
  unit_month_keywords: [ヶ月]
  rationale_note: 推定
)yaml");
    const AmountExtraction r = extract_amounts("月額 1000円\n期間 2年\n利用期間 3ヶ月", rules);
    expect_amount(*r.primary,
                  {"estimated_total", "記載金額（月額×期間で推定）", 3000, "1000円 × 3か月（利用期間 3ヶ月）", 0.8,
                   AmountStatus::Known, "月額 1,000 円 × 契約期間 3か月 = 3,000 円（推定）"},
                  "custom period");
}

TEST(AmountExtractor, InvalidPeriodPatternIsARuleError) {
    const RuleSet rules = amount_rules(R"yaml(
amount_labels:
  - {label: monthly, keywords: [月額]}
monthly_total_estimation:
  period_keyword_pattern: "契約期間|(期間"
)yaml");
    try {
        extract_amounts("月額 1000円", rules);
        FAIL() << "expected RuleLoadError";
    } catch (const RuleLoadError& e) {
        const std::string message = e.what();
        const std::string prefix =
            "ルールの形式が不正です: amount_rules.monthly_total_estimation.period_keyword_pattern "
            "が正規表現として不正です: 契約期間|(期間 (";
        EXPECT_EQ(message.substr(0, prefix.size()), prefix);
        EXPECT_NE(message.find("missing closing parenthesis"), std::string::npos) << message;
    }
    // The fragment is only compiled when a monthly amount needs it.
    EXPECT_EQ(extract_amounts("合計 1000円", amount_rules(R"yaml(
amount_labels:
  - {label: total, keywords: [合計]}
monthly_total_estimation: {period_keyword_pattern: "(("}
)yaml"))
                  .primary->value,
              1000);
}

TEST(AmountExtractor, UnknownTriggers) {
    const RuleSet rules = amount_rules();
    const std::vector<PrimaryCase> cases{
        {"a known primary needs review", "税込 110000円\n金額は別途協議",
         Expected{"tax_included", "記載金額（税込額）", 110000, "110000円", 0.51, AmountStatus::NeedsReview,
                  "「税込」のみ記載のため、税込総額を記載金額候補としました。 "
                  "「別途協議」の文言があり、金額が確定できません。"}},
        {"a primary without value becomes unknown", "月額 50000円\n別途協議",
         Expected{"monthly", "記載金額（月額のみ・要確認）", std::nullopt, "50000円", 0.3, AmountStatus::Unknown,
                  "月額が確認できましたが、契約期間が明示されていません。 " + std::string(RATIONALE) +
                      " 「別途協議」の文言があり、金額が確定できません。"}},
        {"no amount at all", "金額未確定。別途協議とする",
         Expected{"unknown", "記載金額なし／不明", std::nullopt, "", 0.3, AmountStatus::Unknown,
                  "「別途協議, 金額未確定」の文言があり、金額が確定できません。"}},
        {"no primary from the table", "合計 100000円" + SEP + "消費税 200000円 別途協議",
         Expected{"unknown", "記載金額なし／不明", std::nullopt, "", 0.3, AmountStatus::Unknown,
                  "「別途協議」の文言があり、金額が確定できません。"}},
    };
    for (const auto& c : cases) {
        const AmountExtraction r = extract_amounts(c.text, rules);
        ASSERT_TRUE(r.primary.has_value()) << c.name;
        expect_amount(*r.primary, *c.primary, c.name);
    }
}

}  // namespace
}  // namespace orvanta
