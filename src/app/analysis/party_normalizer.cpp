/*
 * Compares company names across documents. prepare_party keeps the raw name, builds its NFKC form,
 * strips Japanese and English corporate forms, blanks and punctuation, and lower-cases the rest;
 * it also flags placeholder names and notes which kind of corporate form appears.
 * party_match_strength scores two prepared names. find_party_matches then pairs each left name
 * greedily with its best-scoring right name that is still free. The patterns are built once, on
 * first use, and shared by every call.
 */
#include "app/analysis/party_normalizer.hpp"

#include <array>

#include "app/analysis/normalizer.hpp"
#include "app/base/regex.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

const Regex& corp_ja_pattern() {
    // The bracket abbreviations are listed with full-width and ASCII brackets in every mix,
    // because detect_corp_language searches the raw name, not its NFKC form.
    static const Regex re(
        "株式会社|有限会社|合同会社|合資会社|合名会社|（株）|\\(株\\)|（有）|\\(有\\)|（合）|\\(合\\)"
        "|（株\\)|\\(株）|（有\\)|\\(有）");
    return re;
}

// A form ends at a word boundary, so a trailing "." before a blank or the end is left to the
// punctuation step.
const Regex& corp_en_pattern() {
    static const Regex re(
        "\\b(?:Co\\.?\\s*,?\\s*Ltd\\.?|Co\\.?\\s+Ltd\\.?|Inc\\.?|(?:Corp|Corporation)\\.?|LLC|Ltd\\.?|GmbH"
        "|K\\.?K\\.?)\\b",
        true);
    return re;
}

constexpr std::array<std::string_view, 8> SHORT_BLACKLIST{"甲", "乙", "丙", "丁", "戊", "甲社", "乙社", "丙社"};

constexpr std::array<std::string_view, 7> PUNCTUATION{",", ".", "-", "_", "/", "、", "。"};

// `compatible` is the name in compatibility form (NFKC).
CorpLanguage detect_corp_language(std::string_view name, std::string_view compatible) {
    // The Japanese forms are sought in the raw name, the English ones in the NFKC form, so
    // full-width Latin letters count as English.
    if (corp_ja_pattern().search(name)) return CorpLanguage::Japanese;
    if (corp_en_pattern().search(compatible)) return CorpLanguage::English;
    return CorpLanguage::Unknown;
}

// The normalised name of a name already in compatibility form.
std::string normalize_compatible(std::string s) {
    const auto drop = [](const RegexMatch&) { return std::string(); };
    s = corp_ja_pattern().replace_all(s, drop);
    s = corp_en_pattern().replace_all(s, drop);
    s = remove_white_space(s);
    for (std::string_view p : PUNCTUATION) s = replace_all(std::move(s), p, "");
    return unicode_lower(strip(s));
}

}  // namespace

std::string normalize_party(std::string_view name) {
    if (name.empty()) return {};
    return normalize_compatible(nfkc(name));
}

PartyName prepare_party(std::string_view name) {
    PartyName p;
    p.name = std::string(name);
    const std::string compatible = nfkc(name);
    // An empty name gives an empty normalized name, as normalize_party does.
    p.normalized = name.empty() ? std::string() : normalize_compatible(compatible);
    const std::string_view trimmed = strip(name);
    // The placeholder test compares the trimmed raw name exactly, so "甲社" is a placeholder and
    // "甲社様" is not.
    for (std::string_view b : SHORT_BLACKLIST) p.placeholder = p.placeholder || trimmed == b;
    p.language = detect_corp_language(name, compatible);
    return p;
}

double party_match_strength(const PartyName& a, const PartyName& b) {
    if (a.name.empty() || b.name.empty()) return 0.0;
    if (a.placeholder || b.placeholder) return 0.0;
    // cp_length counts code points. "ABC株式会社" normalises to "abc" (3) and may match; "AB Inc."
    // gives "ab" (2) and never does.
    if (cp_length(a.normalized) < 3 || cp_length(b.normalized) < 3) return 0.0;
    if (a.normalized == b.normalized) {
        const bool both_known = a.language != CorpLanguage::Unknown && b.language != CorpLanguage::Unknown;
        // One Japanese and one English form score 0.7. That is below the 0.95 strong threshold, so
        // such names can only form a weak pair.
        return both_known && a.language != b.language ? 0.7 : 1.0;
    }
    if (contains(a.normalized, b.normalized) || contains(b.normalized, a.normalized)) return 0.6;
    const double ratio = gestalt_ratio(a.normalized, b.normalized);
    if (ratio >= 0.9) return 0.7;
    if (ratio >= 0.75) return 0.5;
    return 0.0;
}

double party_match_strength(std::string_view a, std::string_view b) {
    return party_match_strength(prepare_party(a), prepare_party(b));
}

PartyMatches find_party_matches(const std::vector<PartyName>& left, const std::vector<PartyName>& right) {
    PartyMatches out;
    std::vector<bool> paired(right.size(), false);
    for (const PartyName& l : left) {
        double best = 0.0;
        std::size_t best_index = right.size();
        for (std::size_t j = 0; j < right.size(); ++j) {
            if (paired[j]) continue;
            const double s = party_match_strength(l, right[j]);
            // The strict comparison keeps the earliest of equal scores. Because best starts at 0,
            // a right name scoring 0.0 is never chosen.
            if (s > best) {
                best = s;
                best_index = j;
            }
        }
        if (best_index == right.size()) continue;
        // Only 1.0 (equal names, no Japanese/English clash) reaches 0.95; every other score is at
        // most 0.7.
        if (best >= 0.95) {
            out.strong.emplace_back(l.name, right[best_index].name);
            paired[best_index] = true;
        } else if (best >= 0.5) {
            out.weak.emplace_back(l.name, right[best_index].name, best);
            paired[best_index] = true;
        }
    }
    return out;
}

PartyMatches find_party_matches(const std::vector<std::string>& left, const std::vector<std::string>& right) {
    std::vector<PartyName> l, r;
    l.reserve(left.size());
    r.reserve(right.size());
    for (const auto& n : left) l.push_back(prepare_party(n));
    for (const auto& n : right) r.push_back(prepare_party(n));
    return find_party_matches(l, r);
}

}  // namespace orvanta
