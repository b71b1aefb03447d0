#include "app/analysis/normalizer.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "app/base/byte_blocks.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

struct CharMapping {
    char32_t from;
    char32_t to;
};

struct CharValue {
    char32_t ch;
    std::int64_t value;
};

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

constexpr std::array<CharMapping, 1> NUMERAL_ONLY_FORMS{{
    {U'参', U'三'},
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

constexpr std::array<CharValue, 3> KANSUJI_SMALL_UNITS{{
    {U'十', 10},
    {U'百', 100},
    {U'千', 1'000},
}};

constexpr std::array<CharValue, 3> KANSUJI_LARGE_UNITS{{
    {U'万', 10'000},
    {U'億', 100'000'000},
    {U'兆', 1'000'000'000'000},
}};

constexpr std::int64_t INT64_MAX_VALUE = std::numeric_limits<std::int64_t>::max();

// Every key of the tables above lies in U+3000-9FFF. One byte per character of that range,
// built at compile time, classifies a character in O(1): its numeral role and index in its
// table (old forms folded in), and a flag for the keys of OLD_TO_NEW.
enum NumeralRole : std::uint8_t { NONE = 0, DIGIT = 1, SMALL_UNIT = 2, LARGE_UNIT = 3 };
constexpr char32_t CJK_FIRST = 0x3000;
constexpr char32_t CJK_LAST = 0x9FFF;
constexpr std::uint8_t OLD_FORM_FLAG = 0x80;
// NFKC keeps the character, and nothing before it can change it or be changed by it (ICU's boundary
// before, and no mapping of its own). A test checks every flagged character against ICU.
constexpr std::uint8_t NFKC_KEPT_FLAG = 0x40;

struct CodeRange {
    char32_t first, last;
};

// Ideographic punctuation, kana, and the unified ideographs; the combining and the compatibility
// characters among them (U+3000, U+302A-302F, U+3036, U+3038-303A, U+3099-309C, U+309F, U+30FF) stay
// out, as do the enclosed and compatibility blocks (U+3100-33FF).
constexpr std::array<CodeRange, 7> NFKC_KEPT_CJK{{
    {0x3001, 0x3029},
    {0x3030, 0x3035},
    {0x3037, 0x3037},
    {0x303B, 0x303F},
    {0x3041, 0x3098},
    {0x30A0, 0x30FE},
    {0x3400, 0x9FFF},
}};

constexpr std::uint8_t numeral_code(NumeralRole role, std::size_t index) {
    return static_cast<std::uint8_t>(role << 4 | index);
}

constexpr auto CJK_CODES = [] {
    std::array<std::uint8_t, CJK_LAST - CJK_FIRST + 1> t{};
    for (std::size_t i = 0; i < KANSUJI_DIGITS.size(); ++i)
        t[KANSUJI_DIGITS[i].ch - CJK_FIRST] = numeral_code(DIGIT, i);
    for (std::size_t i = 0; i < KANSUJI_SMALL_UNITS.size(); ++i) {
        t[KANSUJI_SMALL_UNITS[i].ch - CJK_FIRST] = numeral_code(SMALL_UNIT, i);
    }
    for (std::size_t i = 0; i < KANSUJI_LARGE_UNITS.size(); ++i) {
        t[KANSUJI_LARGE_UNITS[i].ch - CJK_FIRST] = numeral_code(LARGE_UNIT, i);
    }
    for (const auto& e : OLD_TO_NEW) t[e.from - CJK_FIRST] = OLD_FORM_FLAG | t[e.to - CJK_FIRST];
    // 参 is written for 三 in amounts (金参百万円) as 參 is, but it is also the common character of
    // 参照 and 参加: it reads as 三 inside a numeral and is never replaced in the text.
    for (const auto& e : NUMERAL_ONLY_FORMS) t[e.from - CJK_FIRST] = t[e.to - CJK_FIRST];
    for (const auto& r : NFKC_KEPT_CJK) {
        for (char32_t cp = r.first; cp <= r.last; ++cp) t[cp - CJK_FIRST] |= NFKC_KEPT_FLAG;
    }
    return t;
}();

std::uint8_t cjk_code(char32_t cp) {
    return cp >= CJK_FIRST && cp <= CJK_LAST ? CJK_CODES[cp - CJK_FIRST] : 0;
}

NumeralRole numeral_role(char32_t cp) {
    return static_cast<NumeralRole>((cjk_code(cp) >> 4) & 0x3);
}

std::int64_t numeral_value(char32_t cp) {
    const std::uint8_t code = cjk_code(cp);
    const std::size_t index = code & 0x0F;
    switch (numeral_role(cp)) {
        case DIGIT:
            return KANSUJI_DIGITS[index].value;
        case SMALL_UNIT:
            return KANSUJI_SMALL_UNITS[index].value;
        case LARGE_UNIT:
            return KANSUJI_LARGE_UNITS[index].value;
        default:
            return 0;
    }
}

char32_t common_form(char32_t cp) {
    if (!(cjk_code(cp) & OLD_FORM_FLAG)) return cp;
    for (const auto& e : OLD_TO_NEW) {
        if (e.from == cp) return e.to;
    }
    return cp;
}

// KANSUJI_CHARS: the characters a kanji numeral is made of (with their old forms).
bool is_kansuji_char(char32_t cp) {
    return numeral_role(cp) != NONE;
}

// The kanji amount's numeral never begins with a large unit (万 億 兆 萬).
bool starts_kansuji_amount(char32_t cp) {
    const NumeralRole r = numeral_role(cp);
    return r == DIGIT || r == SMALL_UNIT;
}

// Unicode white space; none lies above U+3000.
bool is_space(char32_t cp) {
    if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
    return cp <= 0x3000 && u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
}

// Any decimal digit (general category Nd). None lies in U+0080-065F (Latin letters, combining
// marks), among kana and CJK ideographs, or in U+FE00-FFFF but the full-width digits (U+FFFD, the
// replacement character, is there).
bool is_decimal_digit(char32_t cp) {
    if (cp < 0x80) return cp >= '0' && cp <= '9';
    if (cp < 0x660 || (cp >= CJK_FIRST && cp <= CJK_LAST)) return false;
    if (cp >= 0xFE00 && cp <= 0xFFFF) return cp >= 0xFF10 && cp <= 0xFF19;
    return u_isdigit(static_cast<UChar32>(cp)) != 0;
}

// Overflow-checked arithmetic on non-negative values.
bool checked_add(std::int64_t& acc, std::int64_t v) {
    if (acc > INT64_MAX_VALUE - v) return false;
    acc += v;
    return true;
}

bool checked_mul(std::int64_t a, std::int64_t b, std::int64_t& out) {
    if (b != 0 && a > INT64_MAX_VALUE / b) return false;
    out = a * b;
    return true;
}

struct KansujiValue {
    std::int64_t value = 0;
    bool overflow = false;
};

KansujiValue parse_kansuji_checked(std::string_view s) {
    std::int64_t total = 0;
    std::int64_t section = 0;
    std::int64_t current = 0;
    const KansujiValue overflow{INT64_MAX_VALUE, true};
    std::size_t pos = 0;
    while (pos < s.size()) {
        const char32_t cp = next_cp(s, pos);
        const NumeralRole role = numeral_role(cp);
        if (role == DIGIT) {
            current = numeral_value(cp);
        } else if (role == SMALL_UNIT) {
            if (current == 0) current = 1;
            std::int64_t part = 0;
            if (!checked_mul(current, numeral_value(cp), part) || !checked_add(section, part)) return overflow;
            current = 0;
        } else if (role == LARGE_UNIT) {
            if (!checked_add(section, current)) return overflow;
            if (section == 0) section = 1;
            std::int64_t part = 0;
            if (!checked_mul(section, numeral_value(cp), part) || !checked_add(total, part)) return overflow;
            section = 0;
            current = 0;
        } else if (is_decimal_digit(cp)) {
            const std::int64_t d =
                cp < 0x80 ? static_cast<std::int64_t>(cp - '0') : u_charDigitValue(static_cast<UChar32>(cp));
            if (!checked_mul(current, 10, current) || !checked_add(current, d)) return overflow;
        }
    }
    if (!checked_add(section, current) || !checked_add(total, section)) return overflow;
    return {total, false};
}

// Ill-formed UTF-8 (never produced by our readers, but possible from a caller) becomes U+FFFD,
// one for each maximal ill-formed subpart, so that every later step works on well-formed text.
std::string repaired_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int64_t>(text.size());
    for (std::int64_t i = 0; i < n;) {
        UChar32 cp;
        U8_NEXT_OR_FFFD(s, i, n, cp);
        append_utf8(out, static_cast<char32_t>(cp));
    }
    return out;
}

const icu::Normalizer2& nfkc_instance() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("NFKC unavailable: ") + u_errorName(status));
    return *n;
}

// ICU takes 32-bit lengths, so the text goes through in pieces of about 1 MiB, each cut before
// a character with a normalization boundary before it: there NFKC of the whole is the
// concatenation of NFKC of the pieces.
constexpr std::size_t NFKC_PIECE = std::size_t{1} << 20;

// The first position at or after `at` (a code point start) before which NFKC has a boundary.
std::size_t next_boundary(const icu::Normalizer2& n, std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size()) {
        std::size_t p = end;
        if (n.hasBoundaryBefore(static_cast<UChar32>(next_cp(text, p)))) break;
        end = p;
    }
    return end;
}

