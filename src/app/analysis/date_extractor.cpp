#include "app/analysis/date_extractor.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "app/analysis/date_reading.hpp"
#include "app/base/regex.hpp"
#include "app/base/rule_value.hpp"
#include "app/base/term_matcher.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

constexpr int HEISEI_BASE = 1988;
constexpr int REIWA_BASE = 2018;

// Label words, longest first where one contains another, so 契約締結日 wins at its position.
constexpr std::array<std::string_view, 4> LABEL_WORDS{"契約締結日", "契約日", "締結日", "作成日"};
// The blanks around the optional colon are possessive: equivalent here, and no backtracking over long runs.
constexpr std::string_view LABEL_TAIL = R"()\s*+[:：]?\s*+)";
constexpr std::string_view ERA_DATE =
    R"((?<era>令和|平成)\s*(?<year>\d+|元)\s*年\s*(?<month>\d+)\s*月\s*(?<day>\d+)\s*日)";
constexpr std::string_view WESTERN_DATE = R"((?<year>\d{4})\s*年\s*(?<month>\d+)\s*月\s*(?<day>\d+)\s*日)";
constexpr std::string_view SLASH_DATE = R"((?<year>\d{4})\s*+[/\-]\s*+(?<month>\d{1,2})\s*+[/\-]\s*+(?<day>\d{1,2}))";

// The label group: one of the label words, then blanks and an optional colon.
std::string label_group() {
    std::string out = "(?<label>";
    for (std::size_t i = 0; i < LABEL_WORDS.size(); ++i) {
        if (i > 0) out += '|';
        out += LABEL_WORDS[i];
    }
    return out + std::string(LABEL_TAIL);
}

struct DatePattern {
    const char* source_label;  // nullptr: the matched label word
    double confidence;
};

// Tried in this order; the labelled forms first, the bare slash date only between word boundaries.
constexpr std::array<DatePattern, 6> DATE_PATTERNS{{
    {nullptr, 0.95},
    {nullptr, 0.9},
    {nullptr, 0.85},
    {"ラベルなし和暦", 0.6},
    {"ラベルなし西暦", 0.5},
    {"ラベルなし", 0.4},
}};

// The regular expressions of DATE_PATTERNS. The forms are read without them (see read_form); they
// answer where a reading is unsure, and are compiled the first time that happens.
const std::array<Regex, 6>& date_regexes() {
    static const std::string label = label_group();
    static const std::array<Regex, 6> patterns{
        Regex(concat_text({label, ERA_DATE})),
        Regex(concat_text({label, WESTERN_DATE})),
        Regex(concat_text({label, SLASH_DATE})),
        Regex(ERA_DATE),
        Regex(WESTERN_DATE),
        Regex(concat_text({"\\b", SLASH_DATE, "\\b"})),
    };
    return patterns;
}

// The unlabelled patterns behind \G, each trying the one start it is given.
const std::array<Regex, 3>& anchored_unlabelled() {
    static const std::array<Regex, 3> anchored{
        Regex(concat_text({"\\G", ERA_DATE})),
        Regex(concat_text({"\\G", WESTERN_DATE})),
        Regex(concat_text({"\\G\\b", SLASH_DATE, "\\b"})),
    };
    return anchored;
}

constexpr std::size_t YEAR_DIGITS = 4;

// Value of a run of decimal digits of any script; anything beyond a date's range gives -1.
int digits_value(std::string_view digits) {
    if (digits == "元") return 1;  // the first year of an era
    std::int64_t value = 0;
    std::size_t pos = 0;
    while (pos < digits.size()) {
        const auto b = static_cast<unsigned char>(digits[pos]);
        const int d =
            b >= '0' && b <= '9' ? (++pos, b - '0') : u_charDigitValue(static_cast<UChar32>(next_cp(digits, pos)));
        if (d < 0) return -1;
        value = value * 10 + d;
        if (value > 1'000'000) return -1;
    }
    return static_cast<int>(value);
}

// A date form's match: its bytes and the texts of its parts (empty for a part the form lacks).
struct DateMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view label;
    std::string_view era;
    std::string_view year;
    std::string_view month;
    std::string_view day;
};

// The parts of a date pattern's match, by the names of its groups (\G and \b add none).
DateMatch date_match(const RegexMatch& m) {
    const Regex& re = *m.re;
    const auto group = [&](std::string_view name) {
        const int n = re.group_number(name);
        return n < 0 ? std::string_view{} : m.str(static_cast<std::size_t>(n));
    };
    return {m.begin(), m.end(), group("label"), group("era"), group("year"), group("month"), group("day")};
}

