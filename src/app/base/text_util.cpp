#include "app/base/text_util.hpp"

#include <unicode/uchar.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "app/base/byte_blocks.hpp"

namespace orvanta {

namespace {

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

std::size_t cp_length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char b : s) {
        if (!is_continuation(b)) ++n;
    }
    return n;
}

std::size_t cp_to_byte(std::string_view s, std::size_t cp_index) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!is_continuation(static_cast<unsigned char>(s[i]))) {
            if (count == cp_index) return i;
            ++count;
        }
    }
    return s.size();
}

std::size_t byte_to_cp(std::string_view s, std::size_t byte_offset) {
    return cp_length(s.substr(0, std::min(byte_offset, s.size())));
}

std::string_view cp_prefix(std::string_view s, std::size_t n) {
    return s.substr(0, cp_to_byte(s, n));
}

std::string_view cp_substr(std::string_view s, std::size_t start, std::size_t count) {
    const std::size_t b = cp_to_byte(s, start);
    std::string_view rest = s.substr(b);
    if (count == std::string_view::npos) return rest;
    return rest.substr(0, cp_to_byte(rest, count));
}

namespace {

constexpr std::size_t WORD = sizeof(std::uint64_t);

// The lead bytes (every byte but a continuation byte) of the eight at `p`.
inline std::size_t word_lead_bytes(const char* p) {
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
    constexpr std::uint64_t BYTE_ONES = 0x0101010101010101ULL;
    std::uint64_t word = 0;
    std::memcpy(&word, p, WORD);
    // A continuation byte is 10xxxxxx: its top bit set and the next one clear.
    const std::uint64_t continuation = word & ~(word << 1) & HIGH_BITS;
    return WORD - (((continuation >> 7) * BYTE_ONES) >> 56);
}

// The lead bytes of s[from, to), counted sixteen at a time where the processor allows, else eight.
std::size_t lead_bytes(std::string_view s, std::size_t from, std::size_t to) {
    std::size_t leads = 0;
    std::size_t i = from;
#ifdef __SSE2__
    // A continuation byte, 80-BF, is below -64 as a signed byte; every other byte is above it.
    const __m128i below_leads = _mm_set1_epi8(-65);
    const char* p = s.data() + i;
    std::size_t n = to - i;
    leads += byte_blocks::count_in_blocks(p, n, [&](__m128i v) { return _mm_cmpgt_epi8(v, below_leads); });
    i = to - n;
#endif
    for (; i + WORD <= to; i += WORD) leads += word_lead_bytes(s.data() + i);
    for (; i < to; ++i) leads += is_continuation(static_cast<unsigned char>(s[i])) ? 0 : 1;
    return leads;
}

// Where the `count` code points before `at` start (0 when the text starts first), counting lead
// bytes. Most characters of a Japanese text take three bytes: the bytes that far back are counted
// at once, and the characters too many are passed over forward, eight bytes at a time first.
std::size_t code_points_back(std::string_view s, std::size_t at, std::size_t count) {
    if (count == 0) return at;
    constexpr std::size_t GUESS_BYTES = 3;
    std::size_t b = at - std::min(at, count * GUESS_BYTES);
    std::size_t leads = lead_bytes(s, b, at);
    while (leads < count && b > 0) {
        // `count - leads` bytes hold at most that many code points: none of them is one too many.
        const std::size_t step = std::min(count - leads, b);
        leads += lead_bytes(s, b - step, b);
        b -= step;
    }
    if (leads < count) return 0;
    // Continuation bytes at the start belong to a character beyond the count; then the lead bytes
    // too many are passed over.
    const auto continues = [&s](std::size_t i) { return is_continuation(static_cast<unsigned char>(s[i])); };
    std::size_t extra = leads - count;
    // A stretch with no more lead bytes than are too many holds none of the characters counted.
    while (b + WORD <= at) {
        const std::size_t word_leads = word_lead_bytes(s.data() + b);
        if (word_leads > extra) break;
        extra -= word_leads;
        b += WORD;
    }
    while (b < at && continues(b)) ++b;
    for (; extra > 0; --extra) {
        ++b;
        while (b < at && continues(b)) ++b;
    }
    return b;
}

// Where the `count` code points from `at` end: the first byte counts as a character, then each
// lead byte after it starts one (the end of the text when fewer follow). Eight bytes at a time
// while the characters wanted lie beyond them.
std::size_t code_points_forward(std::string_view s, std::size_t at, std::size_t count) {
    if (count == 0 || at >= s.size()) return at;
    std::size_t e = at + 1;
    std::size_t remaining = count;  // the lead byte at or after `e` that ends the last character
    while (e + WORD <= s.size()) {
        const std::size_t word_leads = word_lead_bytes(s.data() + e);
        if (word_leads >= remaining) break;
        remaining -= word_leads;
        e += WORD;
    }
    for (; e < s.size(); ++e) {
        if (!is_continuation(static_cast<unsigned char>(s[e])) && --remaining == 0) break;
    }
    return e;
}

}  // namespace