// NFKC of well-formed UTF-8 by ICU alone, appended to `out`.
void append_icu_nfkc(const icu::Normalizer2& n, std::string_view text, std::string& out) {
    icu::StringByteSink<std::string> sink(&out);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.size();
        if (end - start > NFKC_PIECE) {
            end = start + NFKC_PIECE;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
            end = next_boundary(n, text, end);
        }
        const std::string_view piece = text.substr(start, end - start);
        if (piece.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
            throw std::runtime_error("NFKC failed: no normalization boundary in 2 GiB of text");
        }
        UErrorCode status = U_ZERO_ERROR;
        n.normalizeUTF8(0, icu::StringPiece(piece.data(), static_cast<int32_t>(piece.size())), sink, nullptr, status);
        if (U_FAILURE(status)) throw std::runtime_error(std::string("NFKC failed: ") + u_errorName(status));
        start = end;
    }
}

// Whether the composition handles the character at `pos` without asking ICU: it keeps it, or it
// writes one ASCII byte for it (the full-width forms of ASCII and U+3000). Every such character has
// a boundary before it, and NFKC maps it alone so.
bool quick_form(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return true;
    // Only well-formed text comes here: a lead byte E0-EF has its two continuation bytes.
    if (b0 < 0xE3 || b0 > 0xEF) return false;
    const auto b1 = static_cast<unsigned char>(s[pos + 1]);
    const auto b2 = static_cast<unsigned char>(s[pos + 2]);
    if (b0 >= 0xE3 && b0 <= 0xE9) {
        const auto cp = static_cast<char32_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
        return (CJK_CODES[cp - CJK_FIRST] & NFKC_KEPT_FLAG) || cp == 0x3000;
    }
    return b0 == 0xEF && ((b1 == 0xBC && b2 >= 0x81) || (b1 == 0xBD && b2 <= 0x9E));
}

// The byte length of the well-formed sequence that starts with `lead`.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    return lead < 0xF0 ? 3 : 4;
}