std::optional<std::chrono::year_month_day> date_from(const DateMatch& m) {
    int year = digits_value(m.year);
    const int month = digits_value(m.month);
    const int day = digits_value(m.day);
    if (year < 0 || month < 0 || day < 0) return std::nullopt;
    if (m.era == "令和") year += REIWA_BASE;
    if (m.era == "平成") year += HEISEI_BASE;
    // Four-digit years only, so the date always prints as YYYY-MM-DD.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return std::nullopt;
    return date;
}

// The three forms, in the order of DATE_PATTERNS: labelled ones at 0..2, unlabelled at 3..5.
enum Form : std::size_t { ERA = 0, WESTERN = 1, SLASH = 2 };
constexpr std::size_t LABELLED_PATTERNS = 3;

using date_reading::Read;
using date_reading::Reader;

// Reads form `form` from the reader's place as ERA_DATE, WESTERN_DATE or SLASH_DATE would, into `m`.
bool read_form(Reader& r, Form form, DateMatch& m) {
    switch (form) {
        case ERA:
            return (r.word("令和", &m.era) || r.word("平成", &m.era)) && r.blanks() &&
                   (r.digits(1, std::string_view::npos, m.year) || (!r.unsure() && r.word("元", &m.year))) &&
                   r.blanks() && r.word("年") && r.blanks() && r.digits(1, std::string_view::npos, m.month) &&
                   r.blanks() && r.word("月") && r.blanks() && r.digits(1, std::string_view::npos, m.day) &&
                   r.blanks() && r.word("日");
        case WESTERN:
            return r.digits(YEAR_DIGITS, YEAR_DIGITS, m.year) && r.blanks() && r.word("年") && r.blanks() &&
                   r.digits(1, std::string_view::npos, m.month) && r.blanks() && r.word("月") && r.blanks() &&
                   r.digits(1, std::string_view::npos, m.day) && r.blanks() && r.word("日");
        default:
            return r.digits(YEAR_DIGITS, YEAR_DIGITS, m.year) && r.blanks() && r.one_of("/-") && r.blanks() &&
                   r.digits(1, 2, m.month) && r.blanks() && r.one_of("/-") && r.blanks() && r.digits(1, 2, m.day);
    }
}

// The labelled pattern of `form` tried at `at`, where `label` stands: the label, blanks, an
// optional colon, blanks, then the date.
Read read_labelled(std::string_view text, std::size_t at, std::string_view label, Form form, DateMatch& m) {
    Reader r(text, at);
    m = DateMatch{};
    m.begin = at;
    const bool matched = r.word(label, &m.label) && r.blanks() && (r.one_of(":") || r.word("：") || true) &&
                         r.blanks() && read_form(r, form, m);
    m.end = r.pos();
    return date_reading::answer(r, matched);
}

// The unlabelled pattern of `form` tried at `start`; the bare slash date stands between word
// boundaries.
Read read_unlabelled(std::string_view text, std::size_t start, Form form, DateMatch& m) {
    Reader r(text, start);
    m = DateMatch{};
    m.begin = start;
    bool matched = read_form(r, form, m);
    if (matched && form == SLASH) matched = r.boundary_at(start) && r.boundary_at(r.pos());
    m.end = r.pos();
    return date_reading::answer(r, matched);
}

// An unlabelled date and the pattern that found it.
struct UnlabelledDate {
    std::size_t pattern = 0;
    DateMatch match;
    std::chrono::year_month_day date;
};

// The lines of the text, found around the places asked about rather than indexed as a whole: the
// lines no date stands on cost nothing.
class Lines {
public:
    // A line as the bytes [start, end): `end` is its line feed or the end of the text.
    struct Line {
        std::size_t start = 0;
        std::size_t end = 0;
    };

    explicit Lines(std::string_view text) : text_(text) {}

