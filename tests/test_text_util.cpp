#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/base/file_util.hpp"
#include "app/base/regex.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {
namespace {

TEST(TextUtil, CodePointHelpers) {
    const std::string s = "請負a契約書";
    EXPECT_EQ(cp_length(s), 6u);
    EXPECT_EQ(cp_prefix(s, 3), "請負a");
    EXPECT_EQ(cp_substr(s, 2, 2), "a契");
    EXPECT_EQ(cp_prefix(s, 100), s);
    const std::size_t a = s.find('a');
    EXPECT_EQ(cp_window(s, a, a + 1, 1, 2), "負a契約");
    EXPECT_EQ(cp_window(s, a, a + 1, 10, 10), s);
    EXPECT_EQ(byte_to_cp(s, a), 2u);
}

// The window's ends are found by counting lead bytes in blocks: they must be where a walk one byte
// at a time stops, in texts of one- to four-byte characters, stray continuation bytes included.
TEST(TextUtil, WindowEndsWhereAWalkStops) {
    const auto walk_back = [](std::string_view s, std::size_t at, std::size_t count) {
        for (std::size_t k = 0; k < count && at > 0;) {
            --at;
            if ((static_cast<unsigned char>(s[at]) & 0xC0) != 0x80) ++k;
        }
        return at;
    };
    // A step takes one byte and the continuation bytes after it.
    const auto walk_forward = [](std::string_view s, std::size_t at, std::size_t count) {
        for (std::size_t k = 0; k < count && at < s.size(); ++k) {
            ++at;
            while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
        }
        return at;
    };
    static const std::array<std::string, 6> pieces{"a", "é", "契", "😀", "\x80", "\n"};
    std::mt19937 gen(5);
    for (int round = 0; round < 300; ++round) {
        std::string s;
        const std::size_t length = gen() % 120;
        for (std::size_t i = 0; i < length; ++i) s += pieces[gen() % pieces.size()];
        for (std::size_t at = 0; at <= s.size(); ++at) {
            for (const std::size_t count : {0U, 1U, 3U, 9U, 40U, 80U}) {
                const std::string_view w = cp_window(s, at, at, count, count);
                const auto from = static_cast<std::size_t>(w.data() - s.data());
                ASSERT_EQ(from, walk_back(s, at, count)) << "round " << round << " at " << at << " count " << count;
                ASSERT_EQ(from + w.size(), walk_forward(s, at, count))
                    << "round " << round << " at " << at << " count " << count;
            }
        }
    }
}

TEST(TextUtil, NumberFormats) {
    const std::vector<std::pair<std::int64_t, std::string>> yen{
        {0, "0"},          {999, "999"},
        {1000, "1,000"},   {1234567, "1,234,567"},
        {-1234, "-1,234"}, {INT64_MIN, "-9,223,372,036,854,775,808"}};
    for (const auto& [v, text] : yen) EXPECT_EQ(format_yen(v), text);
    EXPECT_DOUBLE_EQ(round3(0.6666666), 0.667);
    EXPECT_DOUBLE_EQ(round3(0.0005), 0.001);  // 0.0005 is stored just above the half
    EXPECT_DOUBLE_EQ(round3(0.125), 0.125);
    EXPECT_EQ(round_half_even(0.5), 0);
    EXPECT_EQ(round_half_even(1.5), 2);
    EXPECT_EQ(round_half_even(45.6), 46);
    EXPECT_EQ(format_double(12345.5), "12345.5");
    EXPECT_EQ(format_fixed(0.55, 3), "0.550");
}

TEST(TextUtil, StripAndTemplates) {
    EXPECT_EQ(strip("\u3000 a b\t\n"), "a b");
    EXPECT_EQ(strip("   "), "");
    EXPECT_EQ(fill_template("「{label}」（{term}）{other}", {{"label", "別紙"}, {"term", "別紙のとおり"}}),
              "「別紙」（別紙のとおり）{other}");
    EXPECT_TRUE(is_valid_utf8("領収書"));
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
}

// Lower-casing touches ASCII letters only: a file extension or rule key, never the Japanese text
// or full-width letters beside it.
TEST(TextUtil, AsciiLowerAndContainsAny) {
    EXPECT_EQ(ascii_lower("REPORT.PDF"), "report.pdf");
    EXPECT_EQ(ascii_lower("ＰＤＦ請負Ab"), "ＰＤＦ請負ab");
    EXPECT_EQ(lower_extension("dir.X/Notes.XLSM"), ".xlsm");
    EXPECT_EQ(lower_extension("name."), ".");
    EXPECT_EQ(lower_extension("README"), "");
    const std::array<std::string_view, 3> terms{"", "領収書", "受領証"};
    EXPECT_TRUE(contains_any("本書は受領証です", terms));
    EXPECT_FALSE(contains_any("本書は請求書です", terms));  // the empty term matches nothing
    EXPECT_FALSE(contains_any("", terms));
}

bool icu_valid(const std::string& s) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto n = static_cast<std::int32_t>(s.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 cp;
        U8_NEXT(p, i, n, cp);
        if (cp < 0) return false;
    }
    return true;
}