// The common form of the old numeral form `cp`, written over the three bytes at `at`.
void write_common_form(char* at, char32_t cp) {
    const char32_t c = common_form(cp);
    at[0] = static_cast<char>(0xE0 | (c >> 12));
    at[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    at[2] = static_cast<char>(0x80 | (c & 0x3F));
}

void replace_old_forms_in_place(std::string& s);

enum class OldForms { keep, replace };

// A slow stretch of ICU's work grows no larger than this before it is cut at a boundary.
constexpr std::size_t SLOW_STRETCH = std::size_t{1} << 16;
// Characters handled quickly between two for ICU, in bytes, that ICU is given as well.
constexpr std::size_t STRETCH_JOIN = 32;

// Buffers reused from one stretch for ICU to the next.
struct StretchBuffers {
    std::string stretch;
    std::string composed;
};

struct Positions {
    std::size_t read, write;
};

// Composes with ICU the stretch from `r` (a character not handled quickly) to the next character
// that is, writes its output at `w` and returns where reading and writing go on. `last_quick` tells whether the
// character before was handled quickly; its output, just before `w`, then joins the stretch (it may
// compose with what follows; and NFKC of a text whose start is replaced by its NFKC is the same).
[[gnu::noinline]] Positions compose_stretch(std::string& s, std::size_t r, std::size_t w, bool last_quick,
                                            OldForms old_forms, StretchBuffers& buffers) {
    const icu::Normalizer2& n = nfkc_instance();
    std::string& stretch = buffers.stretch;
    stretch.clear();
    if (last_quick) {
        // Output handled quickly is one ASCII byte or one three-byte character.
        const std::size_t last = static_cast<unsigned char>(s[w - 1]) < 0x80 ? w - 1 : w - 3;
        stretch.append(s, last, w - last);
        w = last;
    }
    // The stretch ends before a character handled quickly, unless another character for ICU follows
    // within a few bytes: one call for a line of half-width katakana, not one per character.
    std::size_t e = r;
    while (true) {
        do {
            e += sequence_length(static_cast<unsigned char>(s[e]));
        } while (e < s.size() && !quick_form(s, e) && e - r < SLOW_STRETCH);
        if (e >= s.size() || e - r >= SLOW_STRETCH) break;
        std::size_t ahead = e;
        while (ahead < s.size() && ahead - e < STRETCH_JOIN && quick_form(s, ahead)) {
            ahead += sequence_length(static_cast<unsigned char>(s[ahead]));
        }
        if (ahead >= s.size() || ahead - e >= STRETCH_JOIN) break;
        e = ahead;
    }
    if (e < s.size() && !quick_form(s, e)) e = next_boundary(n, s, e);
    stretch.append(s, r, e - r);
    std::string& composed = buffers.composed;
    composed.clear();
    append_icu_nfkc(n, stretch, composed);
    if (old_forms == OldForms::replace) replace_old_forms_in_place(composed);
    if (w + composed.size() > e) {
        // The output overtakes the text not yet read: open a gap before it, within the room the
        // buffer has when that is enough (no second buffer), else wide, as the text may keep growing.
        const std::size_t need = w + composed.size() - e;
        const std::size_t room = s.capacity() - s.size();
        const std::size_t gap =
            need <= room ? std::max(need, std::min(room, s.size() / 8 + 4096)) : std::max(need, s.size() / 4 + 4096);
        s.insert(e, gap, '\0');
        e += gap;
    }
    std::memcpy(s.data() + w, composed.data(), composed.size());
    return {e, w + composed.size()};
}

// The character at `r` when the composition needs no ICU for it: it is kept (an old numeral form
// becomes its common form when asked) or becomes one ASCII byte, written at `w`. Returns false,
// moving nothing, for any other character.
inline bool compose_quick_char(char* p, std::size_t& r, std::size_t& w, OldForms old_forms) {
    const auto b0 = static_cast<unsigned char>(p[r]);
    if (b0 < 0x80) {
        p[w++] = static_cast<char>(b0);
        ++r;
        return true;
    }
    if (b0 >= 0xE3 && b0 <= 0xE9) {
        const auto b1 = static_cast<unsigned char>(p[r + 1]);
        const auto b2 = static_cast<unsigned char>(p[r + 2]);
        const auto cp = static_cast<char32_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
        const std::uint8_t code = CJK_CODES[cp - CJK_FIRST];
        if (code & NFKC_KEPT_FLAG) {
            if ((code & OLD_FORM_FLAG) && old_forms == OldForms::replace) {
                write_common_form(p + w, cp);
            } else {
                p[w] = static_cast<char>(b0);
                p[w + 1] = static_cast<char>(b1);
                p[w + 2] = static_cast<char>(b2);
            }
            w += 3;
            r += 3;
            return true;
        }
        if (cp == 0x3000) {
            p[w++] = ' ';
            r += 3;
            return true;
        }
    } else if (b0 == 0xEF) {
        const auto b1 = static_cast<unsigned char>(p[r + 1]);
        const auto b2 = static_cast<unsigned char>(p[r + 2]);
        if ((b1 == 0xBC && b2 >= 0x81) || (b1 == 0xBD && b2 <= 0x9E)) {
            p[w++] = static_cast<char>(b1 == 0xBC ? b2 - 0x60 : b2 - 0x20);
            r += 3;
            return true;
        }
    }
    return false;
}

#ifdef __x86_64__
// Bit sets over the low and the high nibble of a byte, for a table lookup of 32 bytes at once: a
// byte is in a bit's set when both its nibbles have the bit.
struct NibbleBits {
    std::array<std::uint8_t, 16> low{}, high{};

    // Puts the bytes first..last in the set of `bit` (with the other bytes their nibbles then make).
    constexpr void mark(std::uint8_t bit, unsigned first, unsigned last) {
        for (unsigned b = first; b <= last; ++b) {
            low[b & 0x0F] |= bit;
            high[b >> 4] |= bit;
        }
    }
};

// A three-byte character the composition steps over in blocks unless the bits of its lead, middle
// and last byte share one. The first five bits: the characters of E3 (U+3000-3FFF) it does not
// keep, or that are rare (U+3000, U+3020-303F, U+3040, U+3099-309F, U+30FF, U+3100-33FF). The last
// three: the old numeral forms, grouped by their lead byte so that few common ideographs pass for one.
struct SpecialCharacterBits {
    NibbleBits lead, middle, last;
};

constexpr std::uint8_t OLD_FORM_BITS[16] = {0, 0, 0, 0, 0x20, 0x20, 0x40, 0x80, 0x40, 0x80};

constexpr SpecialCharacterBits SPECIAL_CHARACTERS = [] {
    SpecialCharacterBits t{};
    t.lead.mark(0x1F, 0xE3, 0xE3);
    t.middle.mark(0x01, 0x80, 0x81);  // U+3000, U+3040
    t.last.mark(0x01, 0x80, 0x80);
    t.middle.mark(0x02, 0x80, 0x80);  // U+3020-303F
    t.last.mark(0x02, 0xA0, 0xBF);
    t.middle.mark(0x04, 0x82, 0x82);  // U+3099-309F
    t.last.mark(0x04, 0x99, 0x9F);
    t.middle.mark(0x08, 0x83, 0x83);  // U+30FF
    t.last.mark(0x08, 0xBF, 0xBF);
    t.middle.mark(0x10, 0x84, 0x8F);  // U+3100-33FF
    t.last.mark(0x10, 0x80, 0xBF);
    for (const auto& e : OLD_TO_NEW) {
        const char32_t cp = e.from;
        const std::uint8_t bit = OLD_FORM_BITS[(cp >> 12) & 0x0F];
        t.lead.mark(bit, 0xE0 | (cp >> 12), 0xE0 | (cp >> 12));
        t.middle.mark(bit, 0x80 | ((cp >> 6) & 0x3F), 0x80 | ((cp >> 6) & 0x3F));
        t.last.mark(bit, 0x80 | (cp & 0x3F), 0x80 | (cp & 0x3F));
    }
    return t;
}();

static_assert([] {
    for (const auto& e : OLD_TO_NEW) {
        if (e.from < 0x4000 || e.from > 0x9FFF || OLD_FORM_BITS[(e.from >> 12) & 0x0F] == 0) return false;
    }
    return true;
}());

[[gnu::target("avx2")]] inline __m256i load32(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

[[gnu::target("avx2")]] inline __m256i table32(const std::array<std::uint8_t, 16>& t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data())));
}