    // The line holding byte `at` (a line feed belongs to the line it ends). The line last found is
    // kept, so the dates of one long line find its ends once.
    Line of(std::size_t at) {
        if (!found_ || at < last_.start || at > last_.end) {
            last_ = {line_start(at), line_end(at)};
            found_ = true;
        }
        return last_;
    }
    static bool has_above(const Line& line) { return line.start > 0; }
    Line above(const Line& line) const { return {line_start(line.start - 1), line.start - 1}; }
    bool has_below(const Line& line) const { return line.end < text_.size(); }
    Line below(const Line& line) const { return {line.end + 1, line_end(line.end + 1)}; }
    std::string_view text(const Line& line) const { return text_.substr(line.start, line.end - line.start); }

private:
    // The start and the end of the line holding byte `at`.
    std::size_t line_start(std::size_t at) const {
        // memrchr rather than rfind's loop over every byte of the line.
        const void* feed = at == 0 ? nullptr : ::memrchr(text_.data(), '\n', std::min(at, text_.size()));
        return feed == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(feed) - text_.data()) + 1;
    }
    std::size_t line_end(std::size_t at) const { return std::min(text_.find('\n', at), text_.size()); }

    std::string_view text_;
    Line last_;
    bool found_ = false;
};

bool ends_with_any(std::string_view text, const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& w) { return !w.empty() && text.ends_with(w); });
}

bool starts_with_any(std::string_view text, const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& w) { return !w.empty() && text.starts_with(w); });
}

// Terms looked for in short texts, compared only where a character one of them starts with stands:
// a Japanese word's first byte starts most characters of such a text, so text.find would compare
// nearly everywhere. Terms of well-formed UTF-8 match only at character starts, so the answer is
// contains_any's; a list holding another term is searched as contains_any does.
class TermSet {
public:
    explicit TermSet(std::vector<std::string> terms) : terms_(std::move(terms)) {
        for (const std::string& t : terms_) {
            if (t.empty()) continue;
            if (!is_valid_utf8(t)) {
                firsts_.clear();
                plain_ = true;
                return;
            }
            std::size_t pos = 0;
            const char32_t first = next_cp(t, pos);
            firsts_.emplace_back(first, &t - terms_.data());
            may_start_[first % MAY_START_BITS] = true;
        }
        std::sort(firsts_.begin(), firsts_.end());
    }
    const std::vector<std::string>& terms() const { return terms_; }

    // contains_any(text, terms()) for a well-formed text.
    bool any_in(std::string_view text) const {
        if (plain_) return contains_any(text, terms_);
        for (std::size_t p = 0; p < text.size();) {
            std::size_t next = p;
            const char32_t cp = next_cp(text, next);
            if (!may_start_[cp % MAY_START_BITS]) {
                p = next;
                continue;
            }
            const auto first = std::lower_bound(firsts_.begin(), firsts_.end(), std::pair{cp, std::ptrdiff_t{0}});
            for (auto it = first; it != firsts_.end() && it->first == cp; ++it) {
                if (text.substr(p).starts_with(terms_[static_cast<std::size_t>(it->second)])) return true;
            }
            p = next;
        }
        return false;
    }

private:
    std::vector<std::string> terms_;
    static constexpr std::size_t MAY_START_BITS = 1024;
    std::vector<std::pair<char32_t, std::ptrdiff_t>> firsts_;  // the terms' first characters and indices
    std::bitset<MAY_START_BITS> may_start_;                    // first characters, by their low bits
    bool plain_ = false;
};

// The words that tell a period date or a signature line from the contract date.
struct DateContextWords {
    TermSet period_terms;
    std::vector<std::string> range_words;
    std::vector<std::string> signature_terms;
    std::vector<std::string> signature_line_heads;
};

DateContextWords context_words(const RuleValue& rules) {
    return {TermSet(term_list(rules, "period_terms")), term_list(rules, "range_words"),
            term_list(rules, "signature_terms"), term_list(rules, "signature_line_heads")};
}

constexpr std::size_t CONTEXT_CHARS = 40;  // code points looked at on each side of a date

// The text on the date's line before and after it, at most CONTEXT_CHARS code points each way, so a
// long line costs no more per date than a short one.
struct DateContext {
    std::string_view head;
    std::string_view tail;
    bool line_starts_in_head = false;
    bool line_ends_in_tail = false;
};

// The tail of the context, from `after`: the text after the date on its line.
DateContext context_after(std::string_view after) {
    DateContext c;
    c.tail = cp_window(after, 0, 0, 0, CONTEXT_CHARS);
    c.line_ends_in_tail = c.tail.size() == after.size();
    c.tail = strip(c.tail);
    return c;
}

