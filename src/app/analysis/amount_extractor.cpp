#include "app/analysis/amount_extractor.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>

#include "app/base/byte_blocks.hpp"
#include "app/base/errors.hpp"
#include "app/base/regex.hpp"
#include "app/base/term_matcher.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

constexpr std::size_t PRECEDING_LENGTH = 80;
constexpr std::string_view GENERIC_LABEL = "total";
constexpr std::string_view GENERIC_DISPLAY = "金額（汎用候補）";
constexpr std::size_t AFTER_LENGTH = 12;

constexpr std::string_view DEFAULT_PERIOD_KEYWORD_PATTERN =
    "契約期間|本契約の有効期間|有効期間|本契約の期間|契約の期間|期間";
constexpr std::array<std::string_view, 4> DEFAULT_UNIT_YEAR_KEYWORDS{"年", "か年", "ヵ年", "ヶ年"};
constexpr std::array<std::string_view, 4> DEFAULT_UNIT_MONTH_KEYWORDS{"か月", "ヵ月", "ヶ月", "箇月"};
constexpr std::string_view DEFAULT_RATIONALE_NOTE =
    "月額×契約期間により推定総額を算出（自動更新・期間不明の場合は要確認）";
constexpr AmountStatus DEFAULT_UNIT_PRICE_ONLY_STATUS = AmountStatus::NeedsReview;
constexpr std::string_view DEFAULT_UNIT_PRICE_ONLY_NOTE =
    "単価のみ記載されています。数量・期間との関係で記載金額が確定するかは要確認です。";

// Brackets that would hide a keyword from the context test; they become spaces.
constexpr std::array<char32_t, 12> CONTEXT_BRACKETS{U'（', U'）', U'(',  U')',  U'【', U'】',
                                                    U'「', U'」', U'『', U'』', U'〔', U'〕'};

// A match of an amount pattern, as offsets into the text.
struct AmountMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t number_begin = 0;
    std::size_t number_end = 0;
    char unit = 0;  // 'm' for 万, 'o' for 億, 0 for none
};

struct AmountHit {
    std::int64_t value = 0;
    std::size_t match_begin = 0;
    std::size_t begin = 0;  // byte offset of the number
    std::size_t end = 0;    // byte offset just after the match
};

// The labels the extractor tells apart, so that each candidate's label is compared once.
enum class LabelKind : std::uint8_t {
    other,
    total,
    tax_excluded,
    tax_included,
    consumption_tax,
    monthly,
    annual,
    cap,
    unit_price
};

LabelKind label_kind(std::string_view label) {
    constexpr std::array<std::pair<std::string_view, LabelKind>, 8> KINDS{{
        {"total", LabelKind::total},
        {"tax_excluded", LabelKind::tax_excluded},
        {"tax_included", LabelKind::tax_included},
        {"consumption_tax", LabelKind::consumption_tax},
        {"monthly", LabelKind::monthly},
        {"annual", LabelKind::annual},
        {"cap", LabelKind::cap},
        {"unit_price", LabelKind::unit_price},
    }};
    for (const auto& [name, kind] : KINDS) {
        if (label == name) return kind;
    }
    return LabelKind::other;
}

// Where an amount stands, for the tax that belongs to a figure: its line number, its label and
// whether its line says that the tax is paid on top of the price.
struct HitPlace {
    std::size_t line = 0;
    LabelKind kind = LabelKind::other;
    bool tax_on_top = false;
};

struct LabelRule {
    std::string label;
    std::string display;
    std::vector<std::string> keywords;
    LabelKind kind = LabelKind::other;
    int priority = 1;
    bool also_after = false;       // the tax labels may stand just after the amount
    bool also_after_line = false;  // a unit price's rate ("(1運行当たり)") too, on the amount's line
};

// 金, the yen sign, the number (grouped form first), an optional 億 or 万, and 円 with an optional 也.
constexpr std::string_view AMOUNT_PATTERN = R"((?:金\s*)?¥?\s*(\d{1,3}(?:,\d{3})++|\d+)(?:\s*(億|万))?\s*円也?)";

// Start positions that cannot match once every earlier position failed, skipped so that long runs
// of digits, digit groups or blanks cost linear time instead of quadratic:
// - a digit inside a digit run, except three digits before a comma (the only place a new grouped number
//   can begin: "1234,567円" holds "234,567円");
// - a group of exactly three digits after "digit,": the number before the comma already tried it;
// - a blank after a blank.
// The groups are possessive: giving one back leaves a comma, where nothing after the number can
// match. Neither change alters a match (the amount extractor test compares against the plain pattern).
constexpr std::string_view DEAD_START_GUARD = R"((?!(?<=\d)(?!\d{3},)\d|(?<=\d,)\d{3}(?!\d)|(?<=\s)\s))";

const Regex& amount_pattern() {
    static const Regex re(std::string(DEAD_START_GUARD) + std::string(AMOUNT_PATTERN));
    return re;
}

// A yen sign and a number without 円, as invoices and schedules write it: "¥1,650,000(税込)",
// "¥330,000-", "¥1,650,000.-". The number must end there: a decimal part, a further digit or a
// hyphen before a digit (a code, a range) makes it no amount. Anchored at the sign.
constexpr std::string_view YEN_SIGN_PATTERN = R"(\G¥\s*+(\d{1,3}(?:,\d{3})++|\d++)(?:\.-|-(?!\d)|(?![\d.,-])))";

const Regex& yen_sign_pattern() {
    static const Regex re(YEN_SIGN_PATTERN);
    return re;
}

int label_priority(std::string_view label) {
    if (label == "consumption_tax") return 5;
    if (label == "tax_excluded" || label == "tax_included") return 4;
    if (label == "monthly" || label == "annual" || label == "cap" || label == "min_guarantee") return 3;
    if (label == "unit_price") return 2;
    return 1;
}

// The brackets in UTF-8. In a well-formed text a byte run equal to one of them is that character.
const std::array<std::string, CONTEXT_BRACKETS.size()>& context_bracket_bytes() {
    static const auto bytes = [] {
        std::array<std::string, CONTEXT_BRACKETS.size()> out;
        for (std::size_t i = 0; i < out.size(); ++i) append_utf8(out[i], CONTEXT_BRACKETS[i]);
        return out;
    }();
    return bytes;
}

// The third bytes of the three-byte brackets that start with E3 80 and with EF BC: every bracket
// but '(' and ')' does.
struct BracketBytes {
    std::array<bool, 256> after_e3_80{};
    std::array<bool, 256> after_ef_bc{};
};

const BracketBytes& bracket_bytes() {
    static const BracketBytes bytes = [] {
        BracketBytes out;
        for (const std::string& b : context_bracket_bytes()) {
            if (b.size() != 3) continue;
            const auto third = static_cast<unsigned char>(b[2]);
            if (b.starts_with("\xE3\x80")) out.after_e3_80[third] = true;
            if (b.starts_with("\xEF\xBC")) out.after_ef_bc[third] = true;
        }
        return out;
    }();
    return bytes;
}

// The length of the bracket at `pos`, or 0. The text is well-formed UTF-8 (an ill-formed text fails
// the amount search first), so it is read as bytes.
std::size_t bracket_at(std::string_view s, std::size_t pos, const BracketBytes& brackets) {
    const auto byte = static_cast<unsigned char>(s[pos]);
    if (byte == '(' || byte == ')') return 1;
    if ((byte != 0xE3 && byte != 0xEF) || pos + 2 >= s.size()) return 0;
    const auto second = static_cast<unsigned char>(s[pos + 1]);
    const auto third = static_cast<unsigned char>(s[pos + 2]);
    const bool found =
        byte == 0xE3 ? second == 0x80 && brackets.after_e3_80[third] : second == 0xBC && brackets.after_ef_bc[third];
    return found ? 3 : 0;
}

// The offset of the last `c` in `s`, or npos: std::string_view::rfind goes byte by byte.
std::size_t last_of(std::string_view s, char c) {
    const void* at = ::memrchr(s.data(), c, s.size());
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - s.data()) : std::string_view::npos;
}

constexpr std::string_view YEN = "円";
constexpr std::string_view NARI = "也";
constexpr std::string_view YEN_SIGN = "¥";

