#include "app/analysis/document_title_detector.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "app/base/text_util.hpp"
#include "app/base/title_line.hpp"

namespace orvanta {

namespace {

constexpr std::size_t TITLE_LINE_LENGTH = 40;
constexpr std::size_t HEAD_LENGTH = 500;

// The title line as typed, cut to 40 characters.
std::string extract_title_candidate_line(std::string_view text) {
    return std::string(cp_prefix(title_line_as_typed(text), TITLE_LINE_LENGTH));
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

// The first alias item found in the line, longest pattern first.
const AliasItem* alias_in(std::string_view line, const std::vector<AliasItem>& items) {
    for (const AliasItem& item : items) {
        if (contains(line, item.pattern)) return &item;
    }
    return nullptr;
}

// The alias of the highest line of the head that holds one. A contract named further down is
// cited ("…金銭消費貸借契約書に基づき"), so a longer name below never outranks a title above it.
const AliasItem* alias_in_head(std::string_view head, const std::vector<AliasItem>& items) {
    for (const std::string& line : split_lines(head)) {
        if (const AliasItem* item = alias_in(line, items)) return item;
    }
    return nullptr;
}

}  // namespace

TitleDetection detect_title(std::string_view text, const RuleSet& rules) {
    const std::string title_line = extract_title_candidate_line(text);
    const std::vector<AliasItem> items = flatten_aliases(rules.title_aliases());

    if (const AliasItem* item = alias_in(title_line, items)) return {title_line, item->kind};

    const std::string head = headings_as_typed(cp_prefix(text, HEAD_LENGTH));
    if (const AliasItem* item = alias_in_head(head, items)) {
        const bool keep_line = !title_line.empty() && cp_length(title_line) >= item->length;
        return {keep_line ? title_line : item->pattern, item->kind};
    }

    return {title_line, "unknown"};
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