// The tables and constants of the block test, loaded once.
struct BlockTest {
    __m256i lead_low, lead_high, middle_low, middle_high, last_low, last_high;
    __m256i nibble, c0, e3, six;
};

[[gnu::target("avx2")]] inline BlockTest block_test() {
    const SpecialCharacterBits& t = SPECIAL_CHARACTERS;
    return {table32(t.lead.low),
            table32(t.lead.high),
            table32(t.middle.low),
            table32(t.middle.high),
            table32(t.last.low),
            table32(t.last.high),
            _mm256_set1_epi8(0x0F),
            _mm256_set1_epi8(static_cast<char>(0xC0)),
            _mm256_set1_epi8(static_cast<char>(0xE3)),
            _mm256_set1_epi8(6)};
}

[[gnu::target("avx2")]] inline __m256i nibble_bits(const BlockTest& k, __m256i v, __m256i low, __m256i high) {
    return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(v, k.nibble)),
                            _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), k.nibble)));
}

// Per position of `b0` (the next two bytes in `b1` and `b2`): whether a character starts there that
// the composition may do more with than keep. Continuation bytes never; a few kept ones may.
[[gnu::target("avx2")]] inline __m256i may_change32(const BlockTest& k, __m256i b0, __m256i b1, __m256i b2) {
    // A lead byte but for E3-E9: not kana or ideographs.
    const __m256i lead = _mm256_cmpeq_epi8(_mm256_max_epu8(b0, k.c0), b0);
    const __m256i from_e3 = _mm256_sub_epi8(b0, k.e3);
    const __m256i kana_or_ideograph = _mm256_cmpeq_epi8(_mm256_min_epu8(from_e3, k.six), from_e3);
    const __m256i bits = _mm256_and_si256(
        _mm256_and_si256(nibble_bits(k, b0, k.lead_low, k.lead_high), nibble_bits(k, b1, k.middle_low, k.middle_high)),
        nibble_bits(k, b2, k.last_low, k.last_high));
    const __m256i special = _mm256_xor_si256(_mm256_cmpeq_epi8(bits, _mm256_setzero_si256()), _mm256_set1_epi8(-1));
    return _mm256_or_si256(_mm256_andnot_si256(kana_or_ideograph, lead), special);
}

// For each set of bytes to drop from eight (a bit per byte), the indexes of the bytes kept, in
// order; 0x80 (a zero byte) fills the rest.
constexpr auto PACK_EIGHT = [] {
    std::array<std::array<std::uint8_t, 8>, 256> t{};
    for (unsigned drop = 0; drop < 256; ++drop) {
        unsigned out = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if (!(drop >> i & 1)) t[drop][out++] = static_cast<std::uint8_t>(i);
        }
        while (out < 8) t[drop][out++] = 0x80;
    }
    return t;
}();

// Per position of `b0`: whether a character starts there that becomes one ASCII byte (a full-width
// form of ASCII, U+3000), and in `value` that byte.
[[gnu::target("avx2")]] inline __m256i one_byte_forms32(__m256i b0, __m256i b1, __m256i b2, __m256i& value) {
    const __m256i bc = _mm256_cmpeq_epi8(b1, _mm256_set1_epi8(static_cast<char>(0xBC)));
    const __m256i bd = _mm256_cmpeq_epi8(b1, _mm256_set1_epi8(static_cast<char>(0xBD)));
    const __m256i last80 = _mm256_cmpeq_epi8(b2, _mm256_set1_epi8(static_cast<char>(0x80)));
    // EF BC 81-BF and EF BD 80-9E are U+FF01-FF5E, E3 80 80 is U+3000.
    const __m256i up_to_9e = _mm256_cmpeq_epi8(_mm256_min_epu8(b2, _mm256_set1_epi8(static_cast<char>(0x9E))), b2);
    const __m256i full_width =
        _mm256_and_si256(_mm256_cmpeq_epi8(b0, _mm256_set1_epi8(static_cast<char>(0xEF))),
                         _mm256_or_si256(_mm256_andnot_si256(last80, bc), _mm256_and_si256(bd, up_to_9e)));
    const __m256i ideographic_space =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(b0, _mm256_set1_epi8(static_cast<char>(0xE3))), last80),
                         _mm256_cmpeq_epi8(b1, _mm256_set1_epi8(static_cast<char>(0x80))));
    const __m256i ascii =
        _mm256_sub_epi8(_mm256_sub_epi8(b2, _mm256_set1_epi8(0x20)), _mm256_and_si256(bc, _mm256_set1_epi8(0x40)));
    value = _mm256_blendv_epi8(ascii, _mm256_set1_epi8(' '), ideographic_space);
    return _mm256_or_si256(full_width, ideographic_space);
}

// Writes the bytes of `v` whose bit in `drop` is clear at `w`, in order, eight at a time; up to 32
// bytes at `w` are written over.
[[gnu::target("avx2")]] inline void pack_down(char* p, std::size_t& w, __m256i v, std::uint32_t drop) {
    const __m128i halves[2] = {_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)};
    for (unsigned g = 0; g < 4; ++g) {
        const unsigned d = drop >> (8 * g) & 0xFF;
        __m128i index = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(PACK_EIGHT[d].data()));
        if (g % 2 == 1) index = _mm_add_epi8(index, _mm_set1_epi8(8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + w), _mm_shuffle_epi8(halves[g / 2], index));
        w += 8 - static_cast<std::size_t>(__builtin_popcount(d));
    }
}

// Moves the kept text from `r` to `end` down to `w`: not at all while nothing has changed, in one
// store of 32 bytes when the gap is that wide (it covers only bytes already read), else in one move.
[[gnu::target("avx2")]] inline void move_kept(char* p, std::size_t n, std::size_t& r, std::size_t& w, std::size_t end) {
    const std::size_t gap = r - w;
    if (gap >= 32 && r + 32 <= n) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + w), load32(p + r));
    } else if (gap != 0) {
        std::memmove(p + w, p + r, end - r);
    }
    w += end - r;
    r = end;
}

