#pragma once

// The mechanics every specific article classifier shares: which terms of a list occur, the
// title-and-body score, the level of a score, a stated number read as an integer, and the
// reading of a classifier's rule section.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/analysis/document_flags.hpp"
#include "app/base/regex.hpp"
#include "app/base/rule_value.hpp"
#include "app/base/term_matcher.hpp"
#include "app/base/text_util.hpp"
#include "app/base/vocabulary.hpp"
#include "app/model/result_model.hpp"

namespace orvanta {

// The non-empty terms that occur in the text, in list order; a term listed twice is reported twice.
std::vector<std::string> term_hits(std::string_view text, const std::vector<std::string>& terms);

// The same over a classifier's scan of the whole text (TermHits answers as text.find would).
std::vector<std::string> term_hits(const TermHits& text, const std::vector<std::string>& terms);
inline bool contains(const TermHits& text, std::string_view term) {
    return text.contains(term);
}
template <typename Terms>
bool contains_any(const TermHits& text, const Terms& terms) {
    for (const auto& term : terms) {
        if (text.contains(term)) return true;
    }
    return false;
}

// The terms of a fixed table that occur in the text (a string or a scan), in table order.
template <typename Text, typename Terms>
std::vector<std::string> table_hits(const Text& text, const Terms& terms) {
    std::vector<std::string> hits;
    for (std::string_view term : terms) {
        if (contains(text, term)) hits.emplace_back(term);
    }
    return hits;
}

// `a` followed by `b`: an exit's exclusion hits and the words that caused it.
inline std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every text listed in a classifier's section, at any depth (term lists, role lists): what its
// matcher holds, so that one pass over a long document answers all its lookups.
std::vector<std::string> listed_terms(const RuleValue& section);

// The listed terms and a module's fixed term tables, for one matcher.
template <typename... Tables>
std::vector<std::string> with_tables(std::vector<std::string> terms, const Tables&... tables) {
    (..., [&] {
        for (const auto& term : tables) terms.emplace_back(term);
    }());
    return terms;
}

// 0.7 for a title hit plus 0.4 × min(1, body hits / 3); up to 1.1, the caller clamps.
double title_body_score(bool title_hit, std::size_t body_hits);

// A classifier's single values take their default only when the key is absent: a key written
// without a value reads as empty text.
std::string text_unless_absent(const RuleValue& section, std::string_view key, std::string_view fallback);

// The `thresholds` mapping of a classifier's section; a threshold that is absent or not a number
// keeps its default.
Thresholds classifier_thresholds(const RuleValue& section);

// Appends the review point under `key` of a classifier's `review_points` texts, or `fallback` when
// the key is absent. A key written without a text turns its point off, as in the warning rules.
void add_review_point(const RuleValue& texts, std::string_view key, std::string_view fallback,
                      std::vector<std::string>& points);

// The yen figure of the first match of `pattern` (its first group), absent without a match or
// when the figure cannot be read: the labelled amounts the classifiers show as hints.
std::optional<std::int64_t> first_labelled_amount(const Regex& pattern, std::string_view text);

// The first `n` items, all of them when there are fewer: the reasons and evidence lines name a few.
std::vector<std::string> first_n(const std::vector<std::string>& items, std::size_t n);

// The first line with text that is not a reader's page or sheet line, a spaced heading read without
// its blanks: where a document names its kind. A contract named further down is a reference to
// another document, not a title.
std::string title_line(std::string_view text);

// A classifier's result: no candidate or one, and its analysis.
template <typename Analysis>
struct Classification {
    std::vector<ArticleCandidate> candidates;
    Analysis analysis;
};

// The candidate a classifier returns, from its filled analysis.
template <typename Analysis>
ArticleCandidate candidate_of(const Analysis& a, std::vector<std::string> reasons) {
    ArticleCandidate c;
    c.article_id = a.article_id;
    c.article_name = a.article_name;
    c.score = a.score;
    c.level = a.level;
    c.reasons = std::move(reasons);
    c.evidence = a.evidence;
    return c;
}

}  // namespace orvanta