std::string_view cp_window(std::string_view s, std::size_t begin, std::size_t end, std::size_t before,
                           std::size_t after) {
    begin = std::min(begin, s.size());
    end = std::min(std::max(end, begin), s.size());
    const std::size_t b = code_points_back(s, begin, before);
    return s.substr(b, code_points_forward(s, end, after) - b);
}

char32_t text_util_detail::next_cp_multibyte(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if (!is_continuation(b)) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += len;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

// The length of the well-formed sequence at `i` that starts with the lead byte `c` (not ASCII),
// or 0 when it is ill-formed: overlong forms, surrogates and values past U+10FFFF included.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i, unsigned char c) {
    const std::size_t n = s.size();
    auto at = [&](std::size_t k) { return k < n ? static_cast<unsigned char>(s[k]) : 0u; };
    auto cont = [&](std::size_t k) { return k < n && is_continuation(at(k)); };
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned c1 = at(i + 1);
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned hi = c == 0xED ? 0x9F : 0xBF;
        return i + 1 < n && c1 >= lo && c1 <= hi && cont(i + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned c1 = at(i + 1);
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
        return i + 1 < n && c1 >= lo && c1 <= hi && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

namespace {

#ifdef __SSE2__
using byte_blocks::bytes_in;

#ifdef __x86_64__
using byte_blocks::bytes_in32;
using byte_blocks::HAS_AVX2;

// skip_common_blocks, 32 bytes at a time where the processor has AVX2. The continuation bytes a
// block's last leads owe go over to the next block, so no block is cut short.
[[gnu::target("avx2")]] std::size_t skip_common_blocks_avx2(std::string_view s, std::size_t i) {
    std::uint32_t owed = 0;       // continuation bytes at the start of this block
    std::uint32_t last_lead = 0;  // the leads of the block before
    while (i + 32 <= s.size()) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.data() + i));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
        const auto cont = static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes_in32(v, 0x80, 0xBF)));
        const auto lead = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_or_si256(bytes_in32(v, 0xE1, 0xEC), bytes_in32(v, 0xEE, 0xEF))));
        if ((high & ~(cont | lead)) != 0 || cont != ((lead << 1) | (lead << 2) | owed)) break;
        owed = (lead >> 31) * 3 | ((lead >> 30) & 1);
        last_lead = lead;
        i += 32;
    }
    // Back to a lead whose continuation bytes are still unchecked.
    if ((last_lead >> 31) != 0) return i - 1;
    return ((last_lead >> 30) & 1) != 0 ? i - 2 : i;
}

#endif

// From `i` (a character start), sixteen bytes at a time, as long as they hold only ASCII and
// three-byte characters with lead bytes E1-EC, EE or EF (any continuation bytes after those are
// well-formed): the first position past them, a character start. Most of a Japanese text.
std::size_t skip_common_blocks(std::string_view s, std::size_t i) {
    while (i + 16 <= s.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        const auto cont = static_cast<unsigned>(_mm_movemask_epi8(bytes_in(v, 0x80, 0xBF)));
        const auto lead =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(bytes_in(v, 0xE1, 0xEC), bytes_in(v, 0xEE, 0xEF))));
        // Every byte ASCII, continuation or such a lead; each lead followed by two continuation bytes
        // (those of a lead in the last two places lie in the next block, which starts at that lead).
        if ((high & ~(cont | lead)) != 0 || cont != (((lead << 1) | (lead << 2)) & 0xFFFF)) break;
        i += (lead & 0xC000) ? static_cast<std::size_t>(__builtin_ctz(lead & 0xC000)) : 16;
