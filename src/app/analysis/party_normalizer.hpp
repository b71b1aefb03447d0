#pragma once

// Company names compared across documents: corporate forms before or after the name, bracketed
// abbreviations, English forms, blanks, punctuation, case and width do not count; placeholder
// names (甲, 乙社 …) and names shorter than three characters never match.

#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace orvanta {

enum class CorpLanguage { Japanese, English, Unknown };

// A name prepared once for any number of comparisons.
struct PartyName {
    std::string name;
    std::string normalized;
    bool placeholder = false;
    CorpLanguage language = CorpLanguage::Unknown;
};

PartyName prepare_party(std::string_view name);

// NFKC, corporate forms removed, blanks and punctuation removed, trimmed, lower-cased.
std::string normalize_party(std::string_view name);

// 1.0 equal, 0.7 equal across a Japanese and an English form, 0.6 containment, 0.7 / 0.5 by
// gestalt ratio (0.9 / 0.75), else 0.0.
double party_match_strength(const PartyName& a, const PartyName& b);
double party_match_strength(std::string_view a, std::string_view b);

struct PartyMatches {
    std::vector<std::pair<std::string, std::string>> strong;
    std::vector<std::tuple<std::string, std::string, double>> weak;
};

// Each left name takes the first strongest free right name: 0.95 and above a strong pair, from 0.5
// a weak one; below 0.5 nothing and the right name stays free.
PartyMatches find_party_matches(const std::vector<PartyName>& left, const std::vector<PartyName>& right);
PartyMatches find_party_matches(const std::vector<std::string>& left, const std::vector<std::string>& right);

}  // namespace orvanta
