#pragma once

// Code-point aware helpers and the number formats every module shares.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanta {

// Number of code points in valid UTF-8 (continuation bytes are not counted).
std::size_t cp_length(std::string_view s);

// Byte offset of the code point with index `cp_index` (clamped to the end).
std::size_t cp_to_byte(std::string_view s, std::size_t cp_index);

// Code-point index of a byte offset (counts lead bytes before it).
std::size_t byte_to_cp(std::string_view s, std::size_t byte_offset);

// The first `n` code points.
std::string_view cp_prefix(std::string_view s, std::size_t n);

// Code points [start, start + count) of `s`, clamped.
std::string_view cp_substr(std::string_view s, std::size_t start, std::size_t count = std::string_view::npos);

// The byte range [begin, end) widened by `before` code points on the left and `after` on the right.
std::string_view cp_window(std::string_view s, std::size_t begin, std::size_t end, std::size_t before,
                           std::size_t after);

namespace text_util_detail {
// next_cp past ASCII.
char32_t next_cp_multibyte(std::string_view s, std::size_t& pos);
}  // namespace text_util_detail

// Decodes the code point at byte `pos` and advances `pos`; invalid bytes give U+FFFD and advance one byte.
// ASCII and well-formed three-byte characters (most of a Japanese text) are decoded inline: the
// text steps call this for every character.
inline char32_t next_cp(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    if ((b0 & 0xF0) == 0xE0 && pos + 2 < s.size()) {
        const auto b1 = static_cast<unsigned char>(s[pos + 1]);
        const auto b2 = static_cast<unsigned char>(s[pos + 2]);
        if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
            pos += 3;
            return static_cast<char32_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
        }
    }
    return text_util_detail::next_cp_multibyte(s, pos);
}

// Appends the UTF-8 form of `cp`.
void append_utf8(std::string& out, char32_t cp);

// True when `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

// Text made safe to show on a terminal or in a line-based report: every control character becomes
// a visible stand-in, so that a file name or a document text cannot forge a report line or send an
// escape sequence. C0 controls (U+0000-U+001F, tab excepted) show as their control pictures
// U+2400-U+241F (a line feed as "␊", ESC as "␛"), DEL as "␡"; C1 controls
// (U+0080-U+009F) and bytes that are not well-formed UTF-8 as U+FFFD.
std::string escape_controls(std::string_view text);

// Unicode white space (ICU's definition: includes U+3000 and U+00A0).
bool is_unicode_space(char32_t cp);

// Unicode simple lower-case mapping of every code point (ASCII and every other script).
std::string unicode_lower(std::string_view s);

// Ratcliff/Obershelp similarity 2*M/T on code points: T is the number of code points of both texts,
// M those in the matching blocks (the longest common run, of equally long ones the first in `a`,
// then the first in `b`, and the same again left and right of it; nothing treated as junk). Two
// empty texts give 1.0.
double gestalt_ratio(std::string_view a, std::string_view b);

// The text without any Unicode white space.
std::string remove_white_space(std::string_view s);

// Strips leading and trailing Unicode white space.
std::string_view strip(std::string_view s);

inline bool contains(std::string_view text, std::string_view term) {
    return !term.empty() && text.find(term) != std::string_view::npos;
}

// True when the text contains one of the non-empty terms.
template <typename Terms>
bool contains_any(std::string_view text, const Terms& terms) {
    for (const auto& term : terms) {
        if (contains(text, term)) return true;
    }
    return false;
}

// "1,234,500" or "１２３４５００" -> 1234500. Full-width digits count, "," and "，" are dropped;
// anything else, or nothing left, gives no value.
std::optional<std::int64_t> number_text_to_int(std::string_view text);

// a * b, or no value when it does not fit.
std::optional<std::int64_t> checked_mul(std::int64_t a, std::int64_t b);

// A run of decimal digits of any script, commas skipped; no value when it is empty, holds anything
// else, or does not fit.
std::optional<std::int64_t> digits_value(std::string_view digits);

// The parts one after another (patterns built from named pieces).
std::string concat_text(std::initializer_list<std::string_view> parts);

// ASCII letters to lower case; every other byte, UTF-8 included, stays as it is.
std::string ascii_lower(std::string s);

std::string join(const std::vector<std::string>& parts, std::string_view sep);

// Appends `value` unless the list already holds an equal one (order of first appearance kept).
template <typename T>
void append_unique(std::vector<T>& list, T value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}
std::vector<std::string> split_lines(std::string_view s);

// Replaces every occurrence of `from` with `to`.
std::string replace_all(std::string s, std::string_view from, std::string_view to);

// Fills named placeholders written as {name}; unknown placeholders stay as written.
std::string fill_template(std::string_view tpl, const std::vector<std::pair<std::string, std::string>>& values);

// 1234567 -> "1,234,567" (negative values keep their sign).
std::string format_yen(std::int64_t value);

// Rounds to three decimals, halves to even, as decimal rounding of the binary value.
double round3(double value);

// Rounds to `digits` decimals the same way.
double round_to(double value, int digits);

// Whole-number rounding with halves to even.
std::int64_t round_half_even(double value);

// Shortest text that reads back as the same double ("0.5", "12345.5", "1e+20").
std::string format_double(double value);

// Fixed notation with `digits` decimals ("0.550").
std::string format_fixed(double value, int digits);

}  // namespace orvanta