// Every sequence of up to three bytes, and four-byte ones around each boundary, judged as ICU's
// strict decoder judges them (overlong forms, surrogates and values past U+10FFFF are ill-formed).
TEST(TextUtil, ValidUtf8AgreesWithIcuOnShortSequences) {
    std::string s;
    for (int a = 0; a < 256; ++a) {
        s.assign(1, static_cast<char>(a));
        ASSERT_EQ(is_valid_utf8(s), icu_valid(s)) << a;
        for (int b = 0; b < 256; ++b) {
            s.assign({static_cast<char>(a), static_cast<char>(b)});
            ASSERT_EQ(is_valid_utf8(s), icu_valid(s)) << a << ' ' << b;
            if (a < 0xC0) continue;
            for (int c = 0; c < 256; ++c) {
                s.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
                ASSERT_EQ(is_valid_utf8(s), icu_valid(s)) << a << ' ' << b << ' ' << c;
                if (a < 0xF0) continue;
                for (int d : {0x41, 0x80, 0xBF, 0xC0}) {
                    s.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)});
                    ASSERT_EQ(is_valid_utf8(s), icu_valid(s)) << a << ' ' << b << ' ' << c << ' ' << d;
                }
            }
        }
    }
    EXPECT_TRUE(is_valid_utf8("a領収書b"));
    EXPECT_FALSE(is_valid_utf8("領収\xE6\xB8"));  // cut inside the last character
}

// Long texts are checked sixteen bytes at a time where they hold only ASCII and common three-byte
// characters, then 32 where the processor allows: well-formed and ill-formed pieces at every place in
// and across those blocks.
TEST(TextUtil, ValidUtf8AgreesWithIcuOnLongTexts) {
    const std::vector<std::string> pieces{
        "a",
        "\n",
        "領",
        "収",
        "\xEF\xBC\x91",
        "\xE3\x80\x80",
        "é",
        "\xE0\xA0\x80",
        "\xED\x9F\xBF",
        "\xF0\x9F\x98\x80",
        "\xED\xA0\x80",
        "\xE0\x9F\xBF",
        "\xC0\xAF",
        "\x80",
        "\xBF",
        "\xE6\xB8",
        "\xE6",
        "\xF4\x90\x80\x80",
        "\xFF",
    };
    std::mt19937 rng(20261219);
    std::uniform_int_distribution<std::size_t> length(0, 120);
    std::uniform_int_distribution<std::size_t> common(0, 3);  // mostly the pieces of a Japanese text
    std::uniform_int_distribution<std::size_t> any(0, pieces.size() - 1);
    std::bernoulli_distribution rare(0.05);
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        for (std::size_t k = length(rng); k > 0; --k) s += pieces[rare(rng) ? any(rng) : common(rng)];
        ASSERT_EQ(is_valid_utf8(s), icu_valid(s)) << s;
    }
}

