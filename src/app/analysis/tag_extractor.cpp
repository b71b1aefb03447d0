#include "app/analysis/tag_extractor.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include "app/base/term_matcher.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

constexpr std::size_t SNIPPET_WINDOW = 24;
constexpr std::size_t SNIPPETS_PER_PATTERN = 2;
constexpr std::size_t SNIPPETS_PER_TAG = 5;

std::string snippet_at(std::string_view text, std::size_t pos, std::size_t length) {
    std::string s(cp_window(text, pos, pos + length, SNIPPET_WINDOW, SNIPPET_WINDOW));
    std::replace(s.begin(), s.end(), '\n', ' ');
    return std::string(strip(s));
}

// Appends up to two snippets of `pattern`, the first occurrence already found at `first`,
// without going past the per-tag limit.
void add_snippets(std::string_view text, const TermHits& hits, std::string_view pattern, std::size_t first,
                  std::vector<std::string>& out) {
    std::size_t pos = first;
    for (std::size_t n = 0; n < SNIPPETS_PER_PATTERN && out.size() < SNIPPETS_PER_TAG; ++n) {
        out.push_back(snippet_at(text, pos, pattern.size()));
        pos = hits.find(pattern, pos + pattern.size());
        if (pos == std::string_view::npos) break;
    }
}

// Every pattern of every tag definition, for one pass over the text.
std::vector<std::string> tag_patterns(const RuleSet& rules) {
    std::vector<std::string> terms;
    for (const RuleValue& def : rules.tags().as_list()) {
        for (const RuleValue& item : list_at(def, "patterns").as_list()) {
            if (!item.is_null()) terms.push_back(item.to_plain());
        }
    }
    return terms;
}

}  // namespace

std::vector<std::string> tag_terms(const RuleSet& rules) {
    return tag_patterns(rules);
}

std::vector<Tag> extract_tags(std::string_view text, const RuleSet& rules) {
    return extract_tags(rules.term_matcher("tags", tag_patterns).scan(text), rules);
}

std::vector<Tag> extract_tags(const TermHits& hits, const RuleSet& rules) {
    const std::string_view text = hits.text();
    std::vector<Tag> tags;
    if (text.empty()) return tags;
    // A tags section of another shape fails here, as any detector fails on a misshapen rule file.
    for (const RuleValue& def : rules.tags().as_list()) {
        const std::string name = text_or(def, "tag", "");
        const RuleValue& pattern_list = list_at(def, "patterns");
        if (name.empty() || pattern_list.empty()) continue;

        Tag tag;
        for (const RuleValue& item : pattern_list.as_list()) {
            if (item.is_null()) continue;
            const std::string pattern = item.to_plain();
            if (pattern.empty()) continue;
            const std::size_t first = hits.find(pattern);
            if (first == std::string_view::npos) continue;
            tag.matched_terms.push_back(pattern);
            add_snippets(text, hits, pattern, first, tag.evidence_snippets);
        }
        if (tag.matched_terms.empty()) continue;

        // Half the list (empty entries included) counts as full evidence, so short lists saturate at once.
        const double denominator = std::max(1.0, static_cast<double>(pattern_list.as_list().size()) / 2.0);
        tag.score = round3(std::min(1.0, static_cast<double>(tag.matched_terms.size()) / denominator));
        tag.tag = name;
        tag.label = text_or(def, "label", name);
        tags.push_back(std::move(tag));
    }
    return tags;
}

TagScoreMap tag_score_map(const std::vector<Tag>& tags) {
    TagScoreMap out;
    for (const auto& t : tags) out.insert_or_assign(t.tag, t.score);
    return out;
}

bool has_completion_tag(const std::vector<Tag>& tags) {
    return std::any_of(tags.begin(), tags.end(), [](const Tag& t) {
        return t.score > 0.0 &&
               std::find(COMPLETION_TAGS.begin(), COMPLETION_TAGS.end(), t.tag) != COMPLETION_TAGS.end();
    });
}

}  // namespace orvanta
