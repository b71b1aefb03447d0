#include <gtest/gtest.h>
#include <unicode/normalizer2.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "app/analysis/normalizer.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {
namespace {

using namespace normalizer_detail;

struct TextCase {
    std::string input;
    std::string expected;
};

constexpr std::int64_t INT64_MAX_VALUE = std::numeric_limits<std::int64_t>::max();

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(Normalizer, ParseKansuji) {
    const std::vector<std::pair<std::string, std::int64_t>> cases{
        {"一千万", 10'000'000},
        {"百万", 1'000'000},
        {"五億", 500'000'000},
        {"一億二千万", 120'000'000},
        {"十二万三千四百五十六", 123'456},
        {"千", 1'000},
        {"", 0},
        {"壱萬弐千参百", 12'300},  // 参 reads as 三, as 參 does
        {"壱萬弐千參百", 12'300},
        {"二〇二四", 4},  // a pending digit is replaced, not shifted
        {"二〇〇〇", 0},
        {"一万万", 20'000},  // a large unit with nothing pending counts as one
        {"一兆二千億", 1'200'000'000'000},
        {"九千九百九十九兆九千九百九十九億", 9'999'999'900'000'000},
        {"12万3千", 123'000},  // decimal digits accumulate
        {"１２万", 120'000},   // any decimal digit
        {"金三百円也", 300},   // other characters are ignored
    };
    for (const auto& [s, v] : cases) EXPECT_EQ(parse_kansuji(s), v) << s;
}

TEST(Normalizer, ParseKansujiSaturatesOnOverflow) {
    EXPECT_EQ(parse_kansuji("9223372036854775807"), INT64_MAX_VALUE);
    EXPECT_EQ(parse_kansuji("9223372036854775808"), INT64_MAX_VALUE);
    EXPECT_EQ(parse_kansuji("99999999999999999999999"), INT64_MAX_VALUE);
    EXPECT_EQ(parse_kansuji(repeat("九千九百九十九兆", 1000)), INT64_MAX_VALUE);
    EXPECT_EQ(parse_kansuji(repeat("十", 2'000'000) + "兆"), INT64_MAX_VALUE);
}

TEST(Normalizer, ToHalfwidth) {
    const std::vector<TextCase> cases{
        {"ＡＢＣ１２３！～（）　ｚ", "ABC123!~() z"}, {"ｶﾅ〜ー￥", "ｶﾅ〜ー￥"},  // only U+FF01-FF5E and U+3000 change
    };
    for (const auto& c : cases) EXPECT_EQ(to_halfwidth(c.input), c.expected) << c.input;
}

// normalize leaves the width step out: NFKC already maps every full-width form and U+3000, so the
// step must have nothing left to change in NFKC's output.
TEST(Normalizer, WidthStepHasNothingLeftAfterNfkc) {
    std::vector<char32_t> widths{U'\u3000'};
    for (char32_t cp = 0xFF01; cp <= 0xFF5E; ++cp) widths.push_back(cp);
    for (const char32_t cp : widths) {
        std::string s;
        append_utf8(s, cp);
        const std::string composed = nfkc(s);
        EXPECT_EQ(composed, to_halfwidth(s)) << static_cast<std::uint32_t>(cp);
        EXPECT_EQ(to_halfwidth(composed), composed) << static_cast<std::uint32_t>(cp);
    }
}

// The composition handles most characters itself and hands the rest to ICU with the character before:
// its output must be ICU's on any text.
TEST(Normalizer, NfkcIsIcusOnTheHardCases) {
    const std::vector<TextCase> cases{
        {"ＡＢＣ１２３！（）～", "ABC123!()~"},
        {"ｶﾞｲｼｬ ﾊﾟﾝ ｶﾅﾞ", "ガイシャ パン カナ\u3099"},
        {"か\u3099 は\u309A ヰ\u3099", "が ぱ ヸ"},  // combining sound marks after kana handled without ICU
        {"e\u0301 Ａ\u0301 Ａ\u030A", "é Á Å"},      // after ASCII and after a full-width letter
        {"\u3000\u0301 萬\u0308", " \u0301 萬\u0308"},
        {"\uF900\uF973\uFA10 \U0002F800", "豈拾塚 丽"},  // compatibility ideographs
        {"㈱①㍻㋿℡", "(株)1平成令和TEL"},
        {"㍻㍻㍻㍻abc", "平成平成平成平成abc"},  // longer than the text it replaces, from the start
        {"\uFDFA", "صلى الله عليه وسلم"},
        {"あ\u3099", "あ\u3099"},  // a text ending in a combining mark
        {"\u0301あ", "\u0301あ"},  // and starting with one
        {"\u1100\u1161\u11A8", "각"},
        {"\u00A0x\u00BD", " x1⁄2"},
        {"\U00020BB7野家", "\U00020BB7野家"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nfkc_by_icu_alone(c.input), c.expected) << c.input;
        EXPECT_EQ(nfkc(c.input), c.expected) << c.input;
    }
}

// Each character handled without ICU must have a boundary before it (nothing before it composes
// with it) and be mapped alone as ICU maps it.
TEST(Normalizer, CharactersComposedWithoutIcuAreIcus) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* icu_nfkc = icu::Normalizer2::getNFKCInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::size_t handled = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (!composes_without_icu(cp)) continue;
        ++handled;
        EXPECT_TRUE(icu_nfkc->hasBoundaryBefore(static_cast<UChar32>(cp))) << static_cast<std::uint32_t>(cp);
        std::string s;
        append_utf8(s, cp);
        const std::string expected = nfkc_by_icu_alone(s);
        EXPECT_EQ(nfkc(s), expected) << static_cast<std::uint32_t>(cp);
        EXPECT_TRUE(expected == s || expected.size() == 1) << static_cast<std::uint32_t>(cp);
    }
    EXPECT_GT(handled, 20'000u);  // the kana and the ideographs at least
}

std::string random_text(std::mt19937& rng, const std::vector<std::string>& alphabet, std::size_t max_length) {
    std::uniform_int_distribution<std::size_t> length(0, max_length);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s;
    for (std::size_t i = length(rng); i > 0; --i) s += alphabet[pick(rng)];
    return s;
}

// Mixed texts of the characters of the cases above, of kanji numerals, amounts and blanks: the
// composition matches ICU's, and normalize matches its steps run one after the other.
TEST(Normalizer, RandomTextsMatchIcuAndTheStepsInOrder) {
    const std::vector<std::string> alphabet{
        "a",      "1",      "0",      ",",          " ",  "\t", "\r", "\n", "\u00A0", "\u3000", "Ａ",
        "１",     "，",     "（",     "か",         "ハ", "ヰ", "ｶ",  "ﾊ",  "ﾞ",      "ﾟ",      "\u3099",
        "\u309A", "\u0301", "\u0308", "e",          "萬", "壱", "参", "十", "百",     "千",     "万",
        "億",     "一",     "二",     "〇",         "円", "圓", "金", "㈱", "①",      "㍻",     "\uF973",
        "\uFDFA", "\u1100", "\u1161", "\U00020BB7", "é",  "〜", "ー",
    };
    std::mt19937 rng(20261216);
    for (int i = 0; i < 4000; ++i) {
        const std::string s = random_text(rng, alphabet, 40);
        const std::string composed = nfkc_by_icu_alone(s);
        ASSERT_EQ(nfkc(s), composed) << s;
        const std::string stepwise =
            collapse_whitespace(normalize_amount_separators(convert_kansuji_amounts(replace_old_forms(composed))));
        ASSERT_EQ(normalize(s), stepwise) << s;
    }
    // Long texts: stretches for ICU cut at their largest size, and output that outgrows its input
    // again and again.
    for (const std::string unit : {"ｶ", "ｶﾞ\u0301", "㍻", "\uFDFA", "あ㍻"}) {
        const std::string s = repeat(unit, 200'000);
        EXPECT_EQ(nfkc(s), nfkc_by_icu_alone(s)) << unit;
    }
}

// Long runs of kana, ideographs and characters that become one byte (what the composition handles in
// blocks) broken by the
// characters at the edges of what it keeps: punctuation and marks of U+3000-303F, the voiced marks,
// the compatibility blocks above the kana, full-width and half-width forms, the old numeral forms and
// ideographs that share bytes with them, two- and four-byte characters; runs end anywhere, the end of
// the text included.
TEST(Normalizer, LongRunsBrokenByEdgeCharactersMatchIcu) {
    const std::vector<char32_t> edges{
        0x3000, 0x3001, 0x3029, 0x302A,  0x302F,  0x3030,  0x3035, 0x3036, 0x3037, 0x3038, 0x303A, 0x303B, 0x303F,
        0x3041, 0x3096, 0x3099, 0x309A,  0x309B,  0x309C,  0x309D, 0x309F, 0x30A0, 0x30FE, 0x30FF, 0x3131, 0x3200,
        0x3231, 0x32FF, 0x33FF, 0x3400,  0x4E00,  0x9FFF,  0xA000, 0xF900, 0xF973, 0xFF01, 0xFF10, 0xFF0C, 0xFF5E,
        0xFF5F, 0xFF61, 0xFF76, 0xFF9E,  0xFFE0,  0xFFE5,  0xFFE8, 0xFFEE, 0xFFFD, 0x00A0, 0x00E9, 0x0301, 0x0020,
        0x000A, 0x0031, 0x002C, 0x20BB7, 0x1F600, 0x2F800, 0x58F1, 0x5F10, 0x8CB3, 0x53C3, 0x8086, 0x4F0D, 0x9678,
        0x67D2, 0x634C, 0x7396, 0x62FE,  0x4F70,  0x4EDF,  0x9621, 0x842C, 0x5713, 0x53C2, 0x5186,
    };
    std::mt19937 rng(20261220);
    std::uniform_int_distribution<std::size_t> run_length(0, 48);
    std::uniform_int_distribution<std::size_t> runs(1, 6);
    std::uniform_int_distribution<char32_t> kana(0x3041, 0x3096);
    std::uniform_int_distribution<char32_t> ideograph(0x4E00, 0x9FFF);
    std::uniform_int_distribution<std::size_t> edge(0, edges.size() - 1);
    // Characters that become one byte: a text that starts with some has its output far behind.
    const std::vector<char32_t> one_byte{U'Ａ', U'ｚ', U'１', U'，', U'（', U'！', U'～', 0x3000};
    std::uniform_int_distribution<std::size_t> one_byte_pick(0, one_byte.size() - 1);
    std::uniform_int_distribution<std::size_t> lead_in(0, 30);
    std::uniform_int_distribution<int> kind(0, 4);
    for (int i = 0; i < 3000; ++i) {
        std::string s;
        for (std::size_t k = lead_in(rng); k > 0; --k) append_utf8(s, one_byte[one_byte_pick(rng)]);
        for (std::size_t r = runs(rng); r > 0; --r) {
            for (std::size_t k = run_length(rng); k > 0; --k) {
                const int pick = kind(rng);
                append_utf8(s, pick == 0   ? kana(rng)
                               : pick == 1 ? U'あ'
                               : pick == 2 ? one_byte[one_byte_pick(rng)]
                                           : ideograph(rng));
            }
            if (kind(rng) != 0) append_utf8(s, edges[edge(rng)]);
        }
        const std::string composed = nfkc_by_icu_alone(s);
        ASSERT_EQ(nfkc(s), composed) << s;
        ASSERT_EQ(normalize(s), collapse_whitespace(
                                    normalize_amount_separators(convert_kansuji_amounts(replace_old_forms(composed)))))
            << s;
    }
}

TEST(Normalizer, ReplaceOldForms) {
    const std::vector<TextCase> cases{
        {"壱弐貳參肆伍陸柒捌玖拾佰仟阡萬圓", "一二二三四五六七八九十百千千万円"},
        {"陸上競技、拾得物", "六上競技、十得物"},
        {"参照、参加", "参照、参加"},  // 参 is read as 三 only inside a numeral
    };
    for (const auto& c : cases) EXPECT_EQ(replace_old_forms(c.input), c.expected) << c.input;
}

TEST(Normalizer, ConvertKansujiAmounts) {
    const std::vector<TextCase> cases{
        {"金一百万円", "1,000,000円"},
        {"金　\n 壱百萬圓也", "1,000,000円也"},  // blanks and line breaks after 金, old forms
        {"約百万円", "約1,000,000円"},
        {"百円", "100円"},
        {"十二万三千四百五十六円", "123,456円"},
        {"一万万円", "20,000円"},
        {"二〇二四円", "4円"},
        {"〇円と零円と金〇円", "〇円と零円と金〇円"},
        {"二〇〇〇円", "二〇〇〇円"},
        {"一千万 円", "一千万 円"},  // no blank allowed before 円
        {"万円", "万円"},            // a numeral never begins with a large unit
        {"金額一千円", "金額1,000円"},
        {"金 金百円", "金 100円"},
        {"一二円", "2円"},
        {"金参百万円也", "3,000,000円也"},
        {"参照。金参拾萬円", "参照。300,000円"},  // 参 outside a numeral stays
        {"百万", "百万"},
        {repeat("九千九百九十九兆", 1000) + "円", repeat("九千九百九十九兆", 1000) + "円"},  // overflow: unchanged
    };
    for (const auto& c : cases) EXPECT_EQ(convert_kansuji_amounts(c.input), c.expected) << c.input;
}

// The kanji-amount step as a plain scan from left to right, to hold its search from each 円 to.
std::string convert_kansuji_amounts_scan(std::string_view s) {
    constexpr std::u32string_view starts = U"〇零一二三四五六七八九十百千壱弐貳參参肆伍陸柒捌玖拾佰仟阡";
    constexpr std::u32string_view large_units = U"万億兆萬";
    auto char_at = [&](std::size_t& p) { return p < s.size() ? next_cp(s, p) : char32_t{0}; };
    auto numeral_char = [&](char32_t c) {
        return c && (starts.find(c) != starts.npos || large_units.find(c) != large_units.npos);
    };
    std::string out;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        const char32_t cp = next_cp(s, pos);
        std::size_t from = start;
        if (cp == U'金') {
            from = pos;
            for (std::size_t q = from; q < s.size() && is_unicode_space(char_at(q));) from = q;
        }
        std::size_t end = from;
        if (std::size_t q = from; starts.find(char_at(q)) == starts.npos) {
            out.append(s.substr(start, pos - start));
            continue;
        }
        for (std::size_t q = end; numeral_char(char_at(q));) end = q;
        std::size_t after = end;
        const char32_t yen = char_at(after);
        if (yen != U'円' && yen != U'圓') {
            if (cp == U'金') end = pos;
            out.append(s.substr(start, end - start));
            pos = end;
            continue;
        }
        const std::int64_t value = parse_kansuji(s.substr(from, end - from));
        out += value > 0 && value < INT64_MAX_VALUE ? format_yen(value) + "円"
                                                    : std::string(s.substr(start, after - start));
        pos = after;
    }
    return out;
}

TEST(Normalizer, KansujiAmountsAreTheLeftmostMatches) {
    const std::vector<std::string> alphabet{"一", "二", "〇", "十", "百", "千", "万",     "億", "萬", "壱", "参",
                                            "拾", "金", "円", "圓", " ",  "\n", "\u3000", "a",  "額", "也", "1"};
    std::mt19937 rng(20261218);
    for (int i = 0; i < 4000; ++i) {
        const std::string s = random_text(rng, alphabet, 16);
        ASSERT_EQ(convert_kansuji_amounts(s), convert_kansuji_amounts_scan(s)) << s;
    }
}

TEST(Normalizer, NormalizeAmountSeparators) {
    const std::vector<TextCase> cases{
        {"1,234,567円", "1234567円"},
        {"1,0000", "10000"},
        {"1,234,56", "1234,56"},
        {"1, 000", "1, 000"},  // two separators in a row stop the joining
        {"1\r\n000", "1\r\n000"},
        {"1 000", "1000"},
        {"1\n000", "1000"},
        {"1\t000", "1000"},
        {"1　000", "1000"},
        {"12345,678", "12345678"},       // the match may begin inside a longer run
        {"1,234567,890", "1234567890"},  // and may be followed by more digits
        {"第1条 100,000円", "第1条 100000円"},
        {"1,23円", "1,23円"},
        {"1 2 3", "1 2 3"},
        {",000", ",000"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_amount_separators(c.input), c.expected) << c.input;
}

TEST(Normalizer, CollapseWhitespace) {
    const std::vector<TextCase> cases{
        {"a\r\nb\rc", "a\nb\nc"},
        {"a \t\u00A0 b", "a b"},
        {"a\n\n\n\nb", "a\n\nb"},
        {"a\r\n\r\n\r\nb", "a\n\nb"},
        {"a\n \n \nb", "a\n\n\nb"},  // lines emptied only after the line-feed runs were shortened
        {"  a  b  \n\t c \u3000", "a b\nc"},
        {"\n\n x \n\n", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(collapse_whitespace(c.input), c.expected) << c.input;
}

// The whitespace step as a plain sequence of passes, to hold its one-pass form to.
std::string collapse_whitespace_passes(std::string s) {
    std::string lf;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r') {
            lf += s[i];
            continue;
        }
        lf += '\n';
        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    }
    std::string blanks;
    for (std::size_t i = 0; i < lf.size();) {
        std::size_t j = i;
        while (j < lf.size() && (lf[j] == ' ' || lf[j] == '\t' || lf.compare(j, 2, "\u00A0") == 0))
            j += lf[j] == ' ' || lf[j] == '\t' ? 1 : 2;
        if (j > i) {
            blanks += ' ';
            i = j;
        } else {
            blanks += lf[i++];
        }
    }
    std::string feeds;
    for (const char c : blanks) {
        if (c != '\n' || !feeds.ends_with("\n\n")) feeds += c;
    }
    std::string lines;
    std::size_t from = 0;
    while (true) {
        const std::size_t nl = feeds.find('\n', from);
        lines += strip(std::string_view(feeds).substr(from, nl == std::string::npos ? std::string::npos : nl - from));
        if (nl == std::string::npos) break;
        lines += '\n';
        from = nl + 1;
    }
    return std::string(strip(lines));
}

TEST(Normalizer, CollapseWhitespaceIsItsPassesInOrder) {
    const std::vector<std::string> alphabet{"a",      "あ", " ",      "\t",     "\r",  "\n",
                                            "\u00A0", "\v", "\u2028", "\u3000", "\xE3"};
    std::mt19937 rng(20261217);
    for (int i = 0; i < 4000; ++i) {
        const std::string s = random_text(rng, alphabet, 30);
        ASSERT_EQ(collapse_whitespace(s), collapse_whitespace_passes(s)) << s;
    }
}

TEST(Normalizer, Normalize) {
    const std::vector<TextCase> cases{
        {"", ""},
        {" \n\t\u3000\r\n\u00A0", ""},
        {"金壱百萬圓也", "1000000円也"},
        {"１，２３４，５６７円", "1234567円"},
        {"1,0000", "10000"},
        {"契約金額：金壱百萬円（税込）", "契約金額:1000000円(税込)"},
        {"代金　１２３　４５６円", "代金 123456円"},
        {"合計 1\n000円", "合計 1000円"},
        {"1,234,56", "1234,56"},
        {"百円と〇円", "100円と〇円"},
        {"金　一千万 円", "金 一千万 円"},
        {"陸上", "六上"},
        {"① ㈱ ㍻ ㋿ ｶﾀｶﾅ", "1 (株) 平成 令和 カタカナ"},
        {"〜ー", "〜ー"},
        {"a\n \n \nb", "a\n\n\nb"},
        {"  第1条  目的 \r\n\r\n\r\n\r\n  第2条", "第1条 目的\n\n第2条"},
        {"abc\xFF", "abc\uFFFD"},  // ill-formed input is repaired, never a crash
    };
    for (const auto& c : cases) EXPECT_EQ(normalize(c.input), c.expected) << c.input;
}

// A text handed over normalises as the same text lent; one known to be UTF-8 is not checked
// again, one not known is still repaired.
TEST(Normalizer, TakenTextNormalisesTheSame) {
    const std::vector<std::string> inputs{
        "",
        " \n\t\u3000\r\n",
        "金壱百萬圓也",
        "１，２３４，５６７円",
        "① ㈱ ㍻ ㋿ ｶﾀｶﾅ",
        "  第1条  目的 \r\n\r\n\r\n\r\n  第2条",
        "a" + repeat("か\u3099", 400'000),
    };
    for (const auto& input : inputs) {
        const std::string lent = normalize(input);
        EXPECT_EQ(normalize_taken(input, Utf8::known_valid), lent) << input.substr(0, 40);
        EXPECT_EQ(normalize_taken(input), lent) << input.substr(0, 40);
    }
    EXPECT_EQ(normalize_taken("abc\xFF"), "abc\uFFFD");
}

TEST(Normalizer, HugeInputsStayLinearAndSafe) {
    // Long numerals must neither overflow nor be rewritten into invented amounts.
    const std::string numeral = repeat("十", 2'000'000) + "兆円";
    EXPECT_EQ(normalize(numeral), numeral);

    // NFKC runs in pieces of 1 MiB: the nominal cut falls right before a combining sound mark,
    // which must stay with the kana before it.
    EXPECT_EQ(normalize("a" + repeat("か\u3099", 400'000)), "a" + repeat("が", 400'000));

    // Many amounts and separators in a 1 MB text.
    const std::string clause = "金壱百萬円、１，２３４，５６７円。\n";
    const std::string expected_clause = "1000000円、1234567円。\n";
    const std::size_t n = 1'000'000 / clause.size();
    std::string expected = repeat(expected_clause, n);
    expected.pop_back();
    EXPECT_EQ(normalize(repeat(clause, n)), expected);
}

}  // namespace
}  // namespace orvanta