// A character that can stand in an amount before its 円: 金, ¥, a blank (\s), a digit (\d), a comma,
// 億 or 万. Generous on purpose: a character too many only widens the stretch that is searched.
bool amount_char(char32_t cp) {
    if (cp < 0x80) {
        const bool blank = cp == ' ' || (cp >= '\t' && cp <= '\r') || (cp >= 0x1C && cp <= 0x1F);
        return (cp >= '0' && cp <= '9') || cp == ',' || blank;
    }
    if (cp == U'金' || cp == U'¥' || cp == U'億' || cp == U'万' || cp == 0x180E) return true;
    // Kana and the common ideographs, most of what stands before an amount, are letters.
    if ((cp >= 0x3041 && cp <= 0x30FF) || (cp >= 0x4E00 && cp <= 0x9FFF)) return false;
    const auto c = static_cast<UChar32>(cp);
    const auto type = u_charType(c);
    return u_isUWhiteSpace(c) || type == U_DECIMAL_DIGIT_NUMBER || type == U_SPACE_SEPARATOR ||
           type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Group 1 is the number, group 2 the unit.
AmountMatch to_amount_match(std::string_view text, std::span<const std::pair<std::size_t, std::size_t>> groups) {
    AmountMatch m;
    m.begin = groups[0].first;
    m.end = groups[0].second;
    m.number_begin = groups[1].first;
    m.number_end = groups[1].second;
    if (groups.size() > 2 && groups[2].first != std::string_view::npos) {
        const std::string_view unit = text.substr(groups[2].first, groups[2].second - groups[2].first);
        if (unit == "万") m.unit = 'm';
        if (unit == "億") m.unit = 'o';
    }
    return m;
}

bool ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// The match of the amount pattern from `start`, the first character of the run of amount characters
// before the 円 at `yen`, when the run has the common form: 金 and ¥ each at most once and spaces
// after them, then ASCII digits, plain or in well-formed groups of three. No start-position guard applies at a run's
// start, and the pattern's leftmost match is then the whole run and its 円 (with the 也 up to
// `limit`); any other run is left to the pattern.
std::optional<AmountMatch> plain_amount(std::string_view text, std::size_t start, std::size_t yen, std::size_t limit) {
    constexpr std::string_view KIN = "金";
    constexpr std::size_t GROUP = 3;
    std::size_t p = start;
    const auto skip_spaces = [&] {
        while (p < yen && text[p] == ' ') ++p;
    };
    if (text.substr(p, KIN.size()) == KIN) {
        p += KIN.size();
        skip_spaces();
    }
    if (text.substr(p, YEN_SIGN.size()) == YEN_SIGN) p += YEN_SIGN.size();
    skip_spaces();
    const std::size_t number_begin = p;
    while (p < yen && ascii_digit(text[p])) ++p;
    const std::size_t lead = p - number_begin;
    if (lead == 0) return std::nullopt;
    if (p < yen) {
        // 1 to 3 digits, then one or more groups of a comma and three digits.
        if (lead > GROUP) return std::nullopt;
        while (p < yen) {
            if (yen - p < GROUP + 1 || text[p] != ',') return std::nullopt;
            for (std::size_t i = 1; i <= GROUP; ++i) {
                if (!ascii_digit(text[p + i])) return std::nullopt;
            }
            p += GROUP + 1;
        }
    }
    AmountMatch m;
    m.begin = start;
    m.end = limit;
    m.number_begin = number_begin;
    m.number_end = yen;
    return m;
}

// The 円 of the text, read from its scan when the scan holds them and searched for otherwise, at
// or after offsets that never decrease.
class YenMarks {
public:
    explicit YenMarks(const TermHits& hits) : text_(hits.text()) {
        const std::size_t id = hits.scanned() ? hits.matcher().id_of(YEN) : TermMatcher::npos;
        if (id != TermMatcher::npos) {
            starts_ = hits.starts_of(id);
            indexed_ = true;
        }
    }

    // The first 円 at or after `from`, or npos.
    std::size_t next(std::size_t from) {
        if (!indexed_) return find_mark(text_, YEN, from);
        while (next_ < starts_.size() && starts_[next_] < from) ++next_;
        return next_ < starts_.size() ? starts_[next_] : std::string_view::npos;
    }

private:
    std::string_view text_;
    std::span<const std::uint32_t> starts_;
    std::size_t next_ = 0;
    bool indexed_ = false;
};

// The matches of amount_pattern().find_all(text), found without trying every position of a long
// text. A match ends at a 円 and holds nothing but amount characters before it, so the leftmost
// match from `pos` starts within the run of amount characters just before the first 円 after
// `pos`, or at a later 円. The pattern is searched for in that run only, on the text cut after the
// 円 (and a 也 after it): nothing the pattern looks at from a start in the run lies beyond the 円,
// except the 也 that may follow, so each search answers as the search of the whole text would.
std::vector<AmountMatch> amount_matches(const TermHits& hits, bool well_formed) {
    const std::string_view text = hits.text();
    std::vector<AmountMatch> out;
    // Ill-formed text is reported by the full search, as it always was.
    if (!well_formed) {
        for (const RegexMatch& m : amount_pattern().find_all(text)) out.push_back(to_amount_match(text, m.groups));
        return out;
    }
    std::array<std::pair<std::size_t, std::size_t>, 3> groups{};
    std::size_t pos = 0;
    YenMarks yens(hits);
    for (std::size_t yen = yens.next(0); yen != std::string_view::npos; yen = yens.next(pos)) {
        std::size_t start = yen;
        while (start > pos) {
            std::size_t prev = start - 1;
            while (prev > pos && (static_cast<unsigned char>(text[prev]) & 0xC0) == 0x80) --prev;
            std::size_t p = prev;
            if (!amount_char(next_cp(text, p))) break;
            start = prev;
        }
        std::size_t limit = yen + YEN.size();
        if (text.substr(limit, NARI.size()) == NARI) limit += NARI.size();
        if (const auto plain = plain_amount(text, start, yen, limit)) {
            out.push_back(*plain);
            pos = plain->end;
            continue;
        }
        // The text was checked as a whole.
        if (!amount_pattern().search_into(text.substr(0, limit), start, Utf8Check::skip, groups)) {
            pos = yen + YEN.size();
            continue;
        }
        out.push_back(to_amount_match(text, groups));
        pos = out.back().end;
    }
    return out;
}

// The yen-sign amounts without 円, merged in text order into the 円 amounts and given to `emit`
// one by one. A sign that a 円 amount already holds is skipped. One anchored match per sign: each
// digit is read once.
template <typename Emit>
void merge_yen_sign_matches(std::string_view text, bool well_formed, const std::vector<AmountMatch>& yen_matches,
                            Emit&& emit) {
    std::size_t next = 0;  // the first 円 amount not yet given
    if (well_formed) {
        std::array<std::pair<std::size_t, std::size_t>, 2> groups{};
        for (std::size_t sign = text.find(YEN_SIGN); sign != std::string_view::npos;
             sign = text.find(YEN_SIGN, sign + YEN_SIGN.size())) {
            while (next < yen_matches.size() && yen_matches[next].end <= sign) emit(yen_matches[next++]);
            if (next < yen_matches.size() && yen_matches[next].begin <= sign) continue;
            // The search sees the sign's own run of number characters and one character more (what the
            // pattern looks at), so that each search costs that run only.
            std::size_t limit = sign + YEN_SIGN.size();
            while (limit < text.size()) {
                std::size_t p = limit;
                const char32_t cp = next_cp(text, p);
                const bool number_char = cp == '.' || cp == '-' ||
                                         (amount_char(cp) && cp != U'¥' && cp != U'金' && cp != U'億' && cp != U'万');
                limit = p;
                if (!number_char) break;
            }
            if (!yen_sign_pattern().search_into(text.substr(0, limit), sign, Utf8Check::skip, groups)) continue;
            const AmountMatch m = to_amount_match(text, groups);
            // A 円 amount that starts inside this one (the number runs into it) wins.
            if (next < yen_matches.size() && yen_matches[next].begin < m.end) continue;
            emit(m);
        }
    }
    while (next < yen_matches.size()) emit(yen_matches[next++]);
}

// The value of a number of ASCII digits and commas that cannot overflow, as digits_value gives it;
// nullopt for any other number, which digits_value then reads.
std::optional<std::int64_t> short_ascii_value(std::string_view number) {
    constexpr int MOST_DIGITS = 18;  // 10^18 - 1 fits in an int64
    std::int64_t value = 0;
    int digits = 0;
    for (const char c : number) {
        if (c == ',') continue;
        if (!ascii_digit(c) || ++digits > MOST_DIGITS) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (digits == 0) return std::nullopt;
    return value;
}

// Every amount of the text, left to right. An amount too large for a yen integer is not an amount.
std::vector<AmountHit> find_amount_hits(const TermHits& scan) {
    const std::string_view text = scan.text();
    const bool well_formed = scan.text_is_utf8() || is_valid_utf8(text);
    const std::vector<AmountMatch> yen_matches = amount_matches(scan, well_formed);
    std::vector<AmountHit> hits;
    hits.reserve(yen_matches.size());
    merge_yen_sign_matches(text, well_formed, yen_matches, [&](const AmountMatch& m) {
        const std::string_view number = text.substr(m.number_begin, m.number_end - m.number_begin);
        auto value = short_ascii_value(number);
        if (!value) value = digits_value(number);
        if (!value) return;
        if (m.unit == 'm') value = checked_mul(*value, 10'000);
        if (m.unit == 'o') value = checked_mul(*value, 100'000'000);
        if (!value) return;
        hits.push_back(AmountHit{*value, m.begin, m.number_begin, m.end});
    });
    return hits;
}

std::vector<LabelRule> read_label_rules(const RuleValue& amount_rules) {
    std::vector<LabelRule> rules;
    for (const RuleValue& entry : list_at(amount_rules, "amount_labels").as_list()) {
        LabelRule r;
        r.label = text_or(entry, "label", "");
        r.display = text_or(entry, "display", r.label);
        for (std::string& k : term_list(entry, "keywords")) {
            if (!k.empty()) r.keywords.push_back(std::move(k));
        }
        r.kind = label_kind(r.label);
        r.priority = label_priority(r.label);
        r.also_after = r.kind == LabelKind::tax_excluded || r.kind == LabelKind::tax_included;
        r.also_after_line = r.kind == LabelKind::unit_price;
        rules.push_back(std::move(r));
    }
    return rules;
}

// Every label keyword of the rule file, so that the scan of the text finds them.
std::vector<std::string> label_keywords(const RuleSet& rules) {
    std::vector<std::string> terms;
    for (const RuleValue& entry : list_at(rules.amount_rules(), "amount_labels").as_list()) {
        for (std::string& k : term_list(entry, "keywords")) terms.push_back(std::move(k));
    }
    return terms;
}

bool is_tax_attribute(const LabelRule& r) {
    return r.kind == LabelKind::tax_excluded || r.kind == LabelKind::tax_included;
}

bool is_periodic(const LabelRule& r) {
    return r.kind == LabelKind::monthly || r.kind == LabelKind::annual;
}

bool holds_bracket(std::string_view keyword) {
    const auto& brackets = context_bracket_bytes();
    return std::any_of(brackets.begin(), brackets.end(), [&](const std::string& b) { return contains(keyword, b); });
}

// Which label rules have a keyword in the words before an amount (the 80 characters before it, its
// brackets turned into spaces) and in the 12 characters after it (as written), for amounts taken in
// text order.
//
// A keyword the scan of the text found is read from the scan's hits, not searched for again: the
// context before the amount differs from the text only where a bracket became a space, so a
// keyword without a space or a bracket lies in the context exactly where it lies in the text. A
// keyword with a space is also tried wherever a bracket became a space; one with a bracket is
// never in the context. A keyword the scan does not hold is searched for in the windows.
class LabelKeywords {
public:
    LabelKeywords(const TermHits& hits, const std::vector<LabelRule>& rules)
        : text_(hits.text()),
          before_any_(words(rules.size())),
          before_row_(words(rules.size())),
          after_any_(words(rules.size())),
          after_line_(words(rules.size())),
          unheld_(rules.size()) {
        const TermMatcher& matcher = hits.matcher();
        // A text too long for the hits' 32-bit offsets is not scanned; it is searched window by window.
        const bool indexed = hits.scanned();
        std::vector<std::uint32_t> slot_of(indexed ? matcher.size() : 0, NO_SLOT);
        std::vector<std::uint32_t> id_of_slot;
        for (std::size_t r = 0; r < rules.size(); ++r) {
            for (const std::string& k : rules[r].keywords) {
                const std::size_t id = indexed ? matcher.id_of(k) : TermMatcher::npos;
                if (id == TermMatcher::npos) {
                    unheld_[r].emplace_back(k);
                    any_unheld_ = true;
                    continue;
                }
                if (slot_of[id] == NO_SLOT) {
                    slot_of[id] = static_cast<std::uint32_t>(keywords_.size());
                    id_of_slot.push_back(static_cast<std::uint32_t>(id));
                    keywords_.push_back(Keyword{matcher.term(id), {}, holds_bracket(k), {}});
                    for (std::size_t at = k.find(' '); at != std::string::npos; at = k.find(' ', at + 1)) {
                        keywords_.back().spaces.push_back(at);
                    }
                    if (!keywords_.back().bracketed) {
                        for (const std::size_t at : keywords_.back().spaces) spaced_.emplace_back(slot_of[id], at);
                    }
                }
                keywords_[slot_of[id]].rules.push_back(static_cast<std::uint32_t>(r));
            }
        }
        std::size_t occurrences = 0;
        for (const std::uint32_t id : id_of_slot) occurrences += hits.starts_of(id).size();
        found_.reserve(occurrences);
        for (std::uint32_t slot = 0; slot < keywords_.size(); ++slot) {
            for (const std::uint32_t at : hits.starts_of(id_of_slot[slot])) found_.push_back(Found(at, slot));
        }
        std::sort(found_.begin(), found_.end(), [](Found a, Found b) { return a.key < b.key; });
    }

    // Takes the windows of `hit`, which lies after every hit taken before.
    void take(const AmountHit& hit) {
        for (auto* bits : {&before_any_, &before_row_, &after_any_, &after_line_}) bits->clear();
        take_before(hit);
        take_after(hit);
        if (any_unheld_) search_unheld();
    }

    // Whether a keyword of rule `r` lies before the amount: in its own row only, or anywhere in the window.
    bool before(std::size_t r, bool row_only) const { return (row_only ? before_row_ : before_any_).test(r); }
    // Whether a keyword of some rule lies in the amount's own row.
    bool any_in_row() const { return before_row_.any(); }
    // Whether a keyword of rule `r` lies after the amount: on its line only, or anywhere in the window.
    bool after(std::size_t r, bool line_only) const { return (line_only ? after_line_ : after_any_).test(r); }

private:
    static constexpr std::uint32_t NO_SLOT = 0xFFFFFFFFu;

    struct Keyword {
        std::string_view text;
        std::vector<std::uint32_t> rules;  // every rule that lists it
        bool bracketed = false;
        std::vector<std::size_t> spaces;  // byte offsets of its spaces
    };
    // By start, then slot, as one integer: a plain comparison sorts faster.
    struct Found {
        static constexpr unsigned SLOT_BITS = 32;
        Found(std::uint32_t start, std::uint32_t slot) : key(std::uint64_t{start} << SLOT_BITS | slot) {}
        std::uint32_t start() const { return static_cast<std::uint32_t>(key >> SLOT_BITS); }
        std::uint32_t slot() const { return static_cast<std::uint32_t>(key); }
        std::uint64_t key = 0;
    };
    struct Bracket {
        std::size_t pos = 0;
        std::size_t length = 0;
    };
    static constexpr std::size_t DROP_BRACKETS_AFTER = 4096;

    // One bit per rule, kept from one amount to the next.
    class RuleBits {
    public:
        explicit RuleBits(std::size_t words) : words_(words, 0) {}
        void clear() { std::fill(words_.begin(), words_.end(), 0); }
        void set(std::size_t r) { words_[r / BITS] |= std::uint64_t{1} << (r % BITS); }
        bool test(std::size_t r) const { return ((words_[r / BITS] >> (r % BITS)) & 1U) != 0; }
        bool any() const {
            return std::any_of(words_.begin(), words_.end(), [](std::uint64_t w) { return w != 0; });
        }

    private:
        static constexpr std::size_t BITS = 64;
        std::vector<std::uint64_t> words_;
    };

    static std::size_t words(std::size_t rules) { return rules / 64 + 1; }

    static void mark(const Keyword& k, RuleBits& bits) {
        for (const std::uint32_t r : k.rules) bits.set(r);
    }

    // The keywords the scan does not hold, searched for in both windows.
    void search_unheld() {
        const std::string_view cleaned(cleaned_);
        const std::string_view row = cleaned_row_from_ < cleaned.size() ? cleaned.substr(cleaned_row_from_) : "";
        const std::string_view line = after_.substr(0, after_line_end_);
        for (std::size_t r = 0; r < unheld_.size(); ++r) {
            for (const std::string_view k : unheld_[r]) {
                if (contains(cleaned, k)) before_any_.set(r);
                if (contains(row, k)) before_row_.set(r);
                if (contains(after_, k)) after_any_.set(r);
                if (contains(line, k)) after_line_.set(r);
            }
        }
    }

    static constexpr std::size_t WORD = sizeof(std::uint64_t);

    // The bytes among the eight at `pos` where a bracket may start, as the top bit of each: the byte
    // is '(' or ')', or the byte after it is 80 or BC (the second byte of the other brackets). Reads
    // the byte after the eight too.
    std::uint64_t bracket_candidates(std::size_t pos) const {
        constexpr std::uint64_t ONES = 0x0101010101010101ULL;
        constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
        // The top bit of each byte that is zero, and of no other.
        const auto zero_bytes = [](std::uint64_t v) { return ~(((v & LOW7) + LOW7) | v | LOW7); };
        std::uint64_t here = 0;
        std::uint64_t next = 0;
        std::memcpy(&here, text_.data() + pos, WORD);
        std::memcpy(&next, text_.data() + pos + 1, WORD);
        return zero_bytes((here ^ (ONES * '(')) & (ONES * 0xFE)) | zero_bytes(next ^ (ONES * 0x80)) |
               zero_bytes(next ^ (ONES * 0xBC));
    }

#ifdef __SSE2__
    // The bytes among the sixteen at `pos` that begin a bracket's first two bytes, one bit each:
    // '(' or ')', E3 80 or EF BC. Reads the byte after the sixteen too.
    unsigned bracket_starts(std::size_t pos) const {
        const auto byte = [](unsigned char b) { return _mm_set1_epi8(static_cast<char>(b)); };
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + pos));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + pos + 1));
        const __m128i paren = _mm_or_si128(_mm_cmpeq_epi8(here, byte('(')), _mm_cmpeq_epi8(here, byte(')')));
        const __m128i e3 = _mm_and_si128(_mm_cmpeq_epi8(here, byte(0xE3)), _mm_cmpeq_epi8(next, byte(0x80)));
        const __m128i ef = _mm_and_si128(_mm_cmpeq_epi8(here, byte(0xEF)), _mm_cmpeq_epi8(next, byte(0xBC)));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(paren, _mm_or_si128(e3, ef))));
    }
