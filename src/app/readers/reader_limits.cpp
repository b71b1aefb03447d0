/*
 * Words sizes for messages, keeps a running text budget that throws once a piece would pass its
 * limit, and bounds XML nodes by counting '<' and '='.
 */
#include "app/readers/reader_limits.hpp"

#include <algorithm>

namespace orvanta {

std::string describe_size(std::size_t bytes) {
    constexpr std::size_t MIB = std::size_t{1024} * 1024;
    return bytes % MIB == 0 && bytes > 0 ? std::to_string(bytes / MIB) + " MB" : std::to_string(bytes) + " バイト";
}

TextLimitError::TextLimitError(std::size_t limit)
    : std::runtime_error("取り出す文字が多すぎます（上限 " + describe_size(limit) + "）") {}

void TextBudget::check(std::size_t bytes) const {
    // limit_ - used_ cannot wrap, since take adds only what passed this check; with limit 10 and 8
    // used, 3 bytes throw.
    if (bytes > limit_ - used_) throw TextLimitError(limit_);
}

void TextBudget::take(std::size_t bytes) {
    check(bytes);
    used_ += bytes;
}

std::size_t xml_node_bound(std::string_view xml) {
    return static_cast<std::size_t>(std::count_if(xml.begin(), xml.end(), [](char c) { return c == '<' || c == '='; }));
}

}  // namespace orvanta