// The head of the context: the text before the date on its line.
void add_context_before(DateContext& c, const Lines::Line& line, std::string_view text, const DateMatch& m) {
    const std::string_view before = text.substr(line.start, m.begin - line.start);
    c.head = cp_window(before, before.size(), before.size(), CONTEXT_CHARS, 0);
    c.line_starts_in_head = c.head.size() == before.size();
    c.head = strip(c.head);
}

// Nothing but blanks beside the date on its line.
bool stands_alone(const DateContext& c) {
    return c.head.empty() && c.tail.empty() && c.line_starts_in_head && c.line_ends_in_tail;
}

// A period label standing alone on the line above a date that starts its line, as in "工期："
// then the dates.
bool above_is_period_label(const Lines& lines, const Lines::Line& line, const DateContext& c,
                           const DateContextWords& w) {
    if (!c.head.empty() || !c.line_starts_in_head) return false;
    for (Lines::Line above = line; Lines::has_above(above);) {
        above = lines.above(above);
        std::string_view prev = strip(lines.text(above));
        if (prev.empty()) continue;
        if (prev.ends_with(":")) prev.remove_suffix(1);
        if (prev.ends_with("：")) prev.remove_suffix(std::string_view("：").size());
        return ends_with_any(strip(prev), w.period_terms.terms());
    }
    return false;
}

// A date of a term, a delivery or a "…から…まで" range: a period word before it on its line (or
// alone on the line above), or a range word right before or after it.
bool is_period_date(const Lines& lines, const Lines::Line& line, const DateContext& c, const DateContextWords& w) {
    if (starts_with_any(c.tail, w.range_words) || ends_with_any(c.head, w.range_words)) return true;
    return w.period_terms.any_in(c.head) || above_is_period_label(lines, line, c, w);
}

bool is_signature_line(std::string_view line, const DateContextWords& w) {
    if (contains_any(line, w.signature_terms)) return true;
    const std::string_view s = strip(line);
    for (const auto& head : w.signature_line_heads) {
        if (head.empty() || !s.starts_with(head)) continue;
        const std::string_view rest = s.substr(head.size());
        if (rest.empty() || rest.starts_with(" ") || rest.starts_with(":") || rest.starts_with("：") ||
            rest.starts_with("(") || rest.starts_with("（")) {
            return true;
        }
    }
    return false;
}

constexpr std::size_t SIGNATURE_NEIGHBOURHOOD = 3;  // non-blank lines either way

// Whether a signature line stands within a few non-blank lines of the non-blank `line`. Only the
// lines around a date standing alone are read, not every line of a long text.
bool near_signature(const Lines& lines, const Lines::Line& line, const DateContextWords& w) {
    if (is_signature_line(lines.text(line), w)) return true;
    std::size_t counted = 0;  // non-blank lines looked at on the current side
    const auto signature_at = [&](const Lines::Line& l) {
        const std::string_view text = lines.text(l);
        if (strip(text).empty()) return false;
        ++counted;
        return is_signature_line(text, w);
    };
    for (Lines::Line l = line; Lines::has_above(l) && counted < SIGNATURE_NEIGHBOURHOOD;) {
        l = lines.above(l);
        if (signature_at(l)) return true;
    }
    counted = 0;
    for (Lines::Line l = line; lines.has_below(l) && counted < SIGNATURE_NEIGHBOURHOOD;) {
        l = lines.below(l);
        if (signature_at(l)) return true;
    }
    return false;
}

// Searching a long text for the unlabelled patterns would try every position of it. Each of their
// matches holds a mark at a place its start follows from: an era date starts at its era; a western
// date's 年 and a slash date's first separator come after its four-digit year and the blanks after
// that (\s matches no digit, so those blanks are the whole run of blanks before the mark). So each
// pattern is tried at those starts only, and finds what find_all finds.
constexpr std::array<std::string_view, 2> ERA_MARKS{"令和", "平成"};
constexpr std::array<std::string_view, 1> WESTERN_MARKS{"年"};
constexpr std::array<std::string_view, 2> SLASH_MARKS{"/", "-"};

