/*
 * Answers the candidate lookups that article branch bodies share, and applies a branch's decision
 * table by its first true row.
 */
#include "app/articles/article_hooks.hpp"

#include <algorithm>

namespace orvanta {

std::optional<std::size_t> ResolveContext::find_first(std::span<const std::string_view> ids) const {
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        if (std::find(ids.begin(), ids.end(), candidates_[i].article_id) != ids.end()) return i;
    }
    return std::nullopt;
}

bool ResolveContext::is_high(std::optional<std::size_t> index) const {
    return index && candidates_[*index].level == ArticleLevel::High;
}

bool ResolveContext::is_medium_or_high(std::optional<std::size_t> index) const {
    return index && candidates_[*index].level != ArticleLevel::Low;
}

// Rows are tried in written order, so an earlier row wins; at most one key is appended, and the
// resolution is left untouched when no row holds.
bool decide_by_first_row(std::initializer_list<FlagRow> rows, Resolution& resolution) {
    for (const FlagRow& row : rows) {
        if (row.holds) {
            resolution.risk_level = row.level;
            resolution.trigger_keys.emplace_back(row.trigger_key);
            return true;
        }
    }
    return false;
}

}  // namespace orvanta