// compose_nfkc_in_place's quick characters 32 bytes at a time, from `at` (a character start): the
// text between the characters a block test finds moves down as a whole, and those characters are
// handled one by one. Returns the positions at the first character for ICU, or near the end of the
// text; both at a character start.
[[gnu::target("avx2")]] Positions compose_quick_avx2(char* p, std::size_t n, Positions at, OldForms old_forms) {
    const BlockTest k = block_test();
    std::size_t r = at.read;
    std::size_t w = at.write;
    while (r + 34 <= n) {
        const std::size_t base = r;
        const __m256i b0 = load32(p + r);
        const __m256i b1 = load32(p + r + 1);
        const __m256i b2 = load32(p + r + 2);
        auto found = static_cast<std::uint32_t>(_mm256_movemask_epi8(may_change32(k, b0, b1, b2)));
        if (found != 0 && r - w >= 32) {
            // When every character found becomes one byte, the block is packed down in registers: each
            // such character's lead byte takes its value and its other two bytes go. One whose bytes
            // cross the block's end is left to the next block.
            __m256i value;
            const __m256i one_byte_leads = one_byte_forms32(b0, b1, b2, value);
            const auto one_byte = static_cast<std::uint32_t>(_mm256_movemask_epi8(one_byte_leads));
            if ((found & ~one_byte) == 0) {
                const std::uint32_t crossing = one_byte & 0xC0000000U;
                const std::size_t length = crossing != 0 ? static_cast<std::size_t>(__builtin_ctz(crossing)) : 32;
                const std::uint32_t outside = length == 32 ? 0 : ~std::uint32_t{0} << length;
                const std::uint32_t inside = one_byte & ~outside;
                // A crossing character's lead is dropped with what lies outside; it needs no value.
                const __m256i packed = _mm256_blendv_epi8(b0, value, one_byte_leads);
                pack_down(p, w, packed, (inside << 1) | (inside << 2) | outside);
                r = base + length;
                continue;
            }
        }
        while (found != 0) {
            move_kept(p, n, r, w, base + static_cast<std::size_t>(__builtin_ctz(found)));
            if (!compose_quick_char(p, r, w, old_forms)) return {r, w};
            // The character may end past the block.
            const std::size_t done = r - base;
            found = done < 32 ? found & (~std::uint32_t{0} << done) : 0;
        }
        if (r < base + 32) move_kept(p, n, r, w, base + 32);
    }
    // The last block may end inside a character, whose other bytes follow it (those before may be
    // written over already).
    while (r < n && (static_cast<unsigned char>(p[r]) & 0xC0) == 0x80) p[w++] = p[r++];
    return {r, w};
}

using byte_blocks::HAS_AVX2;

#endif

// NFKC of well-formed UTF-8, written over the text itself. Most characters of a Japanese text are
// kept or become one ASCII byte, so they are written in place behind where they are read; ICU
// composes only the stretches around other characters. Old numeral forms become their common forms
// on the way when asked (as the later step would do to the output).
void compose_nfkc_in_place(std::string& s, OldForms old_forms) {
    StretchBuffers buffers;
    std::size_t r = 0;
    std::size_t w = 0;
    std::size_t quick_from = 0;  // the output since the last stretch was handled quickly
    // Held in locals: every byte written through `p` could otherwise change them for the compiler.
    char* p = s.data();
    std::size_t n = s.size();
#ifdef __x86_64__
    const bool wide = HAS_AVX2;
#endif
    while (r < n) {
#ifdef __x86_64__
        if (wide) {
            const Positions quick = compose_quick_avx2(p, n, {r, w}, old_forms);
            r = quick.read;
            w = quick.write;
            if (r >= n) break;
        }
#endif
        if (compose_quick_char(p, r, w, old_forms)) continue;
        const Positions next = compose_stretch(s, r, w, w > quick_from, old_forms, buffers);
        r = next.read;
        w = quick_from = next.write;
        p = s.data();
        n = s.size();
    }
    s.resize(w);
}

std::string compose_nfkc(std::string text, Utf8 utf8, OldForms old_forms) {
    if (utf8 == Utf8::unchecked && !is_valid_utf8(text)) text = repaired_utf8(text);
    compose_nfkc_in_place(text, old_forms);
    return text;
}

// The steps below that only shorten the text work in place: one buffer, written behind where it
// is read, instead of a fresh copy per step (on a long text, touching new memory costs more than
// the work itself).

// Moves s[from, to) down to s[w] and advances w; w <= from.
void move_down(std::string& s, std::size_t& w, std::size_t from, std::size_t to) {
    if (w != from && to > from) std::memmove(s.data() + w, s.data() + from, to - from);
    w += to - from;
}

void to_halfwidth_in_place(std::string& s) {
    // U+FF01-FF3F is EF BC 81-BF, U+FF40-FF5E is EF BD 80-9E, U+3000 is E3 80 80. Lead bytes
    // never occur inside a sequence, so a byte scan finds them; untouched text is moved in bulk.
    std::size_t w = 0;
    std::size_t copied = 0;
    for (std::size_t i = 0; i + 2 < s.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 != 0xEF && b0 != 0xE3) continue;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        const auto b2 = static_cast<unsigned char>(s[i + 2]);
        char ascii = 0;
        if (b0 == 0xEF && b1 == 0xBC && b2 >= 0x81 && b2 <= 0xBF) {
            ascii = static_cast<char>(b2 - 0x60);
        } else if (b0 == 0xEF && b1 == 0xBD && b2 >= 0x80 && b2 <= 0x9E) {
            ascii = static_cast<char>(b2 - 0x20);
        } else if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) {
            ascii = ' ';
        } else {
            continue;
        }
        move_down(s, w, copied, i);
        s[w++] = ascii;
        i += 2;
        copied = i + 1;
    }
    move_down(s, w, copied, s.size());
    s.resize(w);
}

// Every old form and its common form are three-byte characters, so each is replaced where it stands.
constexpr bool three_byte(char32_t cp) {
    return cp >= 0x800 && cp <= 0xFFFF;
}
static_assert([] {
    for (const auto& e : OLD_TO_NEW) {
        if (!three_byte(e.from) || !three_byte(e.to)) return false;
    }
    return true;
}());