// The matches of unlabelled pattern `form` in the well-formed text of `hits`, as find_all gives
// them: each start is read, and searched behind \G only where the reading is unsure.
std::vector<DateMatch> unlabelled_matches(const TermHits& hits, Form form) {
    static constexpr std::array<std::span<const std::string_view>, 3> MARKS{ERA_MARKS, WESTERN_MARKS, SLASH_MARKS};
    constexpr std::size_t npos = std::string_view::npos;
    const std::string_view text = hits.text();
    std::vector<DateMatch> out;
    date_reading::MarkWalk marks(hits, MARKS[form]);
    std::size_t pos = 0;  // where a search of the whole text would go on
    for (std::size_t at = marks.next(); at != npos; at = marks.next()) {
        std::size_t start = at;
        if (form != ERA) {
            // A mark right after a character neither blank nor digit ends no year; one right after
            // an ASCII digit has no blanks before it.
            const date_reading::Kind before = date_reading::kind_before(text, at);
            if (before == date_reading::Kind::other) continue;
            const std::size_t blanks = before == date_reading::Kind::digit ? at : blanks_before(text, at);
            start = digit_before(text, blanks) ? date_reading::year_start(text, blanks) : npos;
        }
        if (start == npos || start < pos) continue;
        DateMatch m;
        const Read read = read_unlabelled(text, start, form, m);
        if (read == Read::no) continue;
        if (read == Read::unsure) {
            const auto found = anchored_unlabelled()[form].search(text, start, Utf8Check::skip);
            if (!found) continue;
            m = date_match(*found);
        }
        pos = m.end;
        out.push_back(m);
    }
    return out;
}

// PCRE2 refuses ill-formed text, and every search of one failed with its error: so does this.
void refuse_ill_formed(std::string_view text) {
    (void)date_regexes()[LABELLED_PATTERNS].search(text);
}

// Every valid date of the unlabelled patterns, a later pattern giving way where an earlier one found
// a date, in pattern order and then text order.
std::vector<UnlabelledDate> unlabelled_dates(const TermHits& hits) {
    const std::string_view text = hits.text();
    if (!hits.text_is_utf8() && !is_valid_utf8(text)) refuse_ill_formed(text);
    std::vector<UnlabelledDate> out;
    // Byte ranges found by the earlier patterns, sorted and apart from each other.
    std::vector<std::pair<std::size_t, std::size_t>> taken;
    const auto overlaps_taken = [&](const DateMatch& m) {
        const auto after = std::lower_bound(taken.begin(), taken.end(), std::pair{m.end, std::size_t{0}});
        return after != taken.begin() && std::prev(after)->second > m.begin;
    };
    for (const Form form : {ERA, WESTERN, SLASH}) {
        std::vector<std::pair<std::size_t, std::size_t>> found_here;
        for (const DateMatch& m : unlabelled_matches(hits, form)) {
            if (overlaps_taken(m)) continue;
            const auto date = date_from(m);
            if (!date) continue;
            found_here.emplace_back(m.begin, m.end);
            out.push_back({LABELLED_PATTERNS + form, m, *date});
        }
        // Both runs are in text order.
        const auto middle = static_cast<std::ptrdiff_t>(taken.size());
        taken.insert(taken.end(), found_here.begin(), found_here.end());
        std::inplace_merge(taken.begin(), taken.begin() + middle, taken.end());
    }
    return out;
}

// The execution date among the unlabelled dates: the last one standing alone on its line next to
// the signatures, else the last one alone on its line, else the first of the earliest pattern as
// before. A date of a term, a delivery or a range is never the contract date.
std::optional<UnlabelledDate> choose_unlabelled(const TermHits& hits, const RuleValue& rules) {
    const std::string_view text = hits.text();
    const DateContextWords words = context_words(rules);
    // The range words a context's tail starts with whenever the text after the date does: those
    // that fit in the tail and that stripping it cannot cut into.
    std::vector<std::string> plain_range_words;
    for (const std::string& w : words.range_words) {
        if (!w.empty() && w.size() <= CONTEXT_CHARS && strip(w) == w) plain_range_words.push_back(w);
    }
    Lines lines(text);
    std::optional<UnlabelledDate> first_of_pattern;
    std::optional<UnlabelledDate> last_alone;
    std::optional<UnlabelledDate> last_alone_signed;
    for (UnlabelledDate& d : unlabelled_dates(hits)) {
        const Lines::Line line = lines.of(d.match.begin);
        // A date written across a line break ends on a later line.
        const std::string_view after = text.substr(d.match.end, lines.of(d.match.end).end - d.match.end);
        if (starts_with_any(after, plain_range_words)) continue;
        DateContext context = context_after(after);
        // One end of a range, whatever stands before it: most dates of a long text, whose heads
        // are then not read.
        if (starts_with_any(context.tail, words.range_words)) continue;
        add_context_before(context, line, text, d.match);
        if (is_period_date(lines, line, context, words)) continue;
        if (stands_alone(context)) {
            const auto later = [&](const std::optional<UnlabelledDate>& kept) {
                return !kept || d.match.begin > kept->match.begin;
            };
            if (later(last_alone_signed) && near_signature(lines, line, words)) last_alone_signed = d;
            if (later(last_alone)) last_alone = d;
        }
        if (!first_of_pattern) first_of_pattern = d;
    }
    if (last_alone_signed) return last_alone_signed;
    if (last_alone) return last_alone;
    return first_of_pattern;
}

}  // namespace