#endif

    // Blanks before the number belong to the match; a line break among them starts the row.
    void take_before(const AmountHit& hit) {
        const std::string_view window = cp_window(text_, hit.match_begin, hit.match_begin, PRECEDING_LENGTH, 0);
        const auto from = static_cast<std::size_t>(window.data() - text_.data());
        const std::size_t to = hit.match_begin;
        const bool row_broken =
            text_.substr(hit.match_begin, hit.begin - hit.match_begin).find('\n') != std::string_view::npos;
        std::size_t row_from = to;
        if (!row_broken) {
            const std::size_t nl = last_of(window, '\n');
            row_from = nl == std::string_view::npos ? from : from + nl + 1;
        }
        while (before_next_ < found_.size() && found_[before_next_].start() < from) ++before_next_;
        for (std::size_t i = before_next_; i < found_.size() && found_[i].start() < to; ++i) {
            const Keyword& k = keywords_[found_[i].slot()];
            if (k.bracketed || found_[i].start() + k.text.size() > to) continue;
            mark(k, before_any_);
            if (found_[i].start() >= row_from) mark(k, before_row_);
        }
        if (!spaced_.empty() || any_unheld_) take_cleaned(from, to, row_broken);
    }

    // The context as the keywords are looked for in it, where it differs from the text or a keyword
    // is searched for in it, and the keywords with a space found where a bracket was.
    void take_cleaned(std::size_t from, std::size_t to, bool row_broken) {
        const std::size_t first = find_brackets(from, to);
        const bool bracketed = first < brackets_.size() && brackets_[first].pos < to;
        if (!any_unheld_ && (!bracketed || !spaced_keyword_may_fit(first, to))) return;
        cleaned_.clear();
        replaced_.clear();
        std::size_t copied = from;
        for (std::size_t i = first; i < brackets_.size() && brackets_[i].pos < to; ++i) {
            cleaned_.append(text_.substr(copied, brackets_[i].pos - copied));
            replaced_.push_back(cleaned_.size());
            cleaned_.push_back(' ');
            copied = brackets_[i].pos + brackets_[i].length;
        }
        cleaned_.append(text_.substr(copied, to - copied));
        cleaned_row_from_ = cleaned_.size();
        if (!row_broken) {
            const std::size_t nl = last_of(cleaned_, '\n');
            cleaned_row_from_ = nl == std::string::npos ? 0 : nl + 1;
        }
        for (const std::size_t at : replaced_) {
            for (const auto& [slot, space] : spaced_) {
                const Keyword& k = keywords_[slot];
                if (space > at || cleaned_.compare(at - space, k.text.size(), k.text) != 0) continue;
                mark(k, before_any_);
                if (at - space >= cleaned_row_from_) mark(k, before_row_);
            }
        }
    }

    // Whether a keyword with a space may lie where a bracket before `to` became a space: each byte
    // beside the keyword's space is a blank (a bracket beside this one is a blank too) or the byte
    // beside the bracket. Most windows then need no cleaned context.
    bool spaced_keyword_may_fit(std::size_t first, std::size_t to) const {
        for (std::size_t i = first; i < brackets_.size() && brackets_[i].pos < to; ++i) {
            const Bracket& b = brackets_[i];
            const std::size_t end = b.pos + b.length;
            for (const auto& [slot, space] : spaced_) {
                const std::string_view k = keywords_[slot].text;
                const bool before_fits =
                    space == 0 || k[space - 1] == ' ' || (b.pos > 0 && k[space - 1] == text_[b.pos - 1]);
                const bool after_fits =
                    space + 1 == k.size() || k[space + 1] == ' ' || (end < text_.size() && k[space + 1] == text_[end]);
                if (before_fits && after_fits) return true;
            }
        }
        return false;
    }

    // The brackets from `from` up to `to` found, each byte of the text read once however the windows
    // overlap; returns the index of the first bracket at or after `from`.
    std::size_t find_brackets(std::size_t from, std::size_t to) {
        while (first_bracket_ < brackets_.size() && brackets_[first_bracket_].pos < from) ++first_bracket_;
        // The brackets behind every later window are dropped now and then.
        if (first_bracket_ > DROP_BRACKETS_AFTER) {
            brackets_.erase(brackets_.begin(), brackets_.begin() + static_cast<std::ptrdiff_t>(first_bracket_));
            first_bracket_ = 0;
        }
        // Both ends lie between characters, and no byte inside a character starts a bracket, so
        // each byte can be tried alone: sixteen or eight at a time, only where a bracket may start.
        std::size_t pos = std::max(bracket_scanned_, from);
#ifdef __SSE2__
        constexpr std::size_t BLOCK = 16;
        for (; pos + BLOCK <= to && pos + BLOCK + 1 <= text_.size(); pos += BLOCK) {
            for (unsigned starts = bracket_starts(pos); starts != 0; starts &= starts - 1) {
                const std::size_t at = pos + static_cast<std::size_t>(std::countr_zero(starts));
                if (const std::size_t length = bracket_at(text_, at, bracket_bytes_)) {
                    brackets_.push_back(Bracket{at, length});
                }
            }
        }
#endif
        for (; pos + WORD <= to && pos + WORD + 1 <= text_.size(); pos += WORD) {
            for (std::uint64_t candidates = bracket_candidates(pos); candidates != 0; candidates &= candidates - 1) {
                const std::size_t at = pos + static_cast<std::size_t>(std::countr_zero(candidates)) / WORD;
                if (const std::size_t length = bracket_at(text_, at, bracket_bytes_)) {
                    brackets_.push_back(Bracket{at, length});
                }
            }
        }
        for (; pos < to; ++pos) {
            if (const std::size_t length = bracket_at(text_, pos, bracket_bytes_)) {
                brackets_.push_back(Bracket{pos, length});
            }
        }
        bracket_scanned_ = std::max(bracket_scanned_, to);
        return first_bracket_;
    }

    void take_after(const AmountHit& hit) {
        while (after_next_ < found_.size() && found_[after_next_].start() < hit.end) ++after_next_;
        // The window is needed only for a keyword that starts in it or one searched for in it; a
        // character takes at most four bytes (the text is well-formed, see bracket_at).
        constexpr std::size_t MOST_BYTES = AFTER_LENGTH * 4;
        const bool keyword_near = after_next_ < found_.size() && found_[after_next_].start() - hit.end < MOST_BYTES;
        if (!keyword_near && !any_unheld_) return;
        after_ = cp_window(text_, hit.end, hit.end, 0, AFTER_LENGTH);
        after_line_end_ = std::min(after_.find('\n'), after_.size());
        const std::size_t to = hit.end + after_.size();
        for (std::size_t i = after_next_; i < found_.size() && found_[i].start() < to; ++i) {
            const Keyword& k = keywords_[found_[i].slot()];
            const std::size_t end = found_[i].start() + k.text.size();
            if (end > to) continue;
            mark(k, after_any_);
            if (end <= hit.end + after_line_end_) mark(k, after_line_);
        }
    }

    std::string_view text_;
    std::vector<Keyword> keywords_;
    // The keywords with a space and no bracket, once for each of their spaces (a byte offset).
    std::vector<std::pair<std::uint32_t, std::size_t>> spaced_;
    std::vector<Found> found_;     // every occurrence of a keyword, by start
    std::size_t before_next_ = 0;  // the first occurrence that may lie in a later context
    std::size_t after_next_ = 0;
    // The rules with a keyword in the windows of the amount taken last.
    RuleBits before_any_;
    RuleBits before_row_;
    RuleBits after_any_;
    RuleBits after_line_;
    // The keywords the scan does not hold, per rule, and the windows they are searched for in.
    std::vector<std::vector<std::string_view>> unheld_;
    bool any_unheld_ = false;
    const BracketBytes& bracket_bytes_ = bracket_bytes();
    std::vector<Bracket> brackets_;  // from the one before the last window on
    std::size_t first_bracket_ = 0;
    std::size_t bracket_scanned_ = 0;
    std::string cleaned_;
    std::vector<std::size_t> replaced_;  // where a bracket became a space in `cleaned_`
    std::size_t cleaned_row_from_ = 0;
    std::string_view after_;
    std::size_t after_line_end_ = 0;
};

