/*
 * Shared mechanics of the specific article classifiers: term presence over plain text or a
 * precomputed scan, flattening a rule section into its listed texts, the title-and-body score, and
 * reading single values, thresholds and review points from rule sections, where an absent key and
 * a key without a value are told apart.
 */
#include "app/articles/article_support.hpp"

#include <algorithm>

#include "app/base/text_util.hpp"
#include "app/base/title_line.hpp"

namespace orvanta {

namespace {

constexpr double TITLE_WEIGHT = 0.7;
constexpr double BODY_WEIGHT = 0.4;
constexpr double BODY_HITS_FOR_FULL_SCORE = 3.0;

}  // namespace

std::vector<std::string> term_hits(std::string_view text, const std::vector<std::string>& terms) {
    std::vector<std::string> hits;
    for (const std::string& term : terms) {
        if (contains(text, term)) hits.push_back(term);
    }
    return hits;
}

std::vector<std::string> term_hits(const TermHits& text, const std::vector<std::string>& terms) {
    std::vector<std::string> hits;
    for (const std::string& term : terms) {
        if (text.contains(term)) hits.push_back(term);
    }
    return hits;
}

namespace {

// A text counts only as a list item; a text sitting directly under a map key is a single setting
// and is skipped. For {terms: [a, b], note: c} the result is a, b.
void collect_listed(const RuleValue& value, bool in_list, std::vector<std::string>& out) {
    if (value.is_text()) {
        if (in_list) out.push_back(value.as_text());
    } else if (value.is_list()) {
        for (const RuleValue& item : value.as_list()) collect_listed(item, true, out);
    } else if (value.is_map()) {
        for (const auto& entry : value.as_map()) collect_listed(entry.second, false, out);
    }
}

}  // namespace

std::vector<std::string> listed_terms(const RuleValue& section) {
    std::vector<std::string> terms;
    collect_listed(section, false, terms);
    return terms;
}

double title_body_score(bool title_hit, std::size_t body_hits) {
    const double title = title_hit ? 1.0 : 0.0;
    // No title and 2 body hits give 0.4 × 2/3 ≈ 0.267; a title with 3 or more body hits reaches
    // 1.1.
    const double body = std::min(1.0, static_cast<double>(body_hits) / BODY_HITS_FOR_FULL_SCORE);
    return TITLE_WEIGHT * title + BODY_WEIGHT * body;
}

std::string text_unless_absent(const RuleValue& section, std::string_view key, std::string_view fallback) {
    const RuleValue* value = section.find(key);
    if (!value) return std::string(fallback);
    // A key present with a null value yields empty text rather than the fallback, which is what
    // lets add_review_point drop a point.
    if (value->is_null()) return {};
    return text_or(section, key, fallback);
}

Thresholds classifier_thresholds(const RuleValue& section) {
    const RuleValue& t = orvanta::section(section, "thresholds");
    Thresholds th;
    // A threshold that is not a number is ignored, not read as zero.
    if (const RuleValue* high = t.find("high"); high && high->is_number()) th.high = high->as_double();
    if (const RuleValue* medium = t.find("medium"); medium && medium->is_number()) th.medium = medium->as_double();
    return th;
}

void add_review_point(const RuleValue& texts, std::string_view key, std::string_view fallback,
                      std::vector<std::string>& points) {
    std::string text = text_unless_absent(texts, key, fallback);
    if (!text.empty()) points.push_back(std::move(text));
}

std::vector<std::string> first_n(const std::vector<std::string>& items, std::size_t n) {
    // Capping at the size keeps the end iterator in range.
    return {items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(n, items.size()))};
}

std::string title_line(std::string_view text) {
    return title_line_as_typed(text);
}

std::optional<std::int64_t> first_labelled_amount(const Regex& pattern, std::string_view text) {
    const std::optional<RegexMatch> m = pattern.search(text);
    if (!m) return std::nullopt;
    return number_text_to_int(m->str(1));
}

}  // namespace orvanta