// Only well-formed UTF-8 comes here (NFKC's output): every old form is a three-byte character
// with a lead byte E4-E9, and any other byte is stepped over without decoding.
void replace_old_forms_in_place(std::string& s) {
    const std::size_t n = s.size();
    for (std::size_t i = 0; i + 2 < n;) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0xE4 || b0 > 0xE9) {
            ++i;
            continue;
        }
        const auto cp = static_cast<char32_t>((b0 & 0x0F) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6 |
                                              (static_cast<unsigned char>(s[i + 2]) & 0x3F));
        if (const char32_t c = common_form(cp); c != cp) {
            s[i] = static_cast<char>(0xE0 | (c >> 12));
            s[i + 1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s[i + 2] = static_cast<char>(0x80 | (c & 0x3F));
        }
        i += 3;
    }
}

// The code point of the three-byte sequence at `at`, or 0 when none starts there.
char32_t three_byte_cp(std::string_view s, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(s[at]);
    const auto b1 = static_cast<unsigned char>(s[at + 1]);
    const auto b2 = static_cast<unsigned char>(s[at + 2]);
    if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return 0;
    return static_cast<char32_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
}

// Where the blanks before `at` begin, not reaching back before `floor`.
std::size_t blanks_before(std::string_view s, std::size_t at, std::size_t floor) {
    while (at > floor) {
        std::size_t start = at - 1;
        while (start > floor && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t end = start;
        if (!is_space(next_cp(s, end)) || end != at) break;
        at = start;
    }
    return at;
}

#ifdef __SSE2__
using byte_blocks::bytes_in;
#endif

// A byte where a decimal digit may begin: an ASCII digit, or a lead byte outside E3-E9 (kana and
// ideographs, no digit among them).
bool may_begin_digit(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 0xC0 && (b < 0xE3 || b > 0xE9));
}

#ifdef __x86_64__
using byte_blocks::bytes_in32;

[[gnu::target("avx2")]] inline __m256i bytes_eq32(__m256i v, char c) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

[[gnu::target("avx2")]] std::size_t next_digit_candidate_avx2(std::string_view s, std::size_t from) {
    for (; from + 32 <= s.size(); from += 32) {
        const __m256i v = load32(s.data() + from);
        const __m256i lead = _mm256_cmpeq_epi8(_mm256_max_epu8(v, _mm256_set1_epi8(static_cast<char>(0xC0))), v);
        const __m256i hit =
            _mm256_or_si256(bytes_in32(v, '0', '9'), _mm256_andnot_si256(bytes_in32(v, 0xE3, 0xE9), lead));
        if (const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hit))) {
            return from + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
    while (from < s.size() && !may_begin_digit(static_cast<unsigned char>(s[from]))) ++from;
    return from;
}

[[gnu::target("avx2")]] std::size_t next_blank_or_break_avx2(const char* p, std::size_t from, std::size_t n) {
    for (; from + 32 <= n; from += 32) {
        const __m256i v = load32(p + from);
        const __m256i hit = _mm256_or_si256(
            _mm256_or_si256(bytes_eq32(v, '\n'), bytes_eq32(v, '\r')),
            _mm256_or_si256(_mm256_or_si256(bytes_eq32(v, ' '), bytes_eq32(v, '\t')), bytes_eq32(v, '\xC2')));
        if (const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hit))) {
            return from + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
    while (from < n && p[from] != '\n' && p[from] != '\r' && p[from] != ' ' && p[from] != '\t' && p[from] != '\xC2') {
        ++from;
    }
    return from;
}
#endif

#ifdef __SSE2__
__m128i digit_candidates16(__m128i v) {
    return _mm_or_si128(bytes_in(v, '0', '9'), _mm_or_si128(bytes_in(v, 0xC0, 0xE2), bytes_in(v, 0xEA, 0xFF)));
}

__m128i blanks_or_breaks16(__m128i v) {
    return _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2)))));
}
#endif

// The first byte at or after `from` where a digit may begin, or the end; a character starts there.
// Sixteen bytes at a time where the processor allows, then 32 with AVX2 when the first sixteen hold
// none: most of a text is stepped over, and a text where candidates lie close pays no more.
std::size_t next_digit_candidate(std::string_view s, std::size_t from) {
#ifdef __SSE2__
    for (; from + 16 <= s.size(); from += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + from));
        if (const int mask = _mm_movemask_epi8(digit_candidates16(v))) {
            return from + static_cast<std::size_t>(__builtin_ctz(mask));
        }
#ifdef __x86_64__
        if (HAS_AVX2) return next_digit_candidate_avx2(s, from + 16);
#endif
    }
#endif
    while (from < s.size() && !may_begin_digit(static_cast<unsigned char>(s[from]))) ++from;
    return from;
}

// The first line break, space, tab or lead byte of a no-break space (C2) at or after `from`, or `n`;
// searched as next_digit_candidate searches.
std::size_t next_blank_or_break(const char* p, std::size_t from, std::size_t n) {
#ifdef __SSE2__
    for (; from + 16 <= n; from += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
        if (const int mask = _mm_movemask_epi8(blanks_or_breaks16(v))) {
            return from + static_cast<std::size_t>(__builtin_ctz(mask));
        }
#ifdef __x86_64__
        if (HAS_AVX2) return next_blank_or_break_avx2(p, from + 16, n);
#endif
    }
#endif
    while (from < n && p[from] != '\n' && p[from] != '\r' && p[from] != ' ' && p[from] != '\t' && p[from] != '\xC2') {
        ++from;
    }
    return from;
}

// Whether 円 (E5 86 86) or 圓 (E5 9C 93) starts at `at`.
bool yen_at(std::string_view s, std::size_t at) {
    if (at + 3 > s.size() || s[at] != '\xE5') return false;
    return (s[at + 1] == '\x86' && s[at + 2] == '\x86') || (s[at + 1] == '\x9C' && s[at + 2] == '\x93');
}

#ifdef __x86_64__
[[gnu::target("avx2")]] std::size_t find_yen_avx2(std::string_view s, std::size_t from) {
    const __m256i lead = _mm256_set1_epi8(static_cast<char>(0xE5));
    const __m256i yen1 = _mm256_set1_epi8(static_cast<char>(0x86));
    const __m256i old1 = _mm256_set1_epi8(static_cast<char>(0x9C));
    const __m256i old2 = _mm256_set1_epi8(static_cast<char>(0x93));
    for (; from + 34 <= s.size(); from += 32) {
        const char* at = s.data() + from;
        const __m256i b1 = load32(at + 1);
        const __m256i b2 = load32(at + 2);
        const __m256i hit = _mm256_and_si256(
            _mm256_cmpeq_epi8(load32(at), lead),
            _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(b1, yen1), _mm256_cmpeq_epi8(b2, yen1)),
                            _mm256_and_si256(_mm256_cmpeq_epi8(b1, old1), _mm256_cmpeq_epi8(b2, old2))));
        if (const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hit))) {
            return from + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
    for (; from < s.size(); ++from) {
        if (yen_at(s, from)) return from;
    }
    return std::string_view::npos;
}
#endif

