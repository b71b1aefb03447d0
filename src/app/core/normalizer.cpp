/*
 * Normalises document text so that later detectors match amounts and words in a single form.
 * normalize runs a fixed pipeline: ICU NFKC, fullwidth ASCII to ASCII, old numeral forms to common
 * ones, kanji yen amounts to digits, digit-group separators removed, then white space and line
 * breaks tidied. The kanji numeral tables and the overflow-checked arithmetic in the anonymous
 * namespace serve both the amount conversion and parse_kansuji. Each normalizer_detail step takes
 * and returns UTF-8 and can be called on its own.
 */
#include "app/core/normalizer.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <limits>
#include <optional>
#include <stdexcept>

#include "app/core/text_util.hpp"

namespace orvanta {

namespace {

// Pairs an old or formal numeral character with the common character that the numeral tables use.
struct CharMapping {
    char32_t from;
    char32_t to;
};

struct CharValue {
    char32_t ch;
    std::int64_t value;
};

// Sixteen pairs, applied by common_form before any table lookup, so 壱萬 reads as 一万 and 圓 reads as
// 円.
constexpr std::array<CharMapping, 16> OLD_TO_NEW{{
    {U'壱', U'一'},
    {U'弐', U'二'},
    {U'貳', U'二'},
    {U'參', U'三'},
    {U'肆', U'四'},
    {U'伍', U'五'},
    {U'陸', U'六'},
    {U'柒', U'七'},
    {U'捌', U'八'},
    {U'玖', U'九'},
    {U'拾', U'十'},
    {U'佰', U'百'},
    {U'仟', U'千'},
    {U'阡', U'千'},
    {U'萬', U'万'},
    {U'圓', U'円'},
}};

constexpr std::array<CharValue, 11> KANSUJI_DIGITS{{
    {U'〇', 0},
    {U'零', 0},
    {U'一', 1},
    {U'二', 2},
    {U'三', 3},
    {U'四', 4},
    {U'五', 5},
    {U'六', 6},
    {U'七', 7},
    {U'八', 8},
    {U'九', 9},
}};

// Small units multiply the digit before them within one section, while the large units close a
// whole section.
constexpr std::array<CharValue, 3> KANSUJI_SMALL_UNITS{{
    {U'十', 10},
    {U'百', 100},
    {U'千', 1'000},
}};

// 兆 is 10^12, well inside int64; larger products are caught by the checked arithmetic.
constexpr std::array<CharValue, 3> KANSUJI_LARGE_UNITS{{
    {U'万', 10'000},
    {U'億', 100'000'000},
    {U'兆', 1'000'000'000'000},
}};

// Returned together with the overflow flag when a numeral does not fit.
constexpr std::int64_t INT64_MAX_VALUE = std::numeric_limits<std::int64_t>::max();

template <std::size_t N>
const CharValue* find_value(const std::array<CharValue, N>& table, char32_t cp) {
    // Linear scan that returns a pointer into the static table, or nullptr when the code point is
    // absent, so callers can test the result as a bool.
    for (const auto& e : table) {
        if (e.ch == cp) return &e;
    }
    return nullptr;
}

// Returns the common form of an old form and any other code point unchanged, e.g. 拾 gives 十 and 十
// stays 十.
char32_t common_form(char32_t cp) {
    for (const auto& e : OLD_TO_NEW) {
        if (e.from == cp) return e.to;
    }
    return cp;
}

// KANSUJI_CHARS: the characters a kanji numeral is made of (with their old forms).
bool is_kansuji_char(char32_t cp) {
    const char32_t c = common_form(cp);
    return find_value(KANSUJI_DIGITS, c) || find_value(KANSUJI_SMALL_UNITS, c) || find_value(KANSUJI_LARGE_UNITS, c);
}

// The kanji amount's numeral never begins with a large unit (万 億 兆 萬).
bool starts_kansuji_amount(char32_t cp) {
    const char32_t c = common_form(cp);
    return find_value(KANSUJI_DIGITS, c) || find_value(KANSUJI_SMALL_UNITS, c);
}

bool is_yen(char32_t cp) {
    return cp == U'円' || cp == U'圓';
}

bool is_space(char32_t cp) {
    // ASCII white space is the space plus tab through carriage return (tab, LF, VT, FF, CR), so
    // line breaks count as blanks; other code points use ICU's White_Space property.
    if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
    return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
}

bool is_decimal_digit(char32_t cp) {
    // Non-ASCII code points use ICU's decimal-digit test, so decimal digits from other scripts are
    // accepted too.
    if (cp < 0x80) return cp >= '0' && cp <= '9';
    return u_isdigit(static_cast<UChar32>(cp)) != 0;
}

// Overflow-checked arithmetic on non-negative values.
bool checked_add(std::int64_t& acc, std::int64_t v) {
    // Requires v to be non-negative; the test runs before the addition, so the sum itself never
    // overflows.
    if (acc > INT64_MAX_VALUE - v) return false;
    acc += v;
    return true;
}

bool checked_mul(std::int64_t a, std::int64_t b, std::int64_t& out) {
    // A b of zero skips the division and yields zero; both operands are expected to be
    // non-negative.
    if (b != 0 && a > INT64_MAX_VALUE / b) return false;
    out = a * b;
    return true;
}

// On overflow, value holds the largest int64 and overflow is true.
struct KansujiValue {
    std::int64_t value = 0;
    bool overflow = false;
};

// Parses with three accumulators: current holds the pending digit value, section the amount below
// the next large unit, and total the finished large-unit parts. Trace 三千二百万五: 三 sets current to 3,
// 千 adds 3000 to section, 二 then 百 add 200, 万 moves 3200×10000 into total, 五 sets current to 5,
// and the end adds it, giving 32,000,005. Characters in none of the classes are skipped.
KansujiValue parse_kansuji_checked(std::string_view s) {
    std::int64_t total = 0;
    std::int64_t section = 0;
    std::int64_t current = 0;
    const KansujiValue overflow{INT64_MAX_VALUE, true};
    std::size_t pos = 0;
    while (pos < s.size()) {
        const char32_t cp = common_form(next_cp(s, pos));
        if (const auto* d = find_value(KANSUJI_DIGITS, cp)) {
            // A kanji digit replaces current; place value comes only from the units that follow
            // it.
            current = d->value;
        } else if (const auto* u = find_value(KANSUJI_SMALL_UNITS, cp)) {
            // A bare unit counts as one of itself, so 十 alone is 10 and 百五 is 105.
            if (current == 0) current = 1;
            std::int64_t part = 0;
            if (!checked_mul(current, u->value, part) || !checked_add(section, part)) return overflow;
            current = 0;
        } else if (const auto* l = find_value(KANSUJI_LARGE_UNITS, cp)) {
            if (!checked_add(section, current)) return overflow;
            // A large unit with nothing before it, as in 万 alone, counts as one 万, giving 10,000.
            if (section == 0) section = 1;
            std::int64_t part = 0;
            if (!checked_mul(section, l->value, part) || !checked_add(total, part)) return overflow;
            section = 0;
            current = 0;
        } else if (is_decimal_digit(cp)) {
            // ASCII and other decimal digits build current in base ten, so mixed forms work: 12万
            // gives 1, then 12, then 120,000 at 万.
            const std::int64_t d =
                cp < 0x80 ? static_cast<std::int64_t>(cp - '0') : u_charDigitValue(static_cast<UChar32>(cp));
            if (!checked_mul(current, 10, current) || !checked_add(current, d)) return overflow;
        }
    }
    // The pending current and section are flushed into total at the end.
    if (!checked_add(section, current) || !checked_add(total, section)) return overflow;
    return {total, false};
}

// Ill-formed UTF-8 (never produced by our readers, but possible from a caller) becomes U+FFFD
// so that every later step works on well-formed text.
std::string nfkc(std::string_view text) {
    // NFKC folds compatibility forms, such as fullwidth letters and digits, into their standard
    // forms; if ICU cannot supply the instance or normalisation fails, runtime_error is thrown.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("NFKC unavailable: ") + u_errorName(status));
    std::string out;
    // Valid UTF-8 is normalised straight into out through a byte sink; any other input is first
    // converted to a UTF-16 string.
    if (is_valid_utf8(text)) {
        out.reserve(text.size());
        icu::StringByteSink<std::string> sink(&out);
        n->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr, status);
    } else {
        const icu::UnicodeString normalized = n->normalize(
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
        normalized.toUTF8String(out);
    }
    if (U_FAILURE(status)) throw std::runtime_error(std::string("NFKC failed: ") + u_errorName(status));
    return out;
}

}  // namespace

namespace normalizer_detail {

// Maps the fullwidth ASCII block U+FF01–U+FF5E to ASCII by subtracting 0xFEE0 (U+FF21 gives 0x41,
// 'A') and the ideographic space U+3000 to a space; every other code point is copied as its
// original bytes.
std::string to_halfwidth(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        const char32_t cp = next_cp(s, pos);
        if (cp >= 0xFF01 && cp <= 0xFF5E) {
            out.push_back(static_cast<char>(cp - 0xFEE0));
        } else if (cp == 0x3000) {
            out.push_back(' ');
        } else {
            out.append(s.substr(start, pos - start));
        }
    }
    return out;
}

std::string replace_old_forms(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        const char32_t cp = next_cp(s, pos);
        // ASCII skips the table lookup. Characters that change are re-encoded and others are
        // copied byte for byte, so 弐拾 becomes 二十.
        const char32_t c = cp < 0x80 ? cp : common_form(cp);
        if (c != cp) {
            append_utf8(out, c);
        } else {
            out.append(s.substr(start, pos - start));
        }
    }
    return out;
}

// Each leftmost match of: optional 金 and blanks, a numeral (not starting with a large unit),
// then 円 or 圓 directly. A positive value replaces the whole match with grouped digits and 円.
// A value that overflows 64 bits leaves the match unchanged: no invented amount.
std::string convert_kansuji_amounts(std::string_view s) {
    // copied marks how much of s is already in out; unmatched text is appended in one piece before
    // each replacement and once at the end.
    std::string out;
    out.reserve(s.size());
    std::size_t copied = 0;
    std::size_t pos = 0;

    // The numeral starting at `at` and the end of the 円 after it, if there is one.
    struct Numeral {
        std::size_t begin, end, match_end;
    };
    // Yields the numeral starting at `at` only when a kanji run starts there and 円 follows it
    // directly; run_end always reports where the kanji run stopped, so the caller can skip past
    // it.
    auto numeral_at = [&](std::size_t at, std::size_t& run_end) -> std::optional<Numeral> {
        std::size_t p = at;
        // ASCII digits are not numeral characters here, so in 5万円 only 万円 is seen, and since 万
        // cannot start a numeral the text stays unchanged.
        if (p >= s.size() || !starts_kansuji_amount(next_cp(s, p))) {
            run_end = at;
            return std::nullopt;
        }
        std::size_t e = p;
        while (e < s.size()) {
            std::size_t q = e;
            if (!is_kansuji_char(next_cp(s, q))) break;
            e = q;
        }
        run_end = e;
        std::size_t y = e;
        if (e < s.size() && is_yen(next_cp(s, y))) return Numeral{at, e, y};
        return std::nullopt;
    };

    while (pos < s.size()) {
        const std::size_t start = pos;
        const char32_t cp = next_cp(s, pos);
        std::optional<Numeral> num;
        std::size_t resume = pos;
        // After 金, blanks (line breaks included) are skipped before the numeral, and on a match
        // the replacement starts at 金 itself. Without a match, scanning resumes just after 金.
        if (cp == U'金') {
            std::size_t p = pos;
            while (p < s.size()) {
                std::size_t q = p;
                if (!is_space(next_cp(s, q))) break;
                p = q;
            }
            std::size_t run_end = 0;
            num = numeral_at(p, run_end);
        } else if (cp >= 0x3000 && starts_kansuji_amount(cp)) {
            std::size_t run_end = 0;
            num = numeral_at(start, run_end);
            // No match can start inside a numeral that is not followed by 円.
            if (!num) resume = run_end;
        }
        // Trace 金 壱萬円: 金 and the space are skipped, 壱萬 is the numeral and 円 ends the match; the
        // parse gives 10,000, so the whole match becomes format_yen(10000) followed by 円.
        if (num) {
            const KansujiValue v = parse_kansuji_checked(s.substr(num->begin, num->end - num->begin));
            // Zero values (〇円) and overflowing values stay as written, but scanning still resumes
            // after their 円, so no shorter match is tried inside them.
            if (!v.overflow && v.value > 0) {
                out.append(s.substr(copied, start - copied));
                out += format_yen(v.value);
                out += "円";
                copied = num->match_end;
            }
            resume = num->match_end;
        }
        pos = resume;
    }
    out.append(s.substr(copied));
    return out;
}

// Each leftmost match of one to three digits followed by groups of one separator (comma or
// any white space) and three digits loses its separators. No boundary on either side.
std::string normalize_amount_separators(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t copied = 0;
    std::size_t pos = 0;
    auto digit_at = [&](std::size_t& p) {
        if (p >= s.size()) return false;
        std::size_t q = p;
        if (!is_decimal_digit(next_cp(s, q))) return false;
        p = q;
        return true;
    };
    while (pos < s.size()) {
        std::size_t p = pos;
        if (!digit_at(p)) {
            next_cp(s, pos);
            continue;
        }
        // The run of digits from `pos`; a match can only begin at one of its last three.
        std::array<std::size_t, 3> last{pos, pos, pos};
        std::size_t count = 1;
        std::size_t run_end = p;
        for (std::size_t q = run_end; digit_at(q); run_end = q) {
            last[count % 3] = run_end;
            ++count;
        }
        // last is a ring indexed by count % 3, so after the run last[count % 3] is the third digit
        // from the end. For 12345,678 the match starts at 3, keeping 12 outside, and the result is
        // 12345678.
        const std::size_t match_begin = count < 3 ? pos : last[count % 3];
        std::size_t match_end = run_end;
        std::size_t groups = 0;
        while (match_end < s.size()) {
            std::size_t q = match_end;
            const char32_t sep = next_cp(s, q);
            // Because is_space includes line breaks, 1\n000 also joins into 1000.
            if (sep != ',' && !is_space(sep)) break;
            // A group is one separator followed by three digits, with nothing checked after them,
            // so 1,2345 becomes 12345 while 1,23 is left as is.
            if (!digit_at(q) || !digit_at(q) || !digit_at(q)) break;
            match_end = q;
            ++groups;
        }
        // Without a group, the whole digit run is passed over, so no match starts inside it.
        if (groups == 0) {
            pos = run_end;
            continue;
        }
        out.append(s.substr(copied, match_begin - copied));
        std::size_t q = match_begin;
        // Copies the match without its commas and white space.
        while (q < match_end) {
            const std::size_t c = q;
            const char32_t cp = next_cp(s, q);
            if (cp != ',' && !is_space(cp)) out.append(s.substr(c, q - c));
        }
        copied = pos = match_end;
    }
    out.append(s.substr(copied));
    return out;
}

std::string collapse_whitespace(std::string_view s) {
    // Line breaks: CRLF, then lone CR, become LF.
    std::string lf;
    lf.reserve(s.size());
    // Works on bytes; CR and LF never occur inside a multi-byte UTF-8 sequence, so other
    // characters pass through intact.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            lf.push_back('\n');
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            lf.push_back(s[i]);
        }
    }
    // Runs of spaces, tabs and no-break spaces become one space.
    std::string blanks;
    blanks.reserve(lf.size());
    for (std::size_t i = 0; i < lf.size();) {
        std::size_t j = i;
        while (j < lf.size()) {
            // Only space, tab and the UTF-8 no-break space join a run; vertical tabs and form
            // feeds are kept as they are.
            if (lf[j] == ' ' || lf[j] == '\t') {
                ++j;
            } else if (lf.compare(j, 2, "\xC2\xA0") == 0) {
                j += 2;
            } else {
                break;
            }
        }
        if (j > i) {
            blanks.push_back(' ');
            i = j;
        } else {
            blanks.push_back(lf[i++]);
        }
    }
    // Three or more line feeds become two.
    std::string lines;
    lines.reserve(blanks.size());
    for (std::size_t i = 0; i < blanks.size();) {
        if (blanks[i] != '\n') {
            lines.push_back(blanks[i++]);
            continue;
        }
        std::size_t j = i;
        while (j < blanks.size() && blanks[j] == '\n') ++j;
        // A run of line feeds shrinks to at most two, leaving at most one empty line between
        // paragraphs.
        lines.append(std::min<std::size_t>(j - i, 2), '\n');
        i = j;
    }
    // Every line stripped, then the whole text.
    std::string out;
    out.reserve(lines.size());
    std::string_view rest(lines);
    while (true) {
        const std::size_t nl = rest.find('\n');
        // When no LF remains, substr(0, npos) gives the rest of the text, so the line after the
        // last LF is kept too.
        out.append(strip(rest.substr(0, nl)));
        if (nl == std::string_view::npos) break;
        out.push_back('\n');
        rest.remove_prefix(nl + 1);
    }
    return std::string(strip(out));
}

}  // namespace normalizer_detail

std::string normalize(std::string_view text) {
    using namespace normalizer_detail;
    // Empty input returns at once, without requesting the ICU instance.
    if (text.empty()) return {};
    // NFKC runs first so that the later steps test for standard forms. Separator removal runs
    // after the kanji amounts become digits, so it sees those digits too. White space is tidied
    // last, after blank and line-break separators inside amounts have been consumed.
    std::string s = nfkc(text);
    s = to_halfwidth(s);
    s = replace_old_forms(s);
    s = convert_kansuji_amounts(s);
    s = normalize_amount_separators(s);
    return collapse_whitespace(s);
}

// Saturates at the largest int64 value when the numeral does not fit.
std::int64_t parse_kansuji(std::string_view s) {
    // The overflow flag is dropped, so callers see only the saturated value.
    return parse_kansuji_checked(s).value;
}

}  // namespace orvanta