#ifdef __x86_64__
        // A text that passes one block likely passes many: wider blocks from here.
        if (HAS_AVX2) return skip_common_blocks_avx2(s, i);
#endif
    }
    return i;
}
#endif

}  // namespace

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
#ifdef __SSE2__
    std::size_t blocks_from = 0;  // where the block check is tried next
#endif
    while (i < n) {
#ifdef __SSE2__
        if (i >= blocks_from) {
            i = skip_common_blocks(s, i);
            // A block it stopped at is read character by character before it is tried again.
            blocks_from = i + 16;
            if (i >= n) break;
        }
#endif
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Most of a Japanese text: three bytes whose second byte may be any continuation byte.
        if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            if (i + 2 >= n || !is_continuation(static_cast<unsigned char>(s[i + 1])) ||
                !is_continuation(static_cast<unsigned char>(s[i + 2]))) {
                return false;
            }
            i += 3;
            continue;
        }
        const std::size_t length = utf8_sequence_length(s, i, c);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string escape_controls(std::string_view text) {
    constexpr std::string_view REPLACEMENT = "\uFFFD";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c >= 0x20 || c == '\t') && c != 0x7F) {
                out.push_back(static_cast<char>(c));
            } else {
                append_utf8(out, c == 0x7F ? char32_t{0x2421} : char32_t{0x2400} + c);
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, i, c);
        // U+0080-U+009F are the two-byte forms C2 80 to C2 9F.
        const bool c1_control = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (length == 0 || c1_control) {
            out += REPLACEMENT;
            i += length == 0 ? 1 : length;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

bool is_unicode_space(char32_t cp) {
    return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
}

std::string_view strip(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        std::size_t p = b;
        if (!is_unicode_space(next_cp(s, p))) break;
        b = p;
    }
    std::size_t e = s.size();
    while (e > b) {
        std::size_t start = e - 1;
        while (start > b && is_continuation(static_cast<unsigned char>(s[start]))) --start;
        std::size_t p = start;
        if (!is_unicode_space(next_cp(s, p))) break;
        e = start;
    }
    return s.substr(b, e - b);
}

std::string ascii_lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::vector<std::string> split_lines(std::string_view s) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = s.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.emplace_back(s.substr(start));
            break;
        }
        lines.emplace_back(s.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    if (from.empty()) return s;
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
    return s;
}

std::string fill_template(std::string_view tpl, const std::vector<std::pair<std::string, std::string>>& values) {
    std::string out;
    std::size_t i = 0;
    while (i < tpl.size()) {
        if (tpl[i] == '{') {
            const std::size_t close = tpl.find('}', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view name = tpl.substr(i + 1, close - i - 1);
                bool filled = false;
                for (const auto& [key, value] : values) {
                    if (key == name) {
                        out += value;
                        filled = true;
                        break;
                    }
                }
                if (filled) {
                    i = close + 1;
                    continue;
                }
            }
        }
        out.push_back(tpl[i]);
        ++i;
    }
    return out;
}

std::string format_yen(std::int64_t value) {
    const bool negative = value < 0;
    // Work on the unsigned magnitude so INT64_MIN is safe.
    std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(mag);
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return negative ? "-" + out : out;
}

double round_to(double value, int digits) {
    if (!std::isfinite(value)) return value;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    double back = 0.0;
    std::from_chars(buf, res.ptr, back);
    return back;
}

double round3(double value) {
    return round_to(value, 3);
}

std::int64_t round_half_even(double value) {
    return static_cast<std::int64_t>(std::nearbyint(value));
}

std::string format_double(double value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string format_fixed(double value, int digits) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    return std::string(buf, res.ptr);
}