// The matched rule of highest priority (the first listed among equals), or nullptr for a generic hit.
// A label word on the amount's own line decides over the words of earlier lines: in a table each
// figure belongs to the label at the start of its row. A tax remark (税別, 税込) beside a monthly
// or yearly fee says what the fee holds; it does not make the fee a rival tax-exclusive figure.
const LabelRule* label_for_hit(const LabelKeywords& keywords, const std::vector<LabelRule>& rules) {
    const bool row_decides = keywords.any_in_row();
    const LabelRule* best = nullptr;
    const LabelRule* periodic = nullptr;
    const LabelRule* unit = nullptr;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const LabelRule& r = rules[i];
        const bool matched = keywords.before(i, row_decides) || (r.also_after && keywords.after(i, false)) ||
                             (r.also_after_line && keywords.after(i, true));
        if (!matched) continue;
        if (!best || r.priority > best->priority) best = &r;
        if (!periodic && is_periodic(r)) periodic = &r;
        if (!unit && r.kind == LabelKind::unit_price) unit = &r;
    }
    // A fee per unit and month (1パレット1か月当たり) has no total without the quantity: a unit price.
    if (periodic && unit) return unit;
    if (best && periodic && is_tax_attribute(*best)) return periodic;
    return best;
}

AmountCandidate make_candidate(std::string label, std::string display, std::optional<std::int64_t> value,
                               std::string raw_text, double confidence, AmountStatus status, std::string note) {
    AmountCandidate c;
    c.label = std::move(label);
    c.display = std::move(display);
    c.value = value;
    c.raw_text = std::move(raw_text);
    c.confidence = confidence;
    c.amount_status = status;
    c.note = std::move(note);
    return c;
}