bool is_within_reduced_tax_period(const std::chrono::year_month_day& date) {
    return date >= REDUCED_TAX_PERIOD_FROM && date <= REDUCED_TAX_PERIOD_UNTIL;
}

std::string iso_date(const std::chrono::year_month_day& date) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return buf;
}

std::vector<std::string> contract_date_words() {
    std::vector<std::string> words(LABEL_WORDS.begin(), LABEL_WORDS.end());
    words.insert(words.end(), ERA_MARKS.begin(), ERA_MARKS.end());
    words.insert(words.end(), WESTERN_MARKS.begin(), WESTERN_MARKS.end());
    return words;
}

ContractDateAnalysis extract_contract_date(std::string_view text, const RuleValue& context_rules) {
    static const TermMatcher matcher(contract_date_words());
    return extract_contract_date(matcher.scan(text, is_valid_utf8(text)), context_rules);
}

ContractDateAnalysis extract_contract_date(const TermHits& hits, const RuleValue& context_rules) {
    const std::string_view text = hits.text();
    ContractDateAnalysis result;
    result.source_label = "未抽出";
    if (text.empty()) return result;
    if (!hits.text_is_utf8() && !is_valid_utf8(text)) refuse_ill_formed(text);

    const auto take = [&](std::size_t pattern, const DateMatch& m, const std::chrono::year_month_day& date) {
        const DatePattern& p = DATE_PATTERNS[pattern];
        result.date = date;
        result.source_label = p.source_label ? std::string(p.source_label) : std::string(m.label);
        result.evidence.emplace_back(text.substr(m.begin, m.end - m.begin));
        result.confidence = p.confidence;
        result.is_within_reduced_tax_period = is_within_reduced_tax_period(date);
        return result;
    };

    // A labelled match starts at a label word: each pattern is tried at them in text order, and
    // where a reading is unsure the pattern searches on from there (no match starts before it).
    for (const Form form : {ERA, WESTERN, SLASH}) {
        date_reading::MarkWalk labels(hits, LABEL_WORDS);
        std::size_t which = 0;
        for (std::size_t at = labels.next(&which); at != std::string_view::npos; at = labels.next(&which)) {
            DateMatch m;
            const Read read = read_labelled(text, at, LABEL_WORDS[which], form, m);
            if (read == Read::no) continue;
            if (read == Read::unsure) {
                const auto found = date_regexes()[form].search(text, at, Utf8Check::skip);
                if (!found) break;
                m = date_match(*found);
            }
            // Only the first match of each pattern counts; an impossible date passes to the next pattern.
            if (const auto date = date_from(m)) return take(form, m, *date);
            break;
        }
    }
    if (const auto chosen = choose_unlabelled(hits, context_rules)) {
        return take(chosen->pattern, chosen->match, chosen->date);
    }
    return result;
}

std::vector<std::chrono::year_month_day> dates_in(std::string_view text) {
    static const TermMatcher matcher(contract_date_words());
    std::vector<std::pair<std::size_t, std::chrono::year_month_day>> found;
    for (const UnlabelledDate& d : unlabelled_dates(matcher.scan(text, is_valid_utf8(text))))
        found.emplace_back(d.match.begin, d.date);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::chrono::year_month_day> dates;
    dates.reserve(found.size());
    for (const auto& f : found) dates.push_back(f.second);
    return dates;
}

ContractDateAnalysisModel to_model(const ContractDateAnalysis& analysis) {
    ContractDateAnalysisModel m;
    if (analysis.date) m.date_iso = iso_date(*analysis.date);
    m.source_label = analysis.source_label;
    m.evidence = analysis.evidence;
    m.confidence = analysis.confidence;
    m.is_within_reduced_tax_period = analysis.is_within_reduced_tax_period;
    return m;
}

}  // namespace orvanta
