/*
 * Checks the party-name helpers through their outputs. normalize_party strips Japanese and English
 * company-form markers in any width and folds case and spacing. party_match_strength scores a pair
 * of names from those normalised forms. find_party_matches pairs the names of two lists, splitting
 * the result into strong and weak matches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/analysis/party_normalizer.hpp"

namespace orvanta {
namespace {

TEST(PartyNormalizer, NormalisedNames) {
    struct Case {
        const char* name;
        const char* normalized;
    };
    const std::vector<Case> cases{
        {"株式会社山田商事", "山田商事"},
        {"(株)山田商事", "山田商事"},
        {"（株）山田商事", "山田商事"},
        {"㈱山田商事", "山田商事"},
        {"山田商事 株式会社", "山田商事"},
        {"Yamada Shoji Co., Ltd.", "yamadashoji"},
        {"ABC Co. Ltd", "abc"},
        {"ＡＢＣ　Ｉｎｃ．", "abc"},
        {"Acme K.K.", "acme"},
        {"Cosmo Trading", "cosmotrading"},  // "Co" only as a whole word
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_party(c.name), c.normalized) << c.name;
}

// The table fixes the scale: 1.0 for equal normalised names, 0.7 when equal names carry one
// Japanese and one English company form, 0.6 when one name contains the other, 0.5 at a similarity
// ratio of 0.75, and 0.0 for empty input, different scripts or names left with one or two
// characters.
TEST(PartyNormalizer, MatchStrength) {
    struct Case {
        const char* a;
        const char* b;
        double strength;
    };
    const std::vector<Case> cases{
        {"株式会社山田商事", "(株)山田商事", 1.0},
        {"山田商事株式会社", "Yamada Shoji Co., Ltd.", 0.0},
        {"ABC株式会社", "ABC Co., Ltd.", 0.7},  // equal names, Japanese and English forms
        {"ABC株式会社", "ABC", 1.0},            // one language unknown
        {"甲", "株式会社山田商事", 0.0},
        {"甲社", "甲社", 0.0},
        {"株式会社AB", "株式会社AB", 0.0},  // two characters left
        {"山田商事", "山田商事東京支店", 0.6},
        {"山田商事株式会社", "山田商時株式会社", 0.5},  // ratio 0.75
        {"", "山田商事", 0.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(party_match_strength(c.a, c.b), c.strength) << c.a << " / " << c.b;
}

// Both left names score 1.0 against the single right name; the earlier one wins and takes it, so
// the second gets nothing. In the second call 乙 scores 0.0 even against itself, and ABC pairs only
// weakly, as a tuple of left name, right name and score.
TEST(PartyNormalizer, PairingTakesTheFirstStrongestFreeName) {
    const PartyMatches m = find_party_matches(std::vector<std::string>{"株式会社山田商事", "山田商事株式会社"},
                                              std::vector<std::string>{"(株)山田商事"});
    ASSERT_EQ(m.strong.size(), 1U);
    EXPECT_EQ(m.strong[0].first, "株式会社山田商事");
    EXPECT_EQ(m.strong[0].second, "(株)山田商事");
    EXPECT_TRUE(m.weak.empty());

    const PartyMatches w = find_party_matches(std::vector<std::string>{"ABC株式会社", "乙"},
                                              std::vector<std::string>{"乙", "山田商事東京支店", "ABC Co., Ltd."});
    EXPECT_TRUE(w.strong.empty());
    ASSERT_EQ(w.weak.size(), 1U);
    EXPECT_EQ(std::get<1>(w.weak[0]), "ABC Co., Ltd.");
    EXPECT_DOUBLE_EQ(std::get<2>(w.weak[0]), 0.7);
}

}  // namespace
}  // namespace orvanta