// The status the rules give a unit-price-only amount; a text outside the vocabulary keeps the default.
AmountStatus unit_price_only_status(const RuleValue& unit_cfg) {
    const std::string text = text_or(unit_cfg, "unit_price_only_status", to_text(DEFAULT_UNIT_PRICE_ONLY_STATUS));
    return from_text(AMOUNT_STATUSES, text).value_or(DEFAULT_UNIT_PRICE_ONLY_STATUS);
}

// The strings of `key`, or the default when the key gives none.
template <std::size_t N>
std::vector<std::string> terms_or(const RuleValue& cfg, std::string_view key,
                                  const std::array<std::string_view, N>& fallback) {
    std::vector<std::string> terms = term_list(cfg, key);
    if (terms.empty()) terms.assign(fallback.begin(), fallback.end());
    return terms;
}

struct Period {
    std::int64_t months = 0;
    std::string text;
};

// The first period-like phrase of the text: keyword, optional colon, a number and a year or month unit.
std::optional<Period> detect_period_months(std::string_view text, const RuleValue& cfg) {
    std::string keyword_pattern = text_or(cfg, "period_keyword_pattern", "");
    if (keyword_pattern.empty()) keyword_pattern = DEFAULT_PERIOD_KEYWORD_PATTERN;
    const std::vector<std::string> year_units = terms_or(cfg, "unit_year_keywords", DEFAULT_UNIT_YEAR_KEYWORDS);
    const std::vector<std::string> month_units = terms_or(cfg, "unit_month_keywords", DEFAULT_UNIT_MONTH_KEYWORDS);

    std::vector<std::string> units;
    for (const auto* list : {&year_units, &month_units}) {
        for (const std::string& u : *list) {
            if (!u.empty()) units.push_back(u);
        }
    }
    if (units.empty()) return std::nullopt;
    std::stable_sort(units.begin(), units.end(),
                     [](const std::string& a, const std::string& b) { return cp_length(a) > cp_length(b); });
    std::string alternation;
    for (const std::string& u : units) {
        if (!alternation.empty()) alternation += '|';
        alternation += regex_escape(u);
    }

    // The keyword fragment comes from a user-editable file: a broken one is reported as a rule error
    // rather than failing somewhere deeper. A pattern is compiled once and kept for later texts.
    const std::string pattern =
        "(?:" + keyword_pattern + ")\\s*+[:：]?\\s*+(?<period_number>\\d+)\\s*(?<period_unit>" + alternation + ")";
    const Regex* re = nullptr;
    try {
        re = &shared_pattern(pattern);
    } catch (const std::invalid_argument& e) {
        throw RuleLoadError(
            "ルールの形式が不正です: amount_rules.monthly_total_estimation.period_keyword_pattern "
            "が正規表現として不正です: " +
            keyword_pattern + " (" + e.what() + ")");
    }

    const auto m = re->search(text);
    if (!m) return std::nullopt;
    const auto n = digits_value(m->named("period_number"));
    if (!n) return std::nullopt;
    const std::string_view unit = m->named("period_unit");
    const bool is_year = std::find(year_units.begin(), year_units.end(), unit) != year_units.end();
    const auto months = is_year ? checked_mul(*n, 12) : n;
    if (!months) return std::nullopt;
    return Period{*months, std::string(m->str())};
}