// The first 円 or 圓 at or after `from`. 32 or 16 positions at a time where the processor allows:
// the search runs over the whole text, and a yen sign is rare in it.
std::size_t find_yen(std::string_view s, std::size_t from) {
#ifdef __x86_64__
    if (HAS_AVX2) return find_yen_avx2(s, from);
#endif
#ifdef __SSE2__
    const __m128i lead = _mm_set1_epi8(static_cast<char>(0xE5));
    const __m128i yen1 = _mm_set1_epi8(static_cast<char>(0x86));
    const __m128i old1 = _mm_set1_epi8(static_cast<char>(0x9C));
    const __m128i old2 = _mm_set1_epi8(static_cast<char>(0x93));
    for (; from + 18 <= s.size(); from += 16) {
        const char* at = s.data() + from;
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
        const __m128i hit = _mm_and_si128(
            _mm_cmpeq_epi8(b0, lead), _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(b1, yen1), _mm_cmpeq_epi8(b2, yen1)),
                                                   _mm_and_si128(_mm_cmpeq_epi8(b1, old1), _mm_cmpeq_epi8(b2, old2))));
        if (const int mask = _mm_movemask_epi8(hit)) return from + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; from < s.size(); ++from) {
        if (yen_at(s, from)) return from;
    }
    return std::string_view::npos;
}

// Each leftmost match of: optional 金 and blanks, a numeral (not starting with a large unit),
// then 円 or 圓 directly. A positive value replaces the whole match with grouped digits and 円.
// A value that overflows 64 bits leaves the match unchanged: no invented amount. Returns false,
// leaving `out` alone, when nothing changes.
// Every match ends in a 円, so the text is searched for those and read backwards from each: the
// numeral characters before it (all three bytes long), the numeral from the first that may begin
// one, and 金 and blanks before a numeral that takes the whole run.
bool convert_kansuji_amounts_into(std::string_view s, std::string& out) {
    bool changed = false;
    std::size_t copied = 0;
    std::size_t floor = 0;  // the end of the last 円: nothing before it joins a later match
    for (std::size_t yen = find_yen(s, 0); yen != std::string_view::npos; yen = find_yen(s, floor)) {
        const std::size_t low = floor;
        floor = yen + 3;
        std::size_t run = yen;
        while (run >= low + 3 && is_kansuji_char(three_byte_cp(s, run - 3))) run -= 3;
        std::size_t begin = run;
        while (begin < yen && !starts_kansuji_amount(three_byte_cp(s, begin))) begin += 3;
        if (begin == yen) continue;
        std::size_t match_begin = begin;
        if (begin == run) {
            const std::size_t blanks = blanks_before(s, begin, low);
            if (blanks >= low + 3 && three_byte_cp(s, blanks - 3) == U'金') match_begin = blanks - 3;
        }
        const KansujiValue v = parse_kansuji_checked(s.substr(begin, yen - begin));
        if (v.overflow || v.value <= 0) continue;
        if (!changed) {
            out.clear();
            // Room for digits longer than their numerals; untouched room costs no memory.
            out.reserve(s.size() + s.size() / 8 + 32);
            changed = true;
        }
        out.append(s.substr(copied, match_begin - copied));
        out += format_yen(v.value);
        out += "円";
        copied = floor;
    }
    if (changed) out.append(s.substr(copied));
    return changed;
}

// The end of the ASCII digits from `from`.
std::size_t ascii_digits_end(std::string_view s, std::size_t from) {
    while (from < s.size() && s[from] >= '0' && s[from] <= '9') ++from;
    return from;
}

// Whether the character at `at`, after a run of digits, may be a digit or a separator: a comma, a
// space, or a character outside ASCII but for the kana and ideographs (U+3001-9FFF).
bool may_continue_amount(std::string_view s, std::size_t at) {
    if (at >= s.size()) return false;
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80) return b == ',' || b == ' ' || (b >= '\t' && b <= '\r');
    if (b == 0xE3) return at + 2 < s.size() && s[at + 1] == '\x80' && s[at + 2] == '\x80';
    return b < 0xE4 || b > 0xE9;
}

// Moves the digits of s[from, to) down to s[w] without the separators between them.
void move_down_without_separators(std::string& s, std::size_t& w, std::size_t from, std::size_t to) {
    for (std::size_t q = from; q < to;) {
        const std::size_t c = q;
        const char32_t cp = next_cp(s, q);
        if (cp == ',' || is_space(cp)) continue;
        if (q - c == 1) {
            s[w++] = s[c];
        } else {
            move_down(s, w, c, q);
        }
    }
}

// Each leftmost match of one to three digits followed by groups of one separator (comma or
// any white space) and three digits loses its separators. No boundary on either side.
void normalize_amount_separators_in_place(std::string& s) {
    std::size_t w = 0;
    std::size_t copied = 0;
    std::size_t pos = 0;
    auto digit_at = [&](std::size_t& p) {
        if (p >= s.size()) return false;
        std::size_t q = p;
        if (!is_decimal_digit(next_cp(s, q))) return false;
        p = q;
        return true;
    };
    while (true) {
        pos = next_digit_candidate(s, pos);
        if (pos >= s.size()) break;
        if (const std::size_t after = ascii_digits_end(s, pos); after > pos && !may_continue_amount(s, after)) {
            pos = after;
            continue;
        }
        std::size_t p = pos;
        if (!is_decimal_digit(next_cp(s, p))) {
            pos = p;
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
        const std::size_t match_begin = count < 3 ? pos : last[count % 3];
        std::size_t match_end = run_end;
        std::size_t groups = 0;
        while (match_end < s.size()) {
            std::size_t q = match_end;
            const char32_t sep = next_cp(s, q);
            if (sep != ',' && !is_space(sep)) break;
            if (!digit_at(q) || !digit_at(q) || !digit_at(q)) break;
            match_end = q;
            ++groups;
        }
        if (groups == 0) {
            pos = run_end;
            continue;
        }
        move_down(s, w, copied, match_begin);
        move_down_without_separators(s, w, match_begin, match_end);
        copied = pos = match_end;
    }
    move_down(s, w, copied, s.size());
    s.resize(w);
}

// White space as strip() sees it, for the character at `pos`; its length goes to `len`.
[[gnu::noinline]] bool other_space_at(std::string_view s, std::size_t pos, std::size_t& len) {
    std::size_t p = pos;
    const char32_t cp = next_cp(s, p);
    len = p - pos;
    return is_unicode_space(cp);
}

inline bool space_at(std::string_view s, std::size_t pos, std::size_t& len) {
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
        len = 1;
        return b == ' ' || (b >= '\t' && b <= '\r');
    }
    // White space outside ASCII has the lead byte C2, E1, E2 or E3 (only U+3000 there): most
    // characters of a Japanese line are told apart without decoding them.
    if (b == 0xE3) {
        len = 3;
        return pos + 2 < s.size() && s[pos + 1] == '\x80' && s[pos + 2] == '\x80';
    }
    if (b >= 0xE4 || (b >= 0xC3 && b <= 0xE0)) return false;
    return other_space_at(s, pos, len);
}

