#include "app/analysis/document_title_detector.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "app/base/reader_delimiters.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

constexpr std::size_t TITLE_LINE_LENGTH = 40;
constexpr std::size_t HEAD_LENGTH = 500;

bool is_skippable_for_title(std::string_view line) {
    return line.empty() || is_page_delimiter_line(line) || is_sheet_delimiter_line(line);
}

// The first line that is not blank and not a reader delimiter, cut to 40 characters. Walks the
// lines lazily: a long text is only read up to its first real line.
std::string_view extract_title_candidate_line(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        const std::string_view line = strip(text.substr(start, end - start));
        if (!is_skippable_for_title(line)) return cp_prefix(line, TITLE_LINE_LENGTH);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return {};
}

struct AliasItem {
    std::string pattern;
    std::string kind;
    std::size_t length = 0;  // in code points
};

// Every (pattern, kind) of the alias entries, longest pattern first, file order among equals.
std::vector<AliasItem> flatten_aliases(const RuleValue& aliases) {
    std::vector<AliasItem> items;
    for (const RuleValue& entry : aliases.as_list()) {
        const std::string kind = text_or(entry, "document_kind", "unknown");
        for (std::string& pattern : term_list(entry, "patterns")) {
            if (pattern.empty()) continue;
            const std::size_t length = cp_length(pattern);
            items.push_back({std::move(pattern), kind, length});
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const AliasItem& a, const AliasItem& b) { return a.length > b.length; });
    return items;
}

}  // namespace

TitleDetection detect_title(std::string_view text, const RuleSet& rules) {
    const std::string_view title_line = extract_title_candidate_line(text);
    const std::vector<AliasItem> items = flatten_aliases(rules.title_aliases());

    for (const AliasItem& item : items) {
        if (contains(title_line, item.pattern)) return {std::string(title_line), item.kind};
    }

    const std::string_view head = cp_prefix(text, HEAD_LENGTH);
    for (const AliasItem& item : items) {
        if (!contains(head, item.pattern)) continue;
        const bool keep_line = !title_line.empty() && cp_length(title_line) >= item.length;
        return {keep_line ? std::string(title_line) : item.pattern, item.kind};
    }

    return {std::string(title_line), "unknown"};
}

std::string not_taxable_kind(std::string_view document_kind, bool offer, const RuleSet& rules) {
    for (const RuleValue& entry : rules.title_aliases().as_list()) {
        if (text_or(entry, "document_kind", "") != document_kind) continue;
        std::string name = text_or(entry, "not_taxable_as_such", "");
        if (name.empty() && offer) name = text_or(entry, "not_taxable_as_offer", "");
        if (!name.empty()) return name;
    }
    return {};
}

}  // namespace orvanta