// A date of a term: an era year (元 for the first) or a four-digit year, month and day.
constexpr std::string_view TERM_DATE = R"((令和|平成)?\s*(\d{1,4}|元)\s*年\s*(\d{1,2})\s*月\s*(\d{1,2})\s*日)";
constexpr std::string_view TERM_DATE_SEPARATOR = R"(\s*(?:から|より|~|〜|-|－|―)\s*)";
constexpr std::size_t TERM_KEYWORD_GAP = 12;  // characters between the keyword and the first date
constexpr int REIWA_YEAR_ZERO = 2018;
constexpr int HEISEI_YEAR_ZERO = 1988;

// The western year of a date's era and year groups; a year without era under 100 takes the era of
// `era_fallback` (令和7年4月1日から8年3月31日まで).
std::optional<int> term_year(std::string_view era, std::string_view year, std::string_view era_fallback) {
    const std::optional<std::int64_t> n = year == "元" ? std::optional<std::int64_t>{1} : digits_value(year);
    if (!n) return std::nullopt;
    const std::string_view e = era.empty() && *n < 100 ? era_fallback : era;
    if (e == "令和") return REIWA_YEAR_ZERO + static_cast<int>(*n);
    if (e == "平成") return HEISEI_YEAR_ZERO + static_cast<int>(*n);
    if (*n < 1000) return std::nullopt;
    return static_cast<int>(*n);
}

std::optional<std::chrono::year_month_day> term_date(const RegexMatch& m, std::size_t first_group,
                                                     std::string_view era_fallback) {
    const auto year = term_year(m.str(first_group), m.str(first_group + 1), era_fallback);
    const auto month = digits_value(m.str(first_group + 2));
    const auto day = digits_value(m.str(first_group + 3));
    if (!year || !month || !day) return std::nullopt;
    const std::chrono::year_month_day d{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                        std::chrono::day{static_cast<unsigned>(*day)}};
    if (!d.ok()) return std::nullopt;
    return d;
}

// Whole months from `from` to `until`, the end day included as a term is written (4月1日から翌年
// 3月31日まで is 12 months); a part of a month left over does not count.
std::int64_t whole_months(const std::chrono::year_month_day& from, const std::chrono::year_month_day& until) {
    const std::chrono::year_month_day after{std::chrono::sys_days{until} + std::chrono::days{1}};
    std::int64_t months = (static_cast<int>(after.year()) - static_cast<int>(from.year())) * 12LL +
                          (static_cast<int>(static_cast<unsigned>(after.month())) -
                           static_cast<int>(static_cast<unsigned>(from.month())));
    if (after.day() < from.day()) --months;
    return months;
}

// The term written by its two dates after a term keyword of the rules (契約期間：令和7年4月1日から
// 令和8年3月31日まで), as whole months; the first such phrase of the text.
std::optional<Period> detect_period_from_dates(std::string_view text, const RuleValue& cfg) {
    std::string keywords;
    for (const std::string& k : term_list(cfg, "period_date_keywords")) {
        if (k.empty()) continue;
        if (!keywords.empty()) keywords += '|';
        keywords += regex_escape(k);
    }
    if (keywords.empty()) return std::nullopt;
    const Regex& re =
        shared_pattern("(?:" + keywords + ")[^。\n]{0," + std::to_string(TERM_KEYWORD_GAP) + "}?" +
                       std::string(TERM_DATE) + std::string(TERM_DATE_SEPARATOR) + "同?" + std::string(TERM_DATE));
    const auto m = re.search(text);
    if (!m) return std::nullopt;
    const auto from = term_date(*m, 1, "");
    const auto until = from ? term_date(*m, 5, m->str(1)) : std::nullopt;
    if (!until) return std::nullopt;
    const std::int64_t months = whole_months(*from, *until);
    if (months < 1) return std::nullopt;
    return Period{months, std::string(m->str())};
}

std::string detect_auto_renewal(const TermHits& hits, const RuleValue& cfg) {
    for (std::string& term : term_list(cfg, "auto_renewal_terms")) {
        if (hits.contains(term)) return std::move(term);
    }
    return {};
}

std::vector<std::string> found_terms(const TermHits& hits, const RuleValue& cfg, std::string_view key) {
    std::vector<std::string> found;
    for (std::string& term : term_list(cfg, key)) {
        if (hits.contains(term)) found.push_back(std::move(term));
    }
    return found;
}

// The terms searched for in the text (the whole of it, or an amount's line), for one pass over it.
std::vector<std::string> amount_text_terms(const RuleSet& rules) {
    const RuleValue& amount_rules = rules.amount_rules();
    std::vector<std::string> terms = term_list(amount_rules, "unknown_triggers");
    for (std::string& t : term_list(amount_rules, "tax_on_top_terms")) terms.push_back(std::move(t));
    const RuleValue& monthly = section(amount_rules, "monthly_total_estimation");
    for (const char* key : {"auto_renewal_terms", "uncertainty_terms"}) {
        for (std::string& t : term_list(monthly, key)) terms.push_back(std::move(t));
    }
    return terms;
}

// Rule 6: a monthly amount, turned into a total when the contract period is stated.
std::optional<AmountCandidate> estimate_monthly_total(std::string_view text, const TermHits& hits,
                                                      const AmountCandidate& monthly, const RuleValue& cfg,
                                                      std::vector<AmountCandidate>& candidates) {
    const std::string rationale = text_or(cfg, "rationale_note", DEFAULT_RATIONALE_NOTE);
    auto period = detect_period_months(text, cfg);
    if (!period) period = detect_period_from_dates(text, cfg);
    const std::string renewal = detect_auto_renewal(hits, cfg);
    const std::vector<std::string> uncertainty = found_terms(hits, cfg, "uncertainty_terms");

    // A period so long that the total does not fit is no usable period.
    const auto estimate = period ? checked_mul(*monthly.value, period->months) : std::nullopt;
    if (!estimate) {
        return make_candidate("monthly", "記載金額（月額のみ・要確認）", std::nullopt, monthly.raw_text, 0.5,
                              AmountStatus::NeedsReview,
                              "月額が確認できましたが、契約期間が明示されていません。 " + rationale);
    }

    const std::string raw = monthly.raw_text + " × " + std::to_string(period->months) + "か月（" + period->text + "）";
    const bool uncertain = !renewal.empty() || !uncertainty.empty();
    candidates.push_back(make_candidate("estimated_total", "月額×契約期間（推定総額）", estimate, raw,
                                        uncertain ? 0.5 : 0.75,
                                        uncertain ? AmountStatus::NeedsReview : AmountStatus::Known, rationale));
    if (uncertain) {
        std::vector<std::string> pieces{rationale};
        if (!renewal.empty()) pieces.push_back("自動更新あり（一致語：" + renewal + "）のため期間が確定しません。");
        if (!uncertainty.empty()) pieces.push_back("期間不確定要素あり（" + join(uncertainty, ", ") + "）。");
        return make_candidate("estimated_total", "記載金額（月額×期間・要確認）", estimate, raw, 0.5,
                              AmountStatus::NeedsReview, join(pieces, " "));
    }
    return make_candidate("estimated_total", "記載金額（月額×期間で推定）", estimate, raw, 0.8, AmountStatus::Known,
                          "月額 " + format_yen(*monthly.value) + " 円 × 契約期間 " + std::to_string(period->months) +
                              "か月 = " + format_yen(*estimate) + " 円（" + rationale + "）");
}

bool is_price_figure(const HitPlace& p) {
    return p.kind == LabelKind::total || p.kind == LabelKind::tax_included;
}

// How far, in lines, a tax may stand from the figure it is part of.
constexpr std::size_t TAX_LINES_BELOW_TOTAL = 2;
constexpr std::size_t TAX_LINES_ABOVE_TOTAL = 1;
constexpr std::size_t TRIPLE_REACH = 3;  // hits on either side, and lines
constexpr std::size_t OWNER_REACH = 4;   // hits on either side: each tax costs the same however many there are

