/*
 * Holds the text-limit message and a running byte count; take checks before adding, so a refused
 * amount is never counted.
 */
#include "app/readers/text_limit.hpp"

namespace orvanta {

namespace {

std::string limit_message(std::size_t limit) {
    constexpr std::size_t MIB = std::size_t{1024} * 1024;
    // A whole number of MiB shows as "16 MB"; any other limit, such as 1000, shows as "1000 バイト".
    const std::string size = limit % MIB == 0 ? std::to_string(limit / MIB) + " MB" : std::to_string(limit) + " バイト";
    return "取り出す文字が多すぎます（上限 " + size + "）";
}

}  // namespace

TextLimitError::TextLimitError(std::size_t limit) : std::runtime_error(limit_message(limit)) {}

void TextBudget::check(std::size_t bytes) const {
    // Subtracting instead of adding cannot overflow, because take keeps used_ at or below limit_.
    if (bytes > limit_ - used_) throw TextLimitError(limit_);
}

void TextBudget::take(std::size_t bytes) {
    check(bytes);
    used_ += bytes;
}

}  // namespace orvanta
