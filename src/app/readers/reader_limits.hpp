#pragma once

// What a reader may take from one document. A few KB of zip can inflate a header shown by a
// thousand sections, or one shared string used by a thousand cells, into gigabytes of text, and
// 64 MB of tiny XML elements into a gigabyte of parsed tree; the readers count both before they
// allocate.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvanta {

// The most text one document may give, whichever reader reads it: about twenty million Japanese
// characters, tens of thousands of pages, far beyond any real document; it bounds what a small
// package can inflate into (a header inherited by every section, one string in every cell).
inline constexpr std::size_t MAX_DOCUMENT_TEXT_BYTES = std::size_t{64} * 1024 * 1024;

// A plain text file inflates nothing: its text is its own size (half as much again from Shift_JIS
// to UTF-8), so it may hold more than a package's text before it is refused.
inline constexpr std::size_t MAX_TEXT_FILE_BYTES = std::size_t{256} * 1024 * 1024;

// The most elements, attributes and texts one XML part may hold, as xml_node_bound counts them.
// pugixml builds 40 to 64 bytes of tree for each, so this keeps a parsed part under about half a
// gigabyte; real parts hold a small fraction of it.
inline constexpr std::size_t MAX_XML_NODES = 8'000'000;

// "64 MB" for a whole number of MiB, else "1000 バイト".
std::string describe_size(std::size_t bytes);

// Raised when a document's text would pass the limit; each reader puts its own prefix before
// the message ("取り出す文字が多すぎます（上限 64 MB）").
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

private:
    std::size_t limit_;
    std::size_t used_ = 0;
};

// At least as many as the nodes and attributes a parser builds from `xml`: every '<' (a tag or
// the text before it) and every '=' (an attribute). Cheap enough to run before parsing.
std::size_t xml_node_bound(std::string_view xml);

}  // namespace orvanta