// A tax-exclusive figure that the tax at `t` and a total beside it add up with (増額分/小計,
// 消費税, 合計): that figure is the stated amount. Only price figures next to the tax are looked at
// (two instalments may add up with the tax too).
std::optional<std::size_t> tax_exclusive_of_triple(std::size_t t, const std::vector<AmountCandidate>& c,
                                                   const std::vector<HitPlace>& places) {
    const std::size_t first = t > TRIPLE_REACH ? t - TRIPLE_REACH : 0;
    const std::size_t last = std::min(places.size(), t + TRIPLE_REACH + 1);
    auto near = [&](std::size_t i) {
        const std::size_t a = places[i].line;
        const std::size_t b = places[t].line;
        const bool price = is_price_figure(places[i]) || places[i].kind == LabelKind::tax_excluded;
        return (a > b ? a - b : b - a) <= TRIPLE_REACH && price && c[i].value;
    };
    for (std::size_t x = first; x < last; ++x) {
        if (x == t || !near(x)) continue;
        for (std::size_t y = first; y < last; ++y) {
            if (y == x || y == t || !near(y)) continue;
            const auto sum = *c[x].value + *c[t].value;
            if (*c[t].value < *c[x].value && sum == *c[y].value) return x;
        }
    }
    return std::nullopt;
}

// The figure a separately stated tax is part of: the nearest total on its line or on the lines just
// above it (the tax written under its total), else the nearest after it on its line or the next.
// Never a figure elsewhere in the text (an insured value, a credit limit).
std::optional<std::size_t> tax_owner(std::size_t t, const std::vector<HitPlace>& places) {
    const std::size_t first = t > OWNER_REACH ? t - OWNER_REACH : 0;
    for (std::size_t i = t; i-- > first && places[i].line + TAX_LINES_BELOW_TOTAL >= places[t].line;) {
        if (is_price_figure(places[i])) return i;
    }
    const std::size_t last = std::min(places.size(), t + OWNER_REACH + 1);
    for (std::size_t i = t + 1; i < last && places[i].line <= places[t].line + TAX_LINES_ABOVE_TOTAL; ++i) {
        if (is_price_figure(places[i])) return i;
    }
    return std::nullopt;
}

// The primary that a separately stated consumption tax decides, when one does (`decided`), even when
// that decision yields none: a tax-exclusive figure beside its tax and total, a tax-exclusive amount
// anywhere, or the figure the tax belongs to less the tax.
struct Decided {
    bool decided = false;
    std::optional<AmountCandidate> primary;
};

Decided primary_from_taxes(const std::vector<std::size_t>& taxes, const AmountCandidate* tax_excluded,
                           const std::vector<AmountCandidate>& candidates, const std::vector<HitPlace>& places) {
    for (const std::size_t t : taxes) {
        if (const auto x = tax_exclusive_of_triple(t, candidates, places)) {
            return {true, make_candidate("tax_excluded", "記載金額（税抜額）", candidates[*x].value,
                                         candidates[*x].raw_text, 0.9, AmountStatus::Known,
                                         "税抜額と消費税額が別記されているため、税抜額を記載金額候補としました。")};
        }
    }
    if (tax_excluded && !taxes.empty()) {
        return {true, make_candidate("tax_excluded", "記載金額（税抜額）", tax_excluded->value, tax_excluded->raw_text,
                                     0.9, AmountStatus::Known,
                                     "税抜額と消費税額が別記されているため、税抜額を記載金額候補としました。")};
    }
    for (const std::size_t t : taxes) {
        const auto owner = tax_owner(t, places);
        if (!owner) continue;
        const AmountCandidate& total = candidates[*owner];
        const AmountCandidate& tax = candidates[t];
        if (*total.value <= *tax.value) return {true, std::nullopt};
        return {true, make_candidate("tax_excluded", "記載金額（税抜額・推定）", *total.value - *tax.value,
                                     total.raw_text + " − " + tax.raw_text, 0.8, AmountStatus::Known,
                                     "総額からうち消費税額を控除した金額を税抜額（記載金額候補）として推定しました。")};
    }
    return {};
}

// The precedence table: the first rule whose condition holds decides, even when it yields nothing.
// A consumption tax that its line says is paid on top of the price takes no part in it.
std::optional<AmountCandidate> choose_primary(std::string_view text, const TermHits& hits,
                                              const RuleValue& amount_rules, std::vector<AmountCandidate>& candidates,
                                              const std::vector<HitPlace>& places) {
    const AmountCandidate* tax_excluded = nullptr;
    const AmountCandidate* tax_included = nullptr;
    const AmountCandidate* largest_total = nullptr;
    const AmountCandidate* monthly = nullptr;
    const AmountCandidate* annual = nullptr;
    const AmountCandidate* cap = nullptr;
    const AmountCandidate* unit_price = nullptr;
    std::vector<std::size_t> taxes;
    auto first = [](const AmountCandidate*& slot, const AmountCandidate& c) {
        if (!slot) slot = &c;
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const AmountCandidate& c = candidates[i];
        switch (places[i].kind) {
            case LabelKind::tax_excluded:
                first(tax_excluded, c);
                break;
            case LabelKind::tax_included:
                first(tax_included, c);
                break;
            case LabelKind::consumption_tax:
                if (!places[i].tax_on_top) taxes.push_back(i);
                break;
            case LabelKind::total:
                if (!largest_total || *c.value > *largest_total->value) largest_total = &c;
                break;
            case LabelKind::monthly:
                first(monthly, c);
                break;
            case LabelKind::annual:
                first(annual, c);
                break;
            case LabelKind::cap:
                first(cap, c);
                break;
            case LabelKind::unit_price:
                first(unit_price, c);
                break;
            case LabelKind::other:
                break;
        }
    }

    if (Decided by_tax = primary_from_taxes(taxes, tax_excluded, candidates, places); by_tax.decided) {
        return std::move(by_tax.primary);
    }
    if (tax_included) {
        return make_candidate("tax_included", "記載金額（税込額）", tax_included->value, tax_included->raw_text, 0.85,
                              AmountStatus::Known, "「税込」のみ記載のため、税込総額を記載金額候補としました。");
    }
    if (tax_excluded) {
        return make_candidate("tax_excluded", "記載金額（税抜額）", tax_excluded->value, tax_excluded->raw_text, 0.85,
                              AmountStatus::Known, "「税抜」のみ記載のため、税抜額を記載金額候補としました。");
    }
    if (largest_total) {
        return make_candidate("total", "記載金額（総額）", largest_total->value, largest_total->raw_text, 0.75,
                              AmountStatus::Known, "消費税区分の明示はありませんが、総額を記載金額候補としました。");
    }
    const RuleValue& monthly_cfg = section(amount_rules, "monthly_total_estimation");
    if (monthly && bool_or(monthly_cfg, "enabled", true)) {
        // Copied: the estimate is appended to the list the pointer points into.
        const AmountCandidate monthly_copy = *monthly;
        return estimate_monthly_total(text, hits, monthly_copy, monthly_cfg, candidates);
    }
    if (annual) {
        return make_candidate("periodic", "記載金額（年額のみ・要確認）", std::nullopt, annual->raw_text, 0.5,
                              AmountStatus::NeedsReview,
                              "年額のみ確認できました。契約期間との関係で記載金額となるかは要確認です。");
    }
    if (cap) {
        return make_candidate("cap", "記載金額（上限額・要確認）", cap->value, cap->raw_text, 0.6,
                              AmountStatus::NeedsReview,
                              "上限額のみ記載されています。実額が別途定まる場合は要確認です。");
    }
    if (unit_price) {
        const RuleValue& unit_cfg = section(amount_rules, "unit_price_rules");
        return make_candidate("unit_price", "記載金額（単価のみ・要確認）", unit_price->value, unit_price->raw_text,
                              0.5, unit_price_only_status(unit_cfg),
                              text_or(unit_cfg, "unit_price_only_note", DEFAULT_UNIT_PRICE_ONLY_NOTE));
    }
    return std::nullopt;
}

// The line feeds of the `n` bytes at `p`: sixteen bytes at a time where the processor allows, as
// the amounts of a long text ask for the lines of nearly all of it.
std::size_t count_line_feeds(const char* p, std::size_t n) {
    std::size_t count = 0;
#ifdef __SSE2__
    const __m128i feed = _mm_set1_epi8('\n');
    count = byte_blocks::count_in_blocks(p, n, [feed](__m128i v) { return _mm_cmpeq_epi8(v, feed); });
#endif
    return count + static_cast<std::size_t>(std::count(p, p + n, '\n'));
}

// Line numbers of increasing offsets, counted once over the text.
class LineCounter {
public:
    explicit LineCounter(std::string_view text) : text_(text) {}