std::optional<std::int64_t> number_text_to_int(std::string_view text) {
    std::string digits;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = next_cp(text, pos);
        if (cp == U',' || cp == U'，') continue;
        if (cp >= U'０' && cp <= U'９') {
            digits.push_back(static_cast<char>('0' + (cp - U'０')));
        } else if (cp >= U'0' && cp <= U'9') {
            digits.push_back(static_cast<char>(cp));
        } else {
            return std::nullopt;
        }
    }
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // More digits than a 64-bit yen amount holds: not a number this system can use.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> checked_mul(std::int64_t a, std::int64_t b) {
    if (a != 0 && b > std::numeric_limits<std::int64_t>::max() / a) return std::nullopt;
    return a * b;
}

std::optional<std::int64_t> digits_value(std::string_view digits) {
    std::int64_t value = 0;
    bool any = false;
    std::size_t pos = 0;
    while (pos < digits.size()) {
        const char32_t cp = next_cp(digits, pos);
        if (cp == U',') continue;
        // ASCII digits, most of what comes here, without a look-up.
        const int d = cp < 0x80 ? (cp >= U'0' && cp <= U'9' ? static_cast<int>(cp - U'0') : -1)
                                : u_charDigitValue(static_cast<UChar32>(cp));
        if (d < 0) return std::nullopt;
        const auto shifted = checked_mul(value, 10);
        if (!shifted || *shifted > std::numeric_limits<std::int64_t>::max() - d) return std::nullopt;
        value = *shifted + d;
        any = true;
    }
    if (!any) return std::nullopt;
    return value;
}

std::string concat_text(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out += p;
    return out;
}

std::string remove_white_space(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t start = pos;
        if (!is_unicode_space(next_cp(s, pos))) out.append(s.substr(start, pos - start));
    }
    return out;
}

std::string unicode_lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(next_cp(s, pos)))));
    }
    return out;
}

namespace {

std::u32string code_points(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) out.push_back(next_cp(s, pos));
    return out;
}

struct Block {
    std::size_t i = 0, j = 0, size = 0;
};

// Longest common run of a[alo, ahi) and b[blo, bhi); a longer run replaces the kept one only when
// strictly longer, so ties keep the earliest start in a, then in b.
Block longest_match(const std::u32string& a, const std::u32string& b, std::size_t alo, std::size_t ahi, std::size_t blo,
                    std::size_t bhi) {
    Block best{alo, blo, 0};
    // Row i: cur[x + 1] is the length of the common run ending at a[i] and b[blo + x].
    std::vector<std::size_t> prev(bhi - blo + 1, 0), cur(bhi - blo + 1, 0);
    for (std::size_t i = alo; i < ahi; ++i) {
        for (std::size_t j = blo; j < bhi; ++j) {
            const std::size_t k = a[i] == b[j] ? prev[j - blo] + 1 : 0;
            cur[j - blo + 1] = k;
            if (k > best.size) best = {i + 1 - k, j + 1 - k, k};
        }
        std::swap(prev, cur);
    }
    return best;
}

}  // namespace

double gestalt_ratio(std::string_view a_text, std::string_view b_text) {
    const std::u32string a = code_points(a_text);
    const std::u32string b = code_points(b_text);
    const std::size_t total = a.size() + b.size();
    if (total == 0) return 1.0;
    std::size_t matched = 0;
    // Ranges still to search, kept on a stack: the depth of the split is the text's to choose.
    std::vector<std::array<std::size_t, 4>> todo{{0, a.size(), 0, b.size()}};
    while (!todo.empty()) {
        const auto [alo, ahi, blo, bhi] = todo.back();
        todo.pop_back();
        const Block m = longest_match(a, b, alo, ahi, blo, bhi);
        if (m.size == 0) continue;
        matched += m.size;
        if (alo < m.i && blo < m.j) todo.push_back({alo, m.i, blo, m.j});
        if (m.i + m.size < ahi && m.j + m.size < bhi) todo.push_back({m.i + m.size, ahi, m.j + m.size, bhi});
    }
    return 2.0 * static_cast<double>(matched) / static_cast<double>(total);
}

}  // namespace orvanta
