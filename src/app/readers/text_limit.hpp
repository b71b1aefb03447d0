#pragma once

// The most text one document may give, whichever reader reads it. A few KB of zip can inflate a
// header shown by a thousand sections, or one shared string used by a thousand cells, into
// gigabytes; each reader counts what it builds against this limit before it allocates.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace orvanta {

// About five million Japanese characters, thousands of pages: far beyond any real document, and
// small enough that the analysis of a document at the limit stays within seconds.
inline constexpr std::size_t MAX_DOCUMENT_TEXT_BYTES = std::size_t{16} * 1024 * 1024;

// Raised when a document's text would pass the limit; each reader puts its own prefix before
// the message ("取り出す文字が多すぎます（上限 16 MB）").
class TextLimitError : public std::runtime_error {
public:
    explicit TextLimitError(std::size_t limit);
};

// The bytes of text one reader has produced for one document.
class TextBudget {
public:
    explicit TextBudget(std::size_t limit = MAX_DOCUMENT_TEXT_BYTES) : limit_(limit) {}

    // Counts `bytes` more; throws TextLimitError when the total would pass the limit.
    void take(std::size_t bytes);
    // Throws TextLimitError unless `bytes` more would still fit; counts nothing.
    void check(std::size_t bytes) const;
    std::size_t used() const { return used_; }
    std::size_t limit() const { return limit_; }

private:
    std::size_t limit_;
    std::size_t used_ = 0;
};

}  // namespace orvanta
