#pragma once

// Date forms read character by character where that gives what their regular expressions give.
// Under Unicode rules \d, \s and \w follow tables that this reader does not hold; it classes only
// ASCII, U+3000 (a blank), the kana, kanji and CJK punctuation U+3001..U+9FFF and the full-width
// forms U+FF00..U+FFEF other than the full-width digits (neither digits nor blanks). Any other
// character leaves a reading unsure, and the caller asks the regular expression instead. A normal
// Japanese text is read without a search; the dates of a long one cost a few bytes' reading each.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/base/regex.hpp"
#include "app/base/term_matcher.hpp"

namespace orvanta::date_reading {

enum class Kind { digit, blank, other, unknown };

// What \d and \s make of the character at `pos` (a character start inside a well-formed text),
// and where the next character starts.
inline Kind kind_at(std::string_view text, std::size_t pos, std::size_t& next) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        next = pos + 1;
        if (b0 >= '0' && b0 <= '9') return Kind::digit;
        return (b0 >= 0x09 && b0 <= 0x0D) || b0 == ' ' ? Kind::blank : Kind::other;
    }
    if ((b0 & 0xF0) != 0xE0 || pos + 2 >= text.size()) return Kind::unknown;
    next = pos + 3;
    const auto cp = static_cast<char32_t>((b0 & 0x0F) << 12 | (static_cast<unsigned char>(text[pos + 1]) & 0x3F) << 6 |
                                          (static_cast<unsigned char>(text[pos + 2]) & 0x3F));
    if (cp == U'\u3000') return Kind::blank;
    if (cp > U'\u3000' && cp <= U'\u9FFF') return Kind::other;
    if (cp >= U'\uFF00' && cp <= U'\uFFEF' && (cp < U'０' || cp > U'９')) return Kind::other;
    return Kind::unknown;
}

// The same for the character that ends at `at`; `other` at the start of the text.
inline Kind kind_before(std::string_view text, std::size_t at) {
    if (at == 0) return Kind::other;
    if (static_cast<unsigned char>(text[at - 1]) < 0x80) {
        std::size_t next = 0;
        return kind_at(text, at - 1, next);
    }
    constexpr std::size_t THREE_BYTES = 3;
    if (at < THREE_BYTES || (static_cast<unsigned char>(text[at - THREE_BYTES]) & 0xF0) != 0xE0) return Kind::unknown;
    std::size_t next = 0;
    return kind_at(text, at - THREE_BYTES, next);
}

// The start of a four-digit year that ends at `at`: four code points back, which after four ASCII
// bytes is four bytes back (code_points_before otherwise).
inline std::size_t year_start(std::string_view text, std::size_t at) {
    constexpr std::size_t DIGITS = 4;
    if (at >= DIGITS) {
        bool ascii = true;
        for (std::size_t i = at - DIGITS; i < at; ++i) ascii = ascii && static_cast<unsigned char>(text[i]) < 0x80;
        if (ascii) return at - DIGITS;
    }
    return code_points_before(text, at, DIGITS);
}

// A reading from a start: each step reads one part of a pattern and answers false when the part
// is not there or the reading became unsure. The steps give what the pattern's parts match: blanks
// and digit runs are greedy and what follows them is never a blank or a digit, so no backtracking
// could match differently.
class Reader {
public:
    Reader(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

    std::size_t pos() const { return pos_; }
    bool unsure() const { return unsure_; }

    // \s*
    bool blanks() {
        std::size_t next = pos_;
        while (pos_ < text_.size()) {
            const Kind k = kind_at(text_, pos_, next);
            if (k != Kind::blank) {
                unsure_ = k == Kind::unknown;
                break;
            }
            pos_ = next;
        }
        return !unsure_;
    }
    // \d{min,max}, the digits read going to `out`.
    bool digits(std::size_t min, std::size_t max, std::string_view& out) {
        const std::size_t start = pos_;
        std::size_t count = 0;
        std::size_t next = pos_;
        while (count < max && pos_ < text_.size()) {
            const Kind k = kind_at(text_, pos_, next);
            if (k != Kind::digit) {
                // A digit of another script would go on the run.
                unsure_ = k == Kind::unknown;
                break;
            }
            pos_ = next;
            ++count;
        }
        out = text_.substr(start, pos_ - start);
        return !unsure_ && count >= min;
    }
    // A plain text.
    bool word(std::string_view w, std::string_view* out = nullptr) {
        if (text_.compare(pos_, w.size(), w) != 0) return false;
        if (out) *out = text_.substr(pos_, w.size());
        pos_ += w.size();
        return true;
    }
    // One of the ASCII characters of `set`.
    bool one_of(std::string_view set) {
        if (pos_ >= text_.size() || set.find(text_[pos_]) == std::string_view::npos) return false;
        ++pos_;
        return true;
    }
    // \b between the character before `at` and the digit at `at` (or before it), with ASCII
    // neighbours only: anything else leaves the reading unsure.
    bool boundary_at(std::size_t at) {
        const bool before = at > 0;
        const bool after = at < text_.size();
        if ((before && static_cast<unsigned char>(text_[at - 1]) >= 0x80) ||
            (after && static_cast<unsigned char>(text_[at]) >= 0x80)) {
            unsure_ = true;
            return false;
        }
        return (before && is_word(text_[at - 1])) != (after && is_word(text_[at]));
    }

private:
    static bool is_word(char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }

    std::string_view text_;
    std::size_t pos_;
    bool unsure_ = false;
};

// A reading's answer.
enum class Read { no, yes, unsure };

inline Read answer(const Reader& r, bool matched) {
    if (r.unsure()) return Read::unsure;
    return matched ? Read::yes : Read::no;
}

// The places where any of a few marks stands in the text of `hits`, in text order, read from the
// scan where it holds the mark and searched for otherwise.
class MarkWalk {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    MarkWalk(const TermHits& hits, std::span<const std::string_view> marks) : hits_(hits) {
        heads_.reserve(marks.size());
        for (std::string_view mark : marks) {
            Head h{mark, {}, 0, false, npos};
            const std::size_t id = hits.scanned() ? hits.matcher().id_of(mark) : TermMatcher::npos;
            if (id != TermMatcher::npos) {
                h.starts = hits.starts_of(id);
                h.at = h.starts.empty() ? npos : h.starts[0];
            } else {
                h.searched = true;
                h.at = hits.find(mark);
            }
            heads_.push_back(h);
        }
    }

    // The next place (npos after the last); `which` gets the index of the mark standing there.
    std::size_t next(std::size_t* which = nullptr) {
        std::size_t k = npos;
        for (std::size_t i = 0; i < heads_.size(); ++i) {
            if (heads_[i].at != npos && (k == npos || heads_[i].at < heads_[k].at)) k = i;
        }
        if (k == npos) return npos;
        Head& h = heads_[k];
        const std::size_t at = h.at;
        if (h.searched) {
            h.at = hits_.find(h.mark, at + 1);
        } else {
            ++h.index;
            h.at = h.index < h.starts.size() ? h.starts[h.index] : npos;
        }
        if (which) *which = k;
        return at;
    }

private:
    struct Head {
        std::string_view mark;
        std::span<const std::uint32_t> starts;
        std::size_t index;
        bool searched;
        std::size_t at;
    };
    const TermHits& hits_;
    std::vector<Head> heads_;
};

}  // namespace orvanta::date_reading
