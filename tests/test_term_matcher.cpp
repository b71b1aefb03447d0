// The multi-term matcher must answer every query exactly as text.find would, whatever the terms:
// each case compares it against plain searches at every start offset.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/base/term_matcher.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {
namespace {

struct MatcherCase {
    const char* name;
    std::vector<std::string> terms;
    std::string text;
};

// Every (id, start) of every term, in the order for_each_match promises: by end, longer first.
std::vector<std::pair<std::size_t, std::size_t>> expected_matches(const TermMatcher& m, std::string_view text) {
    std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> found;  // end, -length as unsigned, id
    for (std::size_t id = 0; id < m.size(); ++id) {
        const std::string& t = m.term(id);
        for (std::size_t p = text.find(t); p != std::string_view::npos; p = text.find(t, p + 1)) {
            found.emplace_back(p + t.size(), ~t.size(), id);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const auto& [end, neg_length, id] : found) out.emplace_back(id, end - m.term(id).size());
    return out;
}

void expect_like_find(const TermMatcher& m, const std::vector<std::string>& queries, const std::string& text) {
    // A text known to be well-formed is read without checking it again.
    const TermHits hits = m.scan(text, is_valid_utf8(text));
    for (const std::string& q : queries) {
        EXPECT_EQ(hits.contains(q), contains(text, q)) << q;
        for (std::size_t from = 0; from <= text.size() + 1; ++from) {
            ASSERT_EQ(hits.find(q, from), text.find(q, from)) << "term " << q << " from " << from;
        }
        // Windows: every range of a short text, and a few of a long one.
        const std::size_t step = text.size() <= 64 ? 1 : text.size() / 16;
        for (std::size_t to = 0; to <= text.size() + 1; to += step) {
            const std::string_view head = std::string_view(text).substr(0, std::min(to, text.size()));
            for (std::size_t from = 0; from <= to + 1; from += step) {
                ASSERT_EQ(hits.find_in(q, from, to), head.find(q, from))
                    << "term " << q << " in [" << from << ", " << to << ")";
            }
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> got;
    m.for_each_match(text, [&](std::size_t id, std::size_t start) { got.emplace_back(id, start); });
    EXPECT_EQ(got, expected_matches(m, text));
}

const std::vector<MatcherCase>& cases() {
    static const std::vector<MatcherCase> table{
        {"overlapping", {"abab", "bab", "aba"}, "abababa"},
        {"prefixes of one another", {"請負", "請負契約", "請負契約書", "契約"}, "工事請負契約書と請負の契約"},
        {"suffixes and failure chains", {"he", "she", "his", "hers", "e"}, "ushershishe"},
        {"multibyte terms with shared lead bytes",
         {"円", "万円", "金額", "額", "１，０００円"},
         "金額１，０００円（税込）、総額１万円、円滑に"},
        {"empty terms never match", {"", "甲", ""}, "甲と乙"},
        {"duplicates", {"乙", "乙", "甲乙", "乙"}, "甲乙丙乙"},
        {"no occurrence and an empty text", {"印紙", "税"}, ""},
        {"a term longer than the text", {"収入印紙税額"}, "収入"},
        {"repeated characters", {"ーー", "ー", "ーーー"}, "ーーーーー"},
        {"bytes outside every term", {"a\nb", "\t"}, "x\ta\nb\r\nzz\xff"},
        {"terms at the start and the end of the text", {"甲", "乙", "甲は", "は乙"}, "甲は乙"},
        // Deep states that fall back along long failure chains, past the shallow full rows.
        {"deep shared prefixes and suffixes",
         {"契約書の写し", "契約書", "書の写", "の写し", "写しの交付", "契約書の写しの交付"},
         "契約書の写の契約書の写しの交付、契約書の写し"},
        // Byte matching: a term may end inside one character and begin inside the next.
        {"a term across a character boundary", {"\x82\xe3\x81", "\xe3"}, "あいう"},
        {"characters of one to four bytes", {"a×", "×あ", "あ𠮷", "𠮷", "𠮷野家", "é"}, "a×あ𠮷野家、𩸽𠮷é×"},
        // Well-formed terms in a text that is not: truncated and overlong sequences, stray
        // continuation bytes, a surrogate, a lead byte cut off by the end of the text.
        {"a text that is not well-formed UTF-8",
         {"合", "合意", "A", "意", "𠮷"},
         "\xe5\x90\xe5\x90\x88\x88\xe6\x84\x8f\xe0\x81\x81"
         "A\xed\xa0\x80\x80\xf0\xa0\xae\xb7\xf0\xa0\xae"
         "\xe5\x90\x88\xe5"},
    };
    return table;
}

TEST(TermMatcher, AnswersLikeFindForEveryTermAndOffset) {
    for (const MatcherCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const TermMatcher m(c.terms);
        std::vector<std::string> queries = c.terms;
        queries.push_back("");            // never contained; find behaves as text.find("")
        queries.push_back("not a term");  // not held: searched for directly
        queries.push_back("乙丙");
        expect_like_find(m, queries, c.text);
    }
}

TEST(TermMatcher, HoldsEachDistinctNonEmptyTermOnce) {
    const TermMatcher m({"乙", "", "甲乙", "乙", ""});
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m.term(m.id_of("乙")), "乙");
    EXPECT_EQ(m.term(m.id_of("甲乙")), "甲乙");
    EXPECT_EQ(m.id_of(""), TermMatcher::npos);
    EXPECT_EQ(m.id_of("甲"), TermMatcher::npos);

    const TermMatcher none;
    EXPECT_EQ(none.size(), 0u);
    EXPECT_TRUE(none.scan("甲乙").contains("甲"));  // searched for directly
}

// Every occurrence of `t` as the hits give them and as text.find finds them.
std::pair<std::vector<std::size_t>, std::vector<std::size_t>> occurrences(const TermHits& hits, std::string_view text,
                                                                          const std::string& t) {
    std::vector<std::size_t> got, want;
    for (std::size_t p = hits.find(t); p != TermHits::npos; p = hits.find(t, p + 1)) got.push_back(p);
    for (std::size_t p = text.find(t); p != std::string::npos; p = text.find(t, p + 1)) want.push_back(p);
    return {got, want};
}

// A word of `symbols` symbols over a small alphabet of one- and three-byte characters: many short
// terms over it make long failure chains.
std::string random_word(std::mt19937& gen, std::size_t symbols) {
    static const std::vector<std::string> alphabet{"a", "b", "あ", "い"};
    std::string w;
    for (std::size_t i = 0; i < symbols; ++i) w += alphabet[gen() % alphabet.size()];
    return w;
}

// Many short terms over a small alphabet make long failure chains; a fixed seed keeps it repeatable.
TEST(TermMatcher, RandomTermsOverASmallAlphabet) {
    std::mt19937 gen(7);
    const auto word = [&](std::size_t symbols) { return random_word(gen, symbols); };
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> terms;
        for (int i = 0; i < 30; ++i) terms.push_back(word(1 + gen() % 4));
        const std::string text = word(120);
        SCOPED_TRACE(text);
        expect_like_find(TermMatcher(terms), terms, text);
    }
}

// A long text is walked in several stretches at once; terms that straddle where one stretch ends
// and the next begins must be found once, like any other. Long terms take the walks deep into the
// automaton, below its full rows.
TEST(TermMatcher, LongTextsGiveTheSameAnswers) {
    std::mt19937 gen(11);
    const auto word = [&](std::size_t symbols) { return random_word(gen, symbols); };
    for (std::size_t symbols : {8000u, 20000u, 20001u, 20003u}) {
        std::vector<std::string> terms;
        for (int i = 0; i < 40; ++i) terms.push_back(word(1 + gen() % 12));
        const std::string text = word(symbols);
        const TermMatcher m(terms);
        const TermHits hits = m.scan(text);
        for (const std::string& t : terms) {
            const auto [got, want] = occurrences(hits, text, t);
            ASSERT_EQ(got, want) << t << " in " << text.size() << " bytes";
        }
    }
}

// A text of several megabytes is walked with full rows for deeper states, made for it then; the
// answers stay those of text.find. Long terms keep the number of occurrences small.
TEST(TermMatcher, TextsOfSeveralMegabytesGiveTheSameAnswers) {
    std::mt19937 gen(13);
    const auto word = [&](std::size_t symbols) { return random_word(gen, symbols); };
    std::vector<std::string> terms;
    for (int i = 0; i < 40; ++i) terms.push_back(word(6 + gen() % 8));
    std::string text = word(2'500'000);
    ASSERT_GT(text.size(), std::size_t{4} << 20);
    const TermMatcher m(terms);
    const TermHits hits = m.scan(text);
    for (const std::string& t : terms) {
        const auto [got, want] = occurrences(hits, text, t);
        ASSERT_EQ(got, want) << t;
    }
}

// Every pair of 192 symbols is a term: the rows lead to some 37,000 states, more than a 16-bit entry
// holds, so the rows take 32 bits. Symbols of one byte that are not well-formed UTF-8 make the
// automaton read bytes, at every depth of rows; kanji make it read characters, whose deeper rows
// come with a text of some size.
TEST(TermMatcher, RowsPastSixteenBitsGiveTheSameAnswers) {
    constexpr std::size_t SYMBOLS = 192;
    struct Alphabet {
        const char* name;
        std::vector<std::size_t> sizes;    // in symbols
        std::vector<std::string> symbols;  // the last one is in no term
    };
    std::vector<Alphabet> alphabets{{"bytes", {1000, 100'000, (4u << 20) + 1}, {}}, {"kanji", {1000, 100'000}, {}}};
    for (std::size_t i = 0; i <= SYMBOLS; ++i) {
        alphabets[0].symbols.push_back(std::string(1, static_cast<char>(0x3F + i)));
        std::string kanji;
        append_utf8(kanji, static_cast<char32_t>(0x4E00 + i));
        alphabets[1].symbols.push_back(kanji);
    }
    for (const Alphabet& alphabet : alphabets) {
        std::vector<std::string> terms;  // the term of symbols a, b has id a * SYMBOLS + b
        for (std::size_t a = 0; a < SYMBOLS; ++a) {
            for (std::size_t b = 0; b < SYMBOLS; ++b) terms.push_back(alphabet.symbols[a] + alphabet.symbols[b]);
        }
        const TermMatcher m(terms);
        std::mt19937 gen(17);
        for (const std::size_t size : alphabet.sizes) {
            SCOPED_TRACE(std::string(alphabet.name) + ", " + std::to_string(size) + " symbols");
            std::vector<std::size_t> picked(size);
            std::string text;
            for (std::size_t& k : picked) {
                k = gen() % (SYMBOLS + 1);
                text += alphabet.symbols[k];
            }
            const std::size_t width = alphabet.symbols[0].size();
            std::vector<std::pair<std::size_t, std::size_t>> want, got;
            for (std::size_t i = 0; i + 1 < size; ++i) {
                if (picked[i] < SYMBOLS && picked[i + 1] < SYMBOLS) {
                    want.emplace_back(picked[i] * SYMBOLS + picked[i + 1], i * width);
                }
            }
            m.for_each_match(text, [&](std::size_t id, std::size_t start) { got.emplace_back(id, start); });
            EXPECT_TRUE(got == want);

            const TermHits hits = m.scan(text, is_valid_utf8(text));
            for (const std::string& t : {terms.front(), terms[12345], terms.back()}) {
                const auto [found, expected] = occurrences(hits, text, t);
                ASSERT_EQ(found, expected);
            }
        }
    }
}

// A large term list using all 256 byte values (300 x 256 bytes, about 77,000 states): every byte is
// a class of its own and only some shallow states get a full row; the answers stay the same.
TEST(TermMatcher, VeryLargeTermListsGiveTheSameAnswers) {
    std::vector<std::string> terms;
    for (int i = 0; i < 300; ++i) {
        std::string t;
        for (int j = 0; j < 256; ++j) t.push_back(static_cast<char>((i * 7 + j * 13) & 0xFF));
        terms.push_back(std::move(t));
    }
    terms.push_back("ab");
    terms.push_back("b");
    const TermMatcher m(terms);
    const std::string text = "xab" + terms[5] + terms[5].substr(0, 100) + terms[17] + "b";
    std::vector<std::string> queries{terms[5], terms[17], terms[18], "ab", "b", "zz"};
    expect_like_find(m, queries, text);
}

}  // namespace
}  // namespace orvanta
