#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/base/regex.hpp"

namespace orvanta {
namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

std::vector<std::string> all_texts(const Regex& re, std::string_view subject) {
    std::vector<std::string> out;
    for (const auto& m : re.find_all(subject)) out.emplace_back(m.str());
    return out;
}

Spans all_spans(const Regex& re, std::string_view subject) {
    Spans out;
    for (const auto& m : re.find_all(subject)) out.emplace_back(m.begin(), m.end());
    return out;
}

TEST(Regex, PatternThatDoesNotCompileGivesPcre2sMessage) {
    struct Case {
        std::string pattern;
        std::string message;
    };
    const std::vector<Case> cases{
        {"(金額", "regular expression error at 7: missing closing parenthesis: (金額"},
        {"[0-9", "regular expression error at 4: missing terminating ] for character class: [0-9"},
        {"a{3,1}", "regular expression error at 5: numbers out of order in {} quantifier: a{3,1}"},
        {"(?<n>a)(?<n>b)",
         "regular expression error at 12: two named subpatterns have the same name (PCRE2_DUPNAMES "
         "not set): (?<n>a)(?<n>b)"},
        {"\\", "regular expression error at 1: \\ at end of pattern: \\"},
        // Invalid UTF-8 in the pattern itself.
        {"\xC0\xAF", "regular expression error at 0: UTF-8 error: overlong 2-byte sequence: \xC0\xAF"},
    };
    for (const auto& c : cases) {
        try {
            const Regex re(c.pattern);
            ADD_FAILURE() << c.pattern << ": compiled";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(Regex, ClassesAndBoundariesFollowUnicode) {
    struct Case {
        const char* pattern;
        std::string subject;
        std::vector<std::string> matches;
    };
    const std::vector<Case> cases{
        {R"(\d+)", "金額１２，３４５円 12", {"１２", "３４５", "12"}},
        {"[0-9]+", "金額１２，３４５円 12", {"12"}},
        {R"(\w+)", "契約書第3条（甲）", {"契約書第3条", "甲"}},
        {R"(\s)", "甲\u3000乙 丙\t", {"\u3000", " ", "\t"}},
        // A kanji is a word character, so there is no boundary between 日 and 2.
        {R"(\b2024)", "発行日2024", {}},
        {R"(\b2024)", "発行日 2024", {"2024"}},
        {".", "契約", {"契", "約"}},
    };
    for (const auto& c : cases) EXPECT_EQ(all_texts(Regex(c.pattern), c.subject), c.matches) << c.pattern;
    EXPECT_TRUE(Regex("ａｂｃ", true).full_match("ＡＢＣ"));
    EXPECT_FALSE(Regex("ａｂｃ").full_match("ＡＢＣ"));
}

TEST(Regex, NamedAndAbsentGroups) {
    const Regex re(R"((?<era>令和|平成)(?<year>\d{1,2}|元)年(?:(?<month>\d{1,2})月)?)");
    const auto m = re.search("日付：令和元年");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->str(), "令和元年");
    EXPECT_EQ(m->named("era"), "令和");
    EXPECT_EQ(m->named("year"), "元");
    // A group left unmatched and a name the pattern lacks both read as empty.
    EXPECT_FALSE(m->matched(re.group_number("month")));
    EXPECT_EQ(m->begin(re.group_number("month")), std::string_view::npos);
    EXPECT_EQ(m->named("month"), "");
    EXPECT_LT(re.group_number("day"), 0);
    EXPECT_EQ(m->named("day"), "");
    EXPECT_FALSE(m->matched(99));
}

TEST(Regex, FullMatchCoversTheWholeSubject) {
    struct Case {
        const char* pattern;
        const char* subject;
        bool full;
    };
    const Case cases[] = {
        {"ab", "ab", true},
        {"ab", "abc", false},
        {"b", "ab", false},
        {"", "", true},
        // The first alternative, or a lazy quantifier, stops short of the end; a full match must not.
        {"a|ab", "ab", true},
        {R"(\d+?)", "123", true},
        {"契約|契約書", "契約書", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Regex(c.pattern).full_match(c.subject), c.full) << c.pattern << " " << c.subject;
}

TEST(Regex, EmptyMatchesAdvanceByOneCodePoint) {
    // Every match starts on a code point; no match splits a character.
    EXPECT_EQ(all_spans(Regex(""), "あい"), (Spans{{0, 0}, {3, 3}, {6, 6}}));
    EXPECT_EQ(all_spans(Regex("x*"), "あxい"), (Spans{{0, 0}, {3, 4}, {4, 4}, {7, 7}}));
    EXPECT_EQ(all_spans(Regex("x*"), ""), (Spans{{0, 0}}));
    EXPECT_EQ(Regex("").replace_all("あい", [](const RegexMatch&) { return "|"; }), "|あ|い|");
    EXPECT_EQ(Regex(R"(\d+)").replace_all("第１条と第2条",
                                          [](const RegexMatch& m) { return "[" + std::string(m.str()) + "]"; }),
              "第[１]条と第[2]条");
}

TEST(Regex, SearchFromAnOffset) {
    const Regex re("円");
    const std::string s = "1円2円";
    EXPECT_EQ(re.search(s, 0)->begin(), 1u);
    EXPECT_EQ(re.search(s, 4)->begin(), 5u);
    EXPECT_FALSE(re.search(s, s.size()));
    EXPECT_FALSE(re.search(s, s.size() + 1));
}

TEST(Regex, InvalidUtf8SubjectThrowsInsteadOfMatching) {
    const Regex re(R"(\d+)");
    // The bad bytes come after a match: the whole subject is refused, not the tail.
    const std::string overlong = std::string("12 ") + "\xC0\xAF";
    const std::string lone_continuation = "12 \x80";
    for (const std::string& s : {overlong, lone_continuation}) {
        EXPECT_THROW(re.search(s), std::runtime_error);
        EXPECT_THROW(re.find_all(s), std::runtime_error);
        EXPECT_THROW(re.replace_all(s, [](const RegexMatch&) { return ""; }), std::runtime_error);
    }
    try {
        re.find_all(overlong);
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "regular expression match failed: UTF-8 error: overlong 2-byte sequence");
    }
    // A start inside a character is refused too.
    EXPECT_THROW(re.search("１２", 1), std::runtime_error);
}

TEST(Regex, RunawayBacktrackingStopsWithAnError) {
    const Regex re(R"((a+)+$)");
    const std::string subject = std::string(40, 'a') + "!";
    try {
        re.search(subject);
        ADD_FAILURE() << "matched";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "regular expression match failed: match limit exceeded");
    }
}

// The interpreter counts towards the match limit otherwise than the JIT code: on this subject it
// gives up where the JIT code finds that nothing matches. A short search runs interpreted until the
// pattern has JIT code, so one that gives up (or several threads that do at once) must be answered
// by the JIT code instead of throwing.
TEST(Regex, InterpretedSearchThatGivesUpRunsTheJitCode) {
    const std::string subject = std::string(31, 'a') + "c";
    const Regex alone(R"((?:a|aa)+\d)");
    EXPECT_NO_THROW(EXPECT_FALSE(alone.search(subject)));
    EXPECT_NO_THROW(EXPECT_TRUE(alone.find_all(subject).empty()));
    const Regex shared(R"((?:a|aa)+\d)");
    std::vector<std::thread> threads;
    std::vector<int> outcomes(4, -1);
    for (std::size_t t = 0; t < outcomes.size(); ++t) {
        threads.emplace_back([&, t] {
            try {
                outcomes[t] = shared.search(subject).has_value() ? 1 : 0;
            } catch (const std::runtime_error&) {
                outcomes[t] = 2;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(outcomes, std::vector<int>(4, 0));
}

// Short searches run interpreted until the pattern meets a long subject, and with the JIT code after:
// both give the same matches and groups.
TEST(Regex, ShortSubjectGivesTheSameBeforeAndAfterTheJitCode) {
    struct Case {
        const char* pattern;
        const char* subject;
    };
    const Case cases[] = {
        {R"((?<era>令和|平成)\s*(?<year>\d+|元)年)", "締結日 令和 元年5月、平成31年"},
        {R"((?<![\d和成])(?<n>\d+|[一二三]+)\s*年(?!\s*前))", "2年前 3年 和4年 二年"},
        {R"(\b(?:Co\.?\s*,?\s*Ltd\.?|Inc\.?)\b)", "ACME Co., Ltd. と Foo Inc"},
        {R"([\p{L}\p{N}_ー]{1,30}[ \t]*+株式会社)", "発注者 サンプル商事 株式会社（以下）"},
        {R"(\A-{2,}\s*ページ\s*\d+\s*-{2,}\z)", "-- ページ 3 --"},
        {"x*", "あxい"},
        {"(a)|(b)", "ba"},
    };
    const auto groups_of = [](const Regex& re, std::string_view subject) {
        std::vector<Spans> out;
        for (const auto& m : re.find_all(subject)) out.emplace_back(m.groups.begin(), m.groups.end());
        return out;
    };
    const std::string long_subject(1000, 'z');
    for (const auto& c : cases) {
        const Regex re(c.pattern);
        const auto interpreted = groups_of(re, c.subject);
        EXPECT_FALSE(interpreted.empty()) << c.pattern;
        re.search(long_subject);
        EXPECT_EQ(groups_of(re, c.subject), interpreted) << c.pattern;
    }
}

// A subject without a text every match needs cannot match; a pattern read wrongly would skip a
// search that matches. Each case: the subject it may match (and does), and one it cannot.
TEST(Regex, MayMatchOnlyWithTheTextsEveryMatchHolds) {
    struct Case {
        const char* pattern;
        const char* matching;
        const char* without;  // nullptr: the pattern requires nothing that can be read
    };
    const Case cases[] = {
        {"契約書", "本契約書", "契約"},
        {"契約?書", "契書", "約書"},
        {"(?:書面|紙)の交付", "紙の交付", "書の交付"},
        {"(?m)(?:^|。)[^。]{0,5}書面(?:の交付)?に代えて", "。書面に代えて", "書面の交付"},
        {"(?:電子|紙)?契約", "契約", "電子"},
        {"a{2}b", "aab", "aa"},
        {R"(\x{66f8}面)", "書面", "書"},
        {R"(\d年[年月]日)", "1年月日", "1年月"},
        {R"(\d{1,4}\s*年\s*\d{1,2}\s*月)", "2024年 4月", "2024年"},
        {R"((?<=[_-])\d{4,6}(?!\d))", "EST_0042", nullptr},
        {R"(\x41\x{42}C)", "ABC", "AB"},
        {R"(\p{Han}\pL契約)", "本書契約", "本書"},
        {R"((?<y>\d)\k<y>\g{y}\g1\g-1年)", "11111年", "11111"},
        {R"(\cM改行)", "\r改行", "改"},
        {"成立(?=する)", "成立する", "成"},
        {"a|契約", "a", nullptr},
        {"(?i)abc", "ABC", nullptr},
        {"(?x) a b c", "abc", nullptr},
        {R"(\Qa|b\E)", "a|b", nullptr},
        {"(*ACCEPT)x", "", nullptr},
    };
    for (const auto& c : cases) {
        const Regex re(c.pattern);
        EXPECT_TRUE(re.search(c.matching)) << c.pattern;
        EXPECT_TRUE(re.may_match(c.matching)) << c.pattern;
        if (c.without) {
            EXPECT_FALSE(re.may_match(c.without)) << c.pattern;
        } else {
            EXPECT_TRUE(re.may_match("")) << c.pattern;
        }
    }
}

TEST(Regex, EscapedLiteralMatchesOnlyItself) {
    const std::string literal = R"(a.b*c+d?e(f)[g]{2}h|i^j$k\l/m-n 金額（円）)";
    const Regex re(regex_escape(literal));
    EXPECT_TRUE(re.full_match(literal));
    EXPECT_FALSE(re.full_match("aXb*c+d?e(f)[g]{2}h|i^j$k\\l/m-n 金額（円）"));
    EXPECT_EQ(regex_escape("金額"), "金額");
}

}  // namespace
}  // namespace orvanta