TEST(TextUtil, EscapeControlsShowsEveryControlVisibly) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"契約書.txt", "契約書.txt"},
        {"a\nb\r\n", "a␊b␍␊"},
        {"\x1b[31m赤\x1b[0m", "␛[31m赤␛[0m"},
        {std::string("\0\x01\x1f\x7f", 4), "␀␁␟␡"},
        {"列1\t列2", "列1\t列2"},                                    // a tab forges nothing
        {"\xC2\x85\xC2\x9B[2J\xC2\xA0", "\uFFFD\uFFFD[2J\xC2\xA0"},  // C1 controls, then NBSP
        {"\xC0\x8A\xE6\xB8", "\uFFFD\uFFFD\uFFFD\uFFFD"},            // an overlong line feed, a cut character
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(escape_controls(text), shown) << text;
    // Whatever the bytes, what comes out is well-formed UTF-8 without a control but tab.
    auto has_control = [](std::string_view s) {
        for (std::size_t i = 0; i < s.size();) {
            const char32_t cp = next_cp(s, i);
            if ((cp < 0x20 && cp != '\t') || (cp >= 0x7F && cp < 0xA0)) return true;
        }
        return false;
    };
    std::string s;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            s.assign({static_cast<char>(a), static_cast<char>(b)});
            const std::string shown = escape_controls(s);
            ASSERT_TRUE(is_valid_utf8(shown) && !has_control(shown)) << a << ' ' << b;
        }
    }
}

TEST(Regex, UnicodeClassesGroupsAndEmptyMatches) {
    const Regex digits("\\d+");
    const auto all = digits.find_all("１２円と34円");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].str(), "１２");
    const Regex era("(?<era>令和|平成)(?<year>\\d{1,2}|元)年");
    const auto m = era.search("締結日 令和元年5月");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->named("era"), "令和");
    EXPECT_EQ(m->named("year"), "元");
    const Regex empty("x*");
    EXPECT_EQ(empty.find_all("あいう").size(), 4u);  // steps by code point, not byte
    EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
    EXPECT_EQ(Regex("a.b").replace_all("a1b a2b", [](const RegexMatch&) { return std::string("X"); }), "X X");
}

TEST(TextUtil, NumberTextToInt) {
    const struct {
        std::string_view text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"5000000", 5000000},
        {"5,000,000", 5000000},
        {"５，０００，０００", 5000000},
        {"1,2,3", 123},
        {"", std::nullopt},
        {",，", std::nullopt},
        {"500万", std::nullopt},
        {"-5", std::nullopt},
        {" 5", std::nullopt},
        {"99999999999999999999", std::nullopt},  // beyond 64 bits
    };
    for (const auto& c : cases) EXPECT_EQ(number_text_to_int(c.text), c.value) << c.text;
}

// Ratcliff/Obershelp on code points: values worked out by hand from the definition.
TEST(TextUtil, GestaltRatio) {
    struct Case {
        const char* a;
        const char* b;
        double ratio;
    };
    const std::vector<Case> cases{
        {"", "", 1.0},
        {"abc", "", 0.0},
        {"abcd", "abcd", 1.0},
        {"abcd", "bcde", 0.75},  // "bcd": 2*3/8
        // Longest run "年度保守業務委託" (8), then "202" on its left: 2*11/24.
        {"2024年度保守業務委託", "2025年度保守業務委託", 22.0 / 24.0},
        // Tie between "ab" and "cd": the first in `a` ("ab") is taken, which leaves "cd" unmatched
        // on the wrong side; the ratio is 2*2/8, not 2*3/8 as a later choice would allow.
        {"abcd", "cdab", 0.5},
        // Blocks found on both sides of the longest run.
        {"xaby", "xcby", 0.75},
        {"山田商事", "山田商事東京支店", 8.0 / 12.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(gestalt_ratio(c.a, c.b), c.ratio) << c.a << " / " << c.b;
    EXPECT_EQ(unicode_lower("ABC Ä ＡＢ"), "abc ä ａｂ");
    EXPECT_EQ(remove_white_space(" a\tb\u3000c\n"), "abc");
}

}  // namespace
}  // namespace orvanta