    std::size_t line_of(std::size_t offset) {
        line_ += count_line_feeds(text_.data() + pos_, offset - pos_);
        pos_ = offset;
        return line_;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 0;
};

// The amount as written, stripped: the blanks before its number go, and it never ends with a
// blank (it ends with 円, 也, a digit or a hyphen).
std::string_view amount_text(std::string_view text, const AmountHit& hit) {
    std::size_t b = hit.match_begin;
    while (b < hit.begin) {
        std::size_t p = b;
        if (!is_unicode_space(next_cp(text, p))) break;
        b = p;
    }
    return text.substr(b, hit.end - b);
}

constexpr std::size_t LINE_AFTER_LENGTH = 40;

// The amount's line, up to the context length before it and a little after it.
std::string_view line_around(std::string_view text, const AmountHit& hit) {
    const std::string_view window = cp_window(text, hit.begin, hit.end, PRECEDING_LENGTH, LINE_AFTER_LENGTH);
    const auto at = static_cast<std::size_t>(text.data() + hit.begin - window.data());
    const std::size_t nl_before = window.rfind('\n', at);
    const std::size_t from = nl_before == std::string_view::npos || at == 0 ? 0 : nl_before + 1;
    const std::size_t nl_after = window.find('\n', at + (hit.end - hit.begin));
    return window.substr(from, nl_after == std::string_view::npos ? std::string_view::npos : nl_after - from);
}

// Whether the line holds one of the terms that say a tax is paid on top of the price, read from
// the scan of the text.
bool paid_on_top(const TermHits& hits, std::string_view line, const std::vector<std::string>& terms) {
    const auto from = static_cast<std::size_t>(line.data() - hits.text().data());
    return std::any_of(terms.begin(), terms.end(), [&](const std::string& t) {
        return !t.empty() && hits.find_in(t, from, from + line.size()) != TermHits::npos;
    });
}

// A misshapen list holds no heading: no figure is then taken for a rate.
std::vector<std::string> rate_table_headings(const RuleSet& rules) {
    try {
        return term_list(rules.amount_rules(), "rate_table_headings");
    } catch (const std::exception&) {
        return {};
    }
}

// Whether an offset lies in a block of lines (up to an empty line) headed by a rate or price table
// heading (単価表, 運賃表): the figures of such a table are rates. Offsets are asked in increasing
// order, so the headings and empty lines are each found once.
class RateTables {
public:
    RateTables(const TermHits& hits, const std::vector<std::string>& headings) : text_(hits.text()) {
        // Every heading occurrence in the order of a pass over the text: by end, the longer first at
        // one end. A heading listed twice is one term.
        std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> found;  // end, -length, start
        std::vector<std::string_view> seen;
        for (const std::string& h : headings) {
            if (h.empty() || std::find(seen.begin(), seen.end(), h) != seen.end()) continue;
            seen.emplace_back(h);
            for (std::size_t at = hits.find(h); at != TermHits::npos; at = hits.find(h, at + 1)) {
                found.emplace_back(at + h.size(), ~h.size(), at);
            }
        }
        if (seen.empty()) return;
        std::sort(found.begin(), found.end());
        // Only the first heading of each block is kept; the empty line that ends its block is found once.
        std::size_t block_end = 0;
        for (const auto& [end, neg_length, pos] : found) {
            if (!heading_starts_.empty() && pos < block_end) continue;
            heading_starts_.push_back(pos);
            block_end = text_.find(BLANK_LINE, pos);
        }
        next_blank_ = text_.find(BLANK_LINE);
    }

    bool inside(std::size_t offset) {
        if (heading_starts_.empty()) return false;
        while (next_heading_ < heading_starts_.size() && heading_starts_[next_heading_] < offset) {
            last_heading_ = heading_starts_[next_heading_++];
        }
        while (next_blank_ != std::string_view::npos && next_blank_ < offset) {
            last_blank_ = next_blank_;
            next_blank_ = text_.find(BLANK_LINE, next_blank_ + 1);
        }
        return last_heading_ != std::string_view::npos &&
               (last_blank_ == std::string_view::npos || last_blank_ < last_heading_);
    }

private:
    static constexpr std::string_view BLANK_LINE = "\n\n";
    std::string_view text_;
    std::vector<std::size_t> heading_starts_;
    std::size_t next_heading_ = 0;
    std::size_t last_heading_ = std::string_view::npos;
    std::size_t next_blank_ = std::string_view::npos;
    std::size_t last_blank_ = std::string_view::npos;
};

}  // namespace

std::vector<std::string> amount_terms(const RuleSet& rules) {
    std::vector<std::string> terms = amount_text_terms(rules);
    terms.emplace_back(YEN);
    for (std::string& t : label_keywords(rules)) terms.push_back(std::move(t));
    for (std::string& t : rate_table_headings(rules)) terms.push_back(std::move(t));
    return terms;
}

AmountExtraction extract_amounts(std::string_view text, const RuleSet& rules) {
    return extract_amounts(rules.term_matcher("amount_terms", amount_terms).scan(text), rules);
}

AmountExtraction extract_amounts(const TermHits& hits, const RuleSet& rules) {
    const std::string_view text = hits.text();
    AmountExtraction out;
    if (text.empty()) return out;
    const RuleValue& amount_rules = rules.amount_rules();

    const std::vector<LabelRule> label_rules = read_label_rules(amount_rules);
    const LabelRule* unit_price_rule = nullptr;
    for (const LabelRule& r : label_rules) {
        if (!unit_price_rule && r.kind == LabelKind::unit_price) unit_price_rule = &r;
    }
    const std::vector<std::string> on_top_terms = term_list(amount_rules, "tax_on_top_terms");
    RateTables rate_tables(hits, rate_table_headings(rules));
    std::vector<HitPlace> places;
    LineCounter lines(text);
    const std::vector<AmountHit> amount_hits = find_amount_hits(hits);
    // One more for the estimated total that may follow.
    out.candidates.reserve(amount_hits.size() + 1);
    places.reserve(amount_hits.size());
    LabelKeywords keywords(hits, label_rules);
    const std::string generic_label(GENERIC_LABEL);
    const std::string generic_display(GENERIC_DISPLAY);
    for (const AmountHit& hit : amount_hits) {
        keywords.take(hit);
        const LabelRule* rule = label_for_hit(keywords, label_rules);
        if (!rule && rate_tables.inside(hit.begin)) rule = unit_price_rule;
        // Built in place: every candidate is listed in the result.
        AmountCandidate& c = out.candidates.emplace_back();
        c.label = rule ? rule->label : generic_label;
        c.display = rule ? rule->display : generic_display;
        c.value = hit.value;
        c.raw_text = amount_text(text, hit);
        c.confidence = rule ? 0.85 : 0.5;
        c.amount_status = AmountStatus::Known;
        HitPlace place;
        place.line = lines.line_of(hit.begin);
        place.kind = rule ? rule->kind : LabelKind::total;
        place.tax_on_top =
            place.kind == LabelKind::consumption_tax && paid_on_top(hits, line_around(text, hit), on_top_terms);
        places.push_back(place);
    }

    out.primary = choose_primary(text, hits, amount_rules, out.candidates, places);

    std::vector<std::string> triggers;
    for (std::string& t : term_list(amount_rules, "unknown_triggers")) {
        if (hits.contains(t)) triggers.push_back(std::move(t));
    }
    if (!triggers.empty()) {
        const std::string addition = "「" + join(triggers, ", ") + "」の文言があり、金額が確定できません。";
        if (!out.primary) {
            out.primary =
                make_candidate("unknown", "記載金額なし／不明", std::nullopt, "", 0.3, AmountStatus::Unknown, addition);
        } else {
            AmountCandidate& p = *out.primary;
            p.confidence = round3(p.confidence * 0.6);
            p.amount_status = p.value ? AmountStatus::NeedsReview : AmountStatus::Unknown;
            p.note = std::string(strip(p.note + " " + addition));
        }
    }

    if (!out.primary && out.candidates.empty()) {
        out.primary = make_candidate("unknown", "記載金額なし／不明", std::nullopt, "", 0.2, AmountStatus::Unknown,
                                     "本文書からは金額を抽出できませんでした。");
    }
    return out;
}

}  // namespace orvanta