bool is_blank_at(const char* p, std::size_t r, std::size_t n) {
    return p[r] == ' ' || p[r] == '\t' || (p[r] == '\xC2' && r + 1 < n && p[r + 1] == '\xA0');
}

// Copies the line from `r` down to `o` with each run of spaces, tabs and no-break spaces made one
// space, up to the line break; returns where reading and writing stopped.
Positions copy_line_collapsed(char* p, std::size_t n, std::size_t r, std::size_t o) {
    while (r < n) {
        const std::size_t stop = next_blank_or_break(p, r, n);
        if (o != r) std::memmove(p + o, p + r, stop - r);
        o += stop - r;
        r = stop;
        if (r == n || p[r] == '\n' || p[r] == '\r') break;
        if (is_blank_at(p, r, n)) {
            while (r < n && is_blank_at(p, r, n)) r += p[r] == '\xC2' ? 2 : 1;
            p[o++] = ' ';
            continue;
        }
        p[o++] = p[r++];  // a C2 lead byte of another character
    }
    return {r, o};
}

// The end of [from, to) without its trailing white space.
std::size_t strip_end(const char* p, std::size_t from, std::size_t to) {
    while (to > from) {
        std::size_t start = to - 1;
        while (start > from && (static_cast<unsigned char>(p[start]) & 0xC0) == 0x80) --start;
        std::size_t len = 0;
        if (!space_at(std::string_view(p, to), start, len)) break;
        to = start;
    }
    return to;
}

// Line breaks (CRLF, then a lone CR) become LF; runs of spaces, tabs and no-break spaces become one
// space; three or more line feeds become two; every line is stripped, then the whole text. One pass:
// a run of empty lines after a line keeps one empty line, lines left empty by stripping count as
// lines, and the empty lines at either end go.
void collapse_whitespace_in_place(std::string& s) {
    const std::size_t n = s.size();
    char* const p = s.data();
    const std::string_view view(s);
    std::size_t w = 0;
    std::size_t r = 0;
    std::size_t empty_lines = 0;  // held back until a line with text follows
    bool text_seen = false;       // a line with text was written
    bool last_raw_empty = false;  // the line before had no character at all
    while (r < n) {
        const std::size_t line_start = r;
        // Leading white space of the line (before any blank run is collapsed: the same characters).
        std::size_t len = 0;
        while (r < n && p[r] != '\n' && p[r] != '\r' && space_at(view, r, len)) r += len;
        // The line breaks before the line go where it was read from, so it is written after them.
        const std::size_t out_start = w + (text_seen ? empty_lines + 1 : 0);
        const Positions line = copy_line_collapsed(p, n, r, out_start);
        r = line.read;
        const bool raw_empty = r == line_start;
        if (const std::size_t end = strip_end(p, out_start, line.write); end > out_start) {
            // Mostly one or two line feeds: written here rather than by a call.
            if (text_seen) {
                for (std::size_t i = w; i < out_start; ++i) p[i] = '\n';
            }
            w = end;
            text_seen = true;
            empty_lines = 0;
        } else if (!(raw_empty && last_raw_empty)) {
            ++empty_lines;
        }
        last_raw_empty = raw_empty;
        if (r < n) r += p[r] == '\r' && r + 1 < n && p[r + 1] == '\n' ? 2 : 1;
    }
    s.resize(w);
}

}  // namespace

std::string nfkc(std::string_view text) {
    return compose_nfkc(std::string(text), Utf8::unchecked, OldForms::keep);
}

namespace normalizer_detail {

std::string to_halfwidth(std::string_view s) {
    std::string out(s);
    to_halfwidth_in_place(out);
    return out;
}

std::string replace_old_forms(std::string_view s) {
    std::string out(s);
    replace_old_forms_in_place(out);
    return out;
}

std::string convert_kansuji_amounts(std::string_view s) {
    std::string out;
    if (!convert_kansuji_amounts_into(s, out)) out = s;
    return out;
}

std::string normalize_amount_separators(std::string_view s) {
    std::string out(s);
    normalize_amount_separators_in_place(out);
    return out;
}

std::string collapse_whitespace(std::string_view s) {
    std::string out(s);
    collapse_whitespace_in_place(out);
    return out;
}

bool composes_without_icu(char32_t cp) {
    std::string s;
    append_utf8(s, cp);
    return quick_form(s, 0);
}

std::string nfkc_by_icu_alone(std::string_view s) {
    std::string out;
    append_icu_nfkc(nfkc_instance(), s, out);
    return out;
}

}  // namespace normalizer_detail

namespace {

// The steps after NFKC (which has replaced the old forms on its way). The width step has nothing
// left to do there: NFKC already maps U+FF01-FF5E and U+3000 to ASCII, so it is not run again.
std::string normalize_composed(std::string a) {
    // A second buffer only when a kanji amount is rewritten (its digits may be longer).
    if (std::string b; convert_kansuji_amounts_into(a, b)) a.swap(b);
    normalize_amount_separators_in_place(a);
    collapse_whitespace_in_place(a);
    return a;
}

}  // namespace

std::string normalize(std::string_view text) {
    if (text.empty()) return {};
    return normalize_composed(compose_nfkc(std::string(text), Utf8::unchecked, OldForms::replace));
}

std::string normalize_taken(std::string text, Utf8 utf8) {
    if (text.empty()) return {};
    return normalize_composed(compose_nfkc(std::move(text), utf8, OldForms::replace));
}

// Saturates at the largest int64 value when the numeral does not fit.
std::int64_t parse_kansuji(std::string_view s) {
    return parse_kansuji_checked(s).value;
}

}  // namespace orvanta
