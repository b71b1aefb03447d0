#include "app/analysis/cross_doc_keys.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "app/analysis/date_reading.hpp"
#include "app/analysis/normalizer.hpp"
#include "app/analysis/party_normalizer.hpp"
#include "app/base/regex.hpp"
#include "app/base/term_matcher.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

// Blanks between tokens are possessive where what follows cannot begin with a blank: the same
// matches, and no backtracking over a long run.
//
// A yen figure: the grouped number first, then a plain run of digits, an optional unit and 円.
// Groups: the number, the unit. A plain number is only tried where its digits start: a start
// inside the run ends at the same place and fails the same way, so the guard changes no match and
// keeps a long run of digits a linear scan.
constexpr std::string_view YEN_FIGURE = R"((\d{1,3}(?:,\d{3})+|(?<!\d)\d++)\s*+([億万千]?)\s*+円)";
// The figure of a change: an optional 金 before it and an optional "(うち消費税額 …円)" after it,
// which is taken off. Groups: the number and unit, then the tax's number and unit.
constexpr std::string_view CHANGE_FIGURE =
    R"((?:金\s*+)?(\d{1,3}(?:,\d{3})+|(?<!\d)\d++)\s*+([億万千]?)\s*+円)"
    R"((?:\s*+[(（]\s*+(?:うち|内)\s*+消費税[^\d()（）\n]{0,15}?\s*+[:：]?\s*+(?:金\s*+)?)"
    R"((\d{1,3}(?:,\d{3})+|(?<!\d)\d++)\s*+([億万千]?)\s*+円\s*+[)）])?)";
// A company name: letters of any script (kanji and kana included), digits, "_" and the long-vowel
// mark, at most 30 of them.
constexpr std::string_view NAME_RUN = R"([\p{L}\p{N}_ー]{1,30})";

constexpr std::int64_t REIWA_BASE = 2018;
constexpr std::int64_t HEISEI_BASE = 1988;

constexpr std::array<std::string_view, 8> MASTER_REFERENCE_PHRASES{
    "基本契約に基づく", "基本契約による", "基本契約書に基づく", "本基本契約",
    "個別契約は",       "個別契約による", "個別契約を",         "本発注は"};
constexpr std::array<std::string_view, 5> ORIGINAL_CONTRACT_PHRASES{"原契約", "原契約による", "原契約に基づく",
                                                                    "本基本契約による", "年付契約"};
constexpr std::array<std::string_view, 12> QUOTATION_PHRASES{
    "見積書のとおり", "御見積書のとおり", "見積書記載のとおり", "見積書No.",        "見積書No",     "見積No.",
    "見積No",         "見積番号",         "見積金額による",     "見積もりのとおり", "見積に基づき", "見積書に基づく"};

constexpr std::array<std::string_view, 10> KANJI_NUMERALS{"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};

// Words a pattern begins with. One scan finds them all; a pattern is searched from the first of
// its words on, and not at all when none occurs.
constexpr std::array<std::string_view, 6> ORDER_LABELS{"注文番号", "発注番号", "見積番号",
                                                       "請書番号", "受注番号", "工事番号"};
constexpr std::array<std::string_view, 5> SUBJECT_LABELS{"件名", "工事名", "案件名", "プロジェクト名", "PJ"};
constexpr std::array<std::string_view, 4> KABU_FORMS{"(株)", "（株）", "(株）", "（株)"};
constexpr std::array<std::string_view, 4> YU_FORMS{"(有)", "（有）", "(有）", "（有)"};
constexpr std::array<std::string_view, 4> GO_FORMS{"(合)", "（合）", "(合）", "（合)"};
constexpr std::array<std::string_view, 2> CONTRACT_CAP_LABELS{"本契約に基づく取引総額は", "契約期間中の上限額"};
constexpr std::array<std::string_view, 3> BEFORE_LABELS{"変更前", "旧金額", "現行金額"};
constexpr std::array<std::string_view, 2> AFTER_LABELS{"変更後", "新金額"};
constexpr std::array<std::string_view, 4> CHANGE_VERBS{"変更", "改定", "改訂", "修正"};
constexpr std::array<std::string_view, 4> INCREASE_WORDS{"増額", "増加額", "増加金額", "増額分"};
constexpr std::array<std::string_view, 4> DECREASE_WORDS{"減額", "減少額", "減少金額", "減額分"};
constexpr std::array<std::string_view, 19> OTHER_WORDS{
    "株式会社", "有限会社", "合同会社", "令和",     "平成", "消費税", "消費税込", "税込",         "税抜",    "本体価格",
    "第",       "変更覚書", "覚書",     "年間上限", "年間", "上限",   "最低保証", "年間最低取引", "予定総額"};
// Not words a pattern begins with, but marks patterns are tried at: a western date's 年, the 回 of
// an amendment's round.
constexpr std::array<std::string_view, 1> YEAR_MARK{"年"};
constexpr std::array<std::string_view, 1> ROUND_MARK{"回"};

std::vector<std::string> every_key_word() {
    std::vector<std::string> words;
    const auto add = [&words](auto const& list) { words.insert(words.end(), list.begin(), list.end()); };
    add(ORDER_LABELS);
    add(SUBJECT_LABELS);
    add(KABU_FORMS);
    add(YU_FORMS);
    add(GO_FORMS);
    add(CONTRACT_CAP_LABELS);
    add(BEFORE_LABELS);
    add(AFTER_LABELS);
    add(CHANGE_VERBS);
    add(INCREASE_WORDS);
    add(DECREASE_WORDS);
    add(OTHER_WORDS);
    add(YEAR_MARK);
    add(ROUND_MARK);
    add(MASTER_REFERENCE_PHRASES);
    add(ORIGINAL_CONTRACT_PHRASES);
    add(QUOTATION_PHRASES);
    return words;
}

const TermMatcher& key_words() {
    static const TermMatcher matcher(every_key_word());
    return matcher;
}

// Where the first of `words` starts, or npos.
std::size_t first_of(const TermHits& hits, std::span<const std::string_view> words) {
    std::size_t first = std::string_view::npos;
    for (std::string_view w : words) first = std::min(first, hits.find(w));
    return first;
}

// The text from `at` on; empty for npos.
std::string_view text_from(std::string_view text, std::size_t at) {
    return at == std::string_view::npos ? std::string_view{} : text.substr(at);
}

// A list in order of first appearance, each value once. A hash set of the values held tells a new
// one, so a list that grows with a long text is never searched through.
template <typename T, typename Hash = std::hash<T>>
class UniqueList {
public:
    void add(T value) {
        if (seen_.insert(value).second) list_.push_back(std::move(value));
    }
    std::vector<T> take() { return std::move(list_); }

private:
    std::unordered_set<T, Hash> seen_;
    std::vector<T> list_;
};

struct KindAndYenHash {
    std::size_t operator()(const std::pair<std::string, std::int64_t>& p) const {
        return std::hash<std::string>{}(p.first) * 31 + std::hash<std::int64_t>{}(p.second);
    }
};

// True when one of the phrases occurs.
template <std::size_t N>
bool contains_any(const TermHits& hits, const std::array<std::string_view, N>& phrases) {
    return std::any_of(phrases.begin(), phrases.end(), [&hits](std::string_view p) { return hits.contains(p); });
}

constexpr std::string_view INCREASE_NOTE = "増額金額のみが明示されており、変更前後の金額は要確認です。";
constexpr std::string_view DECREASE_NOTE = "減額金額のみが明示されており、変更前後の金額は要確認です。";
constexpr std::string_view AFTER_ONLY_NOTE = "変更後の金額のみが明示されており、変更前の金額は要確認です。";

// The matcher gives up on text it cannot scan (past the backtracking limit, or not UTF-8); such a
// text has no key rather than failing the determination.
std::optional<RegexMatch> first_match(const Regex& re, std::string_view text) {
    try {
        return re.search(text);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

std::vector<RegexMatch> every_match(const Regex& re, std::string_view text) {
    try {
        return re.find_all(text);
    } catch (const std::runtime_error&) {
        return {};
    }
}

// A pattern behind \G, which tries only the start it is given (see find_all_at_marks), one for each
// pattern of `patterns`.
template <typename T, std::size_t N>
std::array<Regex, N> behind_g(const std::array<T, N>& patterns) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Regex, N>{Regex(concat_text({"\\G", patterns[I].re.pattern()}))...};
    }
    (std::make_index_sequence<N>{});
}

std::size_t at_mark(std::size_t at) {
    return at;
}

// Where `mark` next stands in `text`: from the scan when it is of this text, else by a search.
std::size_t next_mark(const TermHits& hits, std::string_view text, std::string_view mark, std::size_t from) {
    const bool scanned = hits.text().data() == text.data() && hits.text().size() == text.size();
    return scanned ? hits.find(mark, from) : find_mark(text, mark, from);
}

// As every_match and first_match, for a pattern behind \G tried where its marks stand (see
// find_all_at_marks) in a text checked to be well-formed.
template <typename StartOf>
std::vector<RegexMatch> every_match_at(const Regex& anchored, std::string_view text, const TermHits& hits,
                                       std::span<const std::string_view> marks, StartOf&& start_of,
                                       bool first_only = false) {
    try {
        return find_all_at_marks(
            anchored, text, marks, start_of, Utf8Check::skip, first_only,
            [&](std::string_view mark, std::size_t from) { return next_mark(hits, text, mark, from); });
    } catch (const std::runtime_error&) {
        return {};
    }
}

std::optional<RegexMatch> first_match_at(const Regex& anchored, std::string_view text, const TermHits& hits,
                                         std::span<const std::string_view> marks) {
    auto found = every_match_at(anchored, text, hits, marks, at_mark, true);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool is_value_edge(char32_t cp) {
    return cp == U':' || cp == U'：' || cp == U'、' || cp == U'。';
}

// White space off both ends, then the colons and Japanese stops, then white space again.
std::string clean_value(std::string_view value) {
    std::string_view s = strip(value);
    while (!s.empty()) {
        std::size_t pos = 0;
        if (!is_value_edge(next_cp(s, pos))) break;
        s.remove_prefix(pos);
    }
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && is_continuation_byte(s[start])) --start;
        std::size_t pos = start;
        if (!is_value_edge(next_cp(s, pos))) break;
        s.remove_suffix(s.size() - start);
    }
    return std::string(strip(s));
}

// The yen figure whose number is group `number`, and whose unit follows it.
std::optional<std::int64_t> yen_value(const RegexMatch& m, std::size_t number) {
    const auto value = digits_value(m.str(number));
    if (!value) return std::nullopt;
    const std::string_view unit = m.str(number + 1);
    std::int64_t factor = 1;
    if (unit == "億") factor = 100'000'000;
    if (unit == "万") factor = 10'000;
    if (unit == "千") factor = 1'000;
    return checked_mul(*value, factor);
}

// A change figure's value (groups from `number` on, see CHANGE_FIGURE): the consumption tax stated
// inside it is taken off, so that an amendment's figures compare without tax.
std::optional<std::int64_t> change_value(const RegexMatch& m, std::size_t number) {
    const auto value = yen_value(m, number);
    if (!value || m.str(number + 2).empty()) return value;
    const auto tax = yen_value(m, number + 2);
    if (!tax || *tax >= *value) return value;
    return *value - *tax;
}

// "YYYY-MM-DD": the numbers (never negative) zero-padded to four, two and two digits, as
// "%04lld-%02lld-%02lld" gives them, without a format parsed for each date of a long text.
std::string date_key(std::int64_t year, std::int64_t month, std::int64_t day) {
    // The common case, every figure within its width, written directly.
    constexpr std::int64_t YEARS = 10'000;
    constexpr std::int64_t DAYS = 100;
    if (year < YEARS && month < DAYS && day < DAYS) {
        std::string key = "0000-00-00";
        const auto put = [&key](std::size_t end, std::int64_t value) {
            for (std::size_t i = end; value > 0; value /= 10) key[--i] = static_cast<char>('0' + value % 10);
        };
        put(4, year);
        put(7, month);
        put(10, day);
        return key;
    }
    std::string key;
    const auto append = [&key](std::int64_t value, std::size_t width) {
        std::array<char, 24> digits{};
        const std::size_t length = static_cast<std::size_t>(
            std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr - digits.data());
        if (length < width) key.append(width - length, '0');
        key.append(digits.data(), length);
    };
    append(year, 4);
    key += '-';
    append(month, 2);
    key += '-';
    append(day, 2);
    return key;
}

// The value of a captured amendment number: one numeral of the table, or a decimal number once
// full-width digits are brought to ASCII. Several numerals (十二) do not convert.
std::optional<std::int64_t> amendment_number(std::string_view run) {
    for (std::size_t i = 0; i < KANJI_NUMERALS.size(); ++i) {
        if (run == KANJI_NUMERALS[i]) return static_cast<std::int64_t>(i + 1);
    }
    const std::string ascii = nfkc(run);
    if (ascii.empty() || !std::all_of(ascii.begin(), ascii.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return digits_value(ascii);
}

constexpr std::size_t NAME_RUN_MAX = 30;
// The longest corporate form a name run can end in, in characters.
constexpr std::size_t FORM_MAX = 4;

// `count` characters back from `pos`, not before `floor`.
std::size_t back_chars(std::string_view s, std::size_t pos, std::size_t count, std::size_t floor) {
    for (; count > 0 && pos > floor; --count) {
        --pos;
        while (pos > floor && is_continuation_byte(s[pos])) --pos;
    }
    return pos;
}

std::size_t forward_chars(std::string_view s, std::size_t pos, std::size_t count) {
    for (; count > 0 && pos < s.size(); --count) next_cp(s, pos);
    return pos;
}

// The start of the run of white space that ends at `pos`, not before `floor`.
std::size_t back_over_blanks(std::string_view s, std::size_t pos, std::size_t floor) {
    while (pos > floor) {
        const std::size_t prev = back_chars(s, pos, 1, floor);
        std::size_t at = prev;
        if (!is_unicode_space(next_cp(s, at))) break;
        pos = prev;
    }
    return pos;
}

std::size_t forward_over_blanks(std::string_view s, std::size_t pos) {
    while (pos < s.size()) {
        std::size_t at = pos;
        if (!is_unicode_space(next_cp(s, at))) break;
        pos = at;
    }
    return pos;
}

// Every match, left to right, of a pattern made of a name run, blanks and one of `forms`.
// Searching the whole text would try a name run of up to 30 characters at every letter of it; a
// match can only start within 30 characters (and blanks) before a form, and one that starts
// before a form ends within 30 characters, blanks and a form after it. So each form is searched
// in that window only: a match found there that starts at or before the form is the match the
// whole text gives; none means no match starts before the form.
std::vector<std::string_view> matches_ending_in_form(const Regex& re, std::span<const std::string_view> forms,
                                                     std::string_view text, const TermHits& hits) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t form_at = std::string_view::npos;
        for (std::string_view form : forms) form_at = std::min(form_at, hits.find(form, pos));
        if (form_at == std::string_view::npos) break;
        const std::size_t from = back_chars(text, back_over_blanks(text, form_at, pos), NAME_RUN_MAX, pos);
        const std::size_t to =
            forward_chars(text, forward_over_blanks(text, forward_chars(text, form_at, NAME_RUN_MAX)), FORM_MAX);
        const std::string_view window = text.substr(from, to - from);
        const auto m = first_match(re, window);
        if (m && from + m->begin() <= form_at) {
            out.push_back(window.substr(m->begin(), m->end() - m->begin()));
            pos = from + m->end();
        } else {
            pos = forward_chars(text, form_at, 1);
        }
    }
    return out;
}

// The file name without its last extension, as well-formed UTF-8 (a byte that is not becomes
// U+FFFD), since file names are not normalised.
std::string file_stem(const std::filesystem::path& path) {
    std::string stem = path.stem().string();
    if (is_valid_utf8(stem)) return stem;
    std::string out;
    icu::UnicodeString::fromUTF8(stem).toUTF8String(out);
    return out;
}

ChangeAmountAnalysis before_and_after(std::int64_t before, std::int64_t after, std::vector<std::string> evidence) {
    ChangeAmountAnalysis a;
    a.before_amount = before;
    a.after_amount = after;
    a.delta_amount = after > before ? after - before : before - after;
    a.change_direction = after > before ? "increase" : after < before ? "decrease" : "unknown";
    a.evidence = std::move(evidence);
    return a;
}

std::optional<ChangeAmountAnalysis> change_before_after(std::string_view text, const TermHits& hits) {
    static const Regex re(concat_text(
        {CHANGE_FIGURE, R"(\s*+(?:を|から)\s*+)", CHANGE_FIGURE, R"(\s*+(?:に\s*+)?(?:変更|改定|改訂|修正))"}));
    if (first_of(hits, CHANGE_VERBS) == std::string_view::npos) return std::nullopt;
    const auto m = first_match(re, text);
    if (!m) return std::nullopt;
    const auto before = change_value(*m, 1);
    const auto after = change_value(*m, 5);
    if (!before || !after) return std::nullopt;
    return before_and_after(*before, *after, {std::string(m->str())});
}

// A label, a few words naming what it labels ("変更後の委託料"), then the figure.
constexpr std::string_view LABEL_TAIL = R"((?:[^\d\s:：円]{0,10}?)\s*+[:：]?\s*+)";

const Regex& after_label_re() {
    static const Regex re(concat_text({R"((?:変更後|変更後金額|変更後単価|新金額))", LABEL_TAIL, CHANGE_FIGURE}));
    return re;
}

std::optional<ChangeAmountAnalysis> change_labelled(std::string_view text, const TermHits& hits) {
    static const Regex before_re(
        concat_text({R"((?:変更前|変更前金額|変更前単価|旧金額|現行金額))", LABEL_TAIL, CHANGE_FIGURE}));
    const auto b = first_match(before_re, text_from(text, first_of(hits, BEFORE_LABELS)));
    if (!b) return std::nullopt;
    const auto a = first_match(after_label_re(), text_from(text, first_of(hits, AFTER_LABELS)));
    if (!a) return std::nullopt;
    const auto before = change_value(*b, 1);
    const auto after = change_value(*a, 1);
    if (!before || !after) return std::nullopt;
    return before_and_after(*before, *after, {std::string(b->str()), std::string(a->str())});
}

// A figure stated only as an increase or a decrease, after the verb's figure ("…円を増額") or under
// a label ("増加額 金…円"): no before and after, and to be checked.
std::optional<ChangeAmountAnalysis> change_one_way(std::string_view text, const TermHits& hits,
                                                   std::span<const std::string_view> words,
                                                   std::initializer_list<const Regex*> patterns, const char* direction,
                                                   std::string_view note) {
    if (first_of(hits, words) == std::string_view::npos) return std::nullopt;
    for (const Regex* re : patterns) {
        const auto m = first_match(*re, text);
        if (!m) continue;
        const auto delta = change_value(*m, 1);
        if (!delta) continue;
        ChangeAmountAnalysis a;
        a.delta_amount = delta;
        a.change_direction = direction;
        a.evidence = {std::string(m->str())};
        a.needs_review = true;
        a.note = std::string(note);
        return a;
    }
    return std::nullopt;
}

// Only the amount after the change: without the one before, that amount is what the amendment
// states.
std::optional<ChangeAmountAnalysis> change_after_only(std::string_view text, const TermHits& hits) {
    const auto m = first_match(after_label_re(), text_from(text, first_of(hits, AFTER_LABELS)));
    if (!m) return std::nullopt;
    const auto after = change_value(*m, 1);
    if (!after) return std::nullopt;
    ChangeAmountAnalysis a;
    a.after_amount = after;
    a.evidence = {std::string(m->str())};
    a.needs_review = true;
    a.note = std::string(AFTER_ONLY_NOTE);
    return a;
}

// Where a Latin or Japanese order-number label may first start. The Latin labels (PO, Order,
// Quote, in any case) hold an O at one of their first three bytes: none starts more than two bytes
// before the first O. Two memchr calls over the text rather than one per first letter: a long
// Japanese text holds none of them.
std::size_t first_order_label(std::string_view text, const TermHits& hits) {
    constexpr std::size_t O_WITHIN = 2;
    const std::size_t first = first_of(hits, ORDER_LABELS);
    // A Latin label before the first Japanese one ends before it, and so does its O.
    const std::string_view before = text.substr(0, std::min(first, text.size()));
    const std::size_t o = std::min(before.find('O'), before.find('o'));
    return o == std::string_view::npos ? first : o - std::min(o, O_WITHIN);
}

std::string order_no_in(std::string_view text, const TermHits& hits) {
    static const Regex re(
        R"((?:注文番号|発注番号|見積番号|請書番号|受注番号|工事番号|PO番号|(?:PO|Order|Quote)\s*+No\.?))"
        R"(\s*+[:：]?\s*+([A-Za-z\d_/-]+))",
        true);
    const auto m = first_match(re, text_from(text, first_order_label(text, hits)));
    if (!m) return {};
    std::string value = clean_value(m->str(1));
    const std::size_t length = cp_length(value);
    const bool single_letter =
        length == 1 && ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
    if (value.empty() || length > 40 || single_letter) return {};
    return value;
}

std::string subject_in(std::string_view text, const TermHits& hits) {
    // Blanks after the label may hold a line break: a label ending its line takes the next line.
    static const Regex re(R"((?:件名|工事名|案件名|プロジェクト名|PJ名|PJ\s*名)\s*[:：]?\s*([^\r\n、。]{1,40}))");
    const auto m = first_match(re, text_from(text, first_of(hits, SUBJECT_LABELS)));
    return m ? clean_value(m->str(1)) : std::string();
}

std::vector<std::string> parties_in(std::string_view text, const TermHits& hits, Utf8Check check = Utf8Check::full) {
    struct PartyPattern {
        Regex re;
        // The corporate forms the pattern begins with, or (after_name) ends with.
        std::span<const std::string_view> forms;
        bool after_name;
    };
    static constexpr std::array<std::string_view, 1> KK{"株式会社"};
    static constexpr std::array<std::string_view, 1> YK{"有限会社"};
    static constexpr std::array<std::string_view, 1> GK{"合同会社"};
    static const std::array<PartyPattern, 9> patterns{{
        {Regex(concat_text({"株式会社[ \\t]*+", NAME_RUN})), KK, false},
        {Regex(concat_text({NAME_RUN, "[ \\t]*+株式会社"})), KK, true},
        {Regex(concat_text({"有限会社[ \\t]*+", NAME_RUN})), YK, false},
        {Regex(concat_text({NAME_RUN, "[ \\t]*+有限会社"})), YK, true},
        {Regex(concat_text({"合同会社[ \\t]*+", NAME_RUN})), GK, false},
        {Regex(concat_text({NAME_RUN, R"(\s*+[（(]株[）)])"})), KABU_FORMS, true},
        {Regex(concat_text({R"([（(]株[）)]\s*+)", NAME_RUN})), KABU_FORMS, false},
        {Regex(concat_text({NAME_RUN, R"(\s*+[（(]有[）)])"})), YU_FORMS, true},
        {Regex(concat_text({NAME_RUN, R"(\s*+[（(]合[）)])"})), GO_FORMS, true},
    }};
    UniqueList<std::string> parties;
    const auto add = [&parties](std::string_view matched) {
        std::string name = clean_value(matched);
        std::erase_if(name, [](char c) { return c == ' ' || c == '\t'; });
        if (!name.empty()) parties.add(std::move(name));
    };
    // The patterns that start with a form: in a well-formed text they are tried where a form stands.
    static const std::array<Regex, 9> anchored = behind_g(patterns);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const auto& [re, forms, after_name] = patterns[i];
        if (after_name) {
            for (std::string_view matched : matches_ending_in_form(re, forms, text, hits)) add(matched);
        } else if (check == Utf8Check::skip) {
            for (const auto& m : every_match_at(anchored[i], text, hits, forms, at_mark)) add(m.str());
        } else {
            for (const auto& m : every_match(re, text_from(text, first_of(hits, forms)))) add(m.str());
        }
    }
    return parties.take();
}

// The four date forms of the keys: a western date with 年, a date with separators, a Reiwa and a
// Heisei date. Groups: year, month, day.
enum DateForm : std::size_t { WESTERN_KEY = 0, SEPARATED_KEY = 1, REIWA_KEY = 2, HEISEI_KEY = 3 };

struct DatePattern {
    Regex re;
    std::string_view era;  // empty: a year of four digits
    std::int64_t era_base;
};

const std::array<DatePattern, 4>& date_patterns() {
    static const std::array<DatePattern, 4> patterns{{
        {Regex(R"((\d{4})年\s*+(\d{1,2})月\s*+(\d{1,2})日)"), "", 0},
        {Regex(R"((\d{4})[/\-.](\d{1,2})[/\-.](\d{1,2}))"), "", 0},
        {Regex(R"(令和\s*+(\d{1,2})年\s*+(\d{1,2})月\s*+(\d{1,2})日)"), "令和", REIWA_BASE},
        {Regex(R"(平成\s*+(\d{1,2})年\s*+(\d{1,2})月\s*+(\d{1,2})日)"), "平成", HEISEI_BASE},
    }};
    return patterns;
}

// A date key's match: where it ends and its year, month and day as written.
struct DateParts {
    std::size_t end = 0;
    std::array<std::string_view, 3> parts;
};

DateParts date_parts(const RegexMatch& m) {
    return {m.end(), {m.str(1), m.str(2), m.str(3)}};
}

// Reads date form `form` at `start` as its pattern would, without a search (see date_reading.hpp).
date_reading::Read read_date_key(std::string_view text, std::size_t start, DateForm form, DateParts& d) {
    date_reading::Reader r(text, start);
    auto& [year, month, day] = d.parts;
    bool matched = false;
    switch (form) {
        case WESTERN_KEY:
            matched = r.digits(4, 4, year) && r.word("年") && r.blanks() && r.digits(1, 2, month) && r.word("月") &&
                      r.blanks() && r.digits(1, 2, day) && r.word("日");
            break;
        case SEPARATED_KEY:
            matched = r.digits(4, 4, year) && r.one_of("/-.") && r.digits(1, 2, month) && r.one_of("/-.") &&
                      r.digits(1, 2, day);
            break;
        default:
            matched = r.word(form == REIWA_KEY ? "令和" : "平成") && r.blanks() && r.digits(1, 2, year) &&
                      r.word("年") && r.blanks() && r.digits(1, 2, month) && r.word("月") && r.blanks() &&
                      r.digits(1, 2, day) && r.word("日");
            break;
    }
    d.end = r.pos();
    return date_reading::answer(r, matched);
}

// The matches every_match gives for date form `form` in the well-formed text of `hits`. Each
// match holds a mark its start follows from: the 年 or the first separator after the four digits
// of the year, or the era it starts with. Each start is read, and searched behind \G only where
// the reading is unsure; no position of a long text is searched on the way.
std::vector<DateParts> date_matches_at_marks(const TermHits& hits, DateForm form) {
    static constexpr std::array<std::string_view, 3> SEPARATOR_MARKS{"/", "-", "."};
    static constexpr std::array<std::string_view, 1> REIWA_MARK{"令和"};
    static constexpr std::array<std::string_view, 1> HEISEI_MARK{"平成"};
    static constexpr std::array<std::span<const std::string_view>, 4> MARKS{YEAR_MARK, SEPARATOR_MARKS, REIWA_MARK,
                                                                            HEISEI_MARK};
    constexpr std::size_t npos = std::string_view::npos;
    const std::string_view text = hits.text();
    std::vector<DateParts> out;
    date_reading::MarkWalk marks(hits, MARKS[form]);
    std::size_t pos = 0;  // where the search of the whole text would go on
    for (std::size_t at = marks.next(); at != npos; at = marks.next()) {
        std::size_t start = at;
        if (form == WESTERN_KEY || form == SEPARATED_KEY) {
            const date_reading::Kind before = date_reading::kind_before(text, at);
            if (before == date_reading::Kind::other || before == date_reading::Kind::blank) continue;
            start = before == date_reading::Kind::digit || digit_before(text, at) ? date_reading::year_start(text, at)
                                                                                  : npos;
        }
        if (start == npos || start < pos) continue;
        DateParts d;
        const date_reading::Read read = read_date_key(text, start, form, d);
        if (read == date_reading::Read::no) continue;
        if (read == date_reading::Read::unsure) {
            static const std::array<Regex, 4> anchored = behind_g(date_patterns());
            const auto m = anchored[form].search(text, start, Utf8Check::skip);
            if (!m) continue;
            d = date_parts(*m);
        }
        pos = d.end;
        out.push_back(d);
    }
    return out;
}

std::vector<std::string> dates_in(std::string_view text, const TermHits& hits, Utf8Check check = Utf8Check::full) {
    std::vector<std::string> dates;
    // The dates held, as year * 10000 + month * 100 + day: one number for one key, as the month and
    // the day have two digits at most.
    std::unordered_set<std::int64_t> held;
    for (const DateForm form : {WESTERN_KEY, SEPARATED_KEY, REIWA_KEY, HEISEI_KEY}) {
        std::vector<DateParts> found;
        if (check == Utf8Check::skip) {
            // A pattern that fails on the text gives no key, as every_match does.
            try {
                found = date_matches_at_marks(hits, form);
            } catch (const std::runtime_error&) {
                found.clear();
            }
        } else {
            // A text not known to be well-formed is searched as before.
            const DatePattern& p = date_patterns()[form];
            const std::string_view searched = p.era.empty() ? text : text_from(text, hits.find(p.era));
            for (const auto& m : every_match(p.re, searched)) found.push_back(date_parts(m));
        }
        const std::int64_t era_base = form == REIWA_KEY ? REIWA_BASE : form == HEISEI_KEY ? HEISEI_BASE : 0;
        for (const DateParts& d : found) {
            const auto year = digits_value(d.parts[0]);
            const auto month = digits_value(d.parts[1]);
            const auto day = digits_value(d.parts[2]);
            if (!year || !month || !day) continue;
            if (held.insert((era_base + *year) * 10'000 + *month * 100 + *day).second) {
                dates.push_back(date_key(era_base + *year, *month, *day));
            }
        }
    }
    return dates;
}

std::string tax_treatment_in(std::string_view text, const TermHits& hits, Utf8Check check = Utf8Check::full) {
    static const Regex explicit_tax(R"(消費税額?\s*+[:：]?\s*+[\d,]++\s*+円)");
    // The pattern starts with its word: in a well-formed text it is tried where the word stands.
    static const Regex explicit_tax_here(concat_text({"\\G", explicit_tax.pattern()}));
    static constexpr std::array<std::string_view, 1> TAX_WORD{"消費税"};
    const bool stated = check == Utf8Check::skip
                            ? first_match_at(explicit_tax_here, text, hits, TAX_WORD).has_value()
                            : first_match(explicit_tax, text_from(text, hits.find("消費税"))).has_value();
    if (stated) return "tax_amount_explicit";
    if (hits.contains("税込") || hits.contains("消費税込")) return "tax_included";
    if (hits.contains("税抜") || hits.contains("本体価格")) return "tax_excluded";
    return {};
}

bool is_round_numeral(char32_t cp) {
    static constexpr std::u32string_view NUMERALS = U"0123456789０１２３４５６７８９一二三四五六七八九十";
    return NUMERALS.find(cp) != std::u32string_view::npos;
}

// The start of a round ("第 3 回") whose 回 stands at `at` in a well-formed text: back over blanks and
// numerals to its 第, npos when none stands there. Every character the pattern's \s or numerals
// match is passed over (ICU's white space holds all that \s matches) and 第 is neither, so the start
// of every match ending at this 回 is found.
std::size_t round_start(std::string_view text, std::size_t at) {
    constexpr std::string_view ORDINAL = "第";
    std::size_t pos = at;
    while (pos > 0) {
        const std::size_t before = back_chars(text, pos, 1, 0);
        if (text.substr(before, pos - before) == ORDINAL) return before;
        std::size_t next = before;
        const char32_t cp = next_cp(text, next);
        if (!is_round_numeral(cp) && !is_unicode_space(cp)) return std::string_view::npos;
        pos = before;
    }
    return std::string_view::npos;
}

std::optional<std::int64_t> amendment_round_in(std::string_view text, const TermHits& hits,
                                               Utf8Check check = Utf8Check::full) {
    struct RoundPattern {
        Regex re;
        std::string_view word;
    };
    static const std::array<RoundPattern, 3> patterns{{
        {Regex(R"(第\s*+([0-9０-９一二三四五六七八九十]+)\s*+回)"), "第"},
        {Regex(R"(変更覚書\s*+([0-9０-９]+))"), "変更覚書"},
        {Regex(R"(覚書\s*+([0-9０-９]+)\s*+[号回]?)"), "覚書"},
    }};
    // Each pattern starts with its word: in a well-formed text it is tried where the word stands.
    // But 第 starts every article ("第1条"): the first pattern is tried back from each 回 instead.
    static const std::array<Regex, 3> anchored = behind_g(patterns);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const auto& [re, word] = patterns[i];
        std::optional<RegexMatch> m;
        if (check == Utf8Check::full) {
            m = first_match(re, text_from(text, hits.find(word)));
        } else if (i == 0) {
            const auto start_of = [text](std::size_t at) { return round_start(text, at); };
            auto found = every_match_at(anchored[i], text, hits, ROUND_MARK, start_of, true);
            if (!found.empty()) m = std::move(found.front());
        } else {
            m = first_match_at(anchored[i], text, hits, {&word, 1});
        }
        if (!m) continue;
        if (const auto round = amendment_number(m->str(1))) return round;
    }
    return std::nullopt;
}

}  // namespace

std::string extract_order_no(std::string_view text) {
    return order_no_in(text, key_words().scan(text));
}

std::string extract_subject(std::string_view text) {
    return subject_in(text, key_words().scan(text));
}

std::vector<std::string> extract_parties(std::string_view text) {
    return parties_in(text, key_words().scan(text));
}

std::vector<std::string> extract_dates(std::string_view text) {
    return dates_in(text, key_words().scan(text));
}

bool detects_master_reference(std::string_view text) {
    return contains_any(text, MASTER_REFERENCE_PHRASES);
}

bool detects_original_contract_reference(std::string_view text) {
    return contains_any(text, ORIGINAL_CONTRACT_PHRASES);
}

bool detects_quotation_reference(std::string_view text) {
    return contains_any(text, QUOTATION_PHRASES);
}

std::vector<std::string> cross_doc_key_words() {
    return every_key_word();
}

std::vector<std::pair<std::string, std::int64_t>> extract_master_amount_limits(std::string_view text) {
    return extract_master_amount_limits(key_words().scan(text));
}

std::vector<std::pair<std::string, std::int64_t>> extract_master_amount_limits(const TermHits& hits) {
    const std::string_view text = hits.text();
    struct LimitPattern {
        Regex re;
        std::span<const std::string_view> words;
        const char* kind;
    };
    static constexpr std::array<std::string_view, 1> ANNUAL_CAP{"年間上限"};
    static constexpr std::array<std::string_view, 1> ANNUAL{"年間"};
    static constexpr std::array<std::string_view, 1> CAP{"上限"};
    static constexpr std::array<std::string_view, 1> MIN_GUARANTEE{"最低保証"};
    static constexpr std::array<std::string_view, 1> ANNUAL_MIN{"年間最低取引"};
    static constexpr std::array<std::string_view, 1> PLANNED{"予定総額"};
    // 上限 alone also matches inside 年間上限額 and 契約期間中の上限額, so one stated limit may give two
    // kinds; which one counts is decided where the limits are used.
    static const std::array<LimitPattern, 7> patterns{{
        {Regex(concat_text({R"(年間上限\s*+額?\s*+[:：]?\s*+)", YEN_FIGURE})), ANNUAL_CAP, "annual_cap"},
        {Regex(concat_text({R"(年間\s*+取引(?:上限|総額)\s*+[:：]?\s*+)", YEN_FIGURE})), ANNUAL, "annual_cap"},
        {Regex(concat_text({R"((?:本契約に基づく取引総額は|契約期間中の上限額)\s*+)", YEN_FIGURE})),
         CONTRACT_CAP_LABELS, "contract_cap"},
        {Regex(concat_text({R"(上限額?\s*+[:：]?\s*+)", YEN_FIGURE})), CAP, "contract_cap"},
        {Regex(concat_text({R"(最低保証\s*+(?:額|取引額)?\s*+[:：]?\s*+)", YEN_FIGURE})), MIN_GUARANTEE,
         "min_guarantee"},
        {Regex(concat_text({R"(年間最低取引額?\s*+[:：]?\s*+)", YEN_FIGURE})), ANNUAL_MIN, "min_guarantee"},
        {Regex(concat_text({R"(予定総額\s*+[はを]?\s*+[:：]?\s*+)", YEN_FIGURE})), PLANNED, "planned_total"},
    }};
    // Each pattern starts with one of its words: behind \G it is tried where they stand only.
    static const std::array<Regex, 7> anchored = behind_g(patterns);
    const bool well_formed = hits.text_is_utf8() || is_valid_utf8(text);
    UniqueList<std::pair<std::string, std::int64_t>, KindAndYenHash> limits;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const auto& [re, words, kind] = patterns[i];
        for (const auto& m : well_formed ? every_match_at(anchored[i], text, hits, words, at_mark)
                                         : every_match(re, text_from(text, first_of(hits, words)))) {
            if (const auto yen = yen_value(m, 1)) limits.add({kind, *yen});
        }
    }
    return limits.take();
}

std::optional<ChangeAmountAnalysis> extract_change_amount(std::string_view text) {
    return extract_change_amount(key_words().scan(text));
}

std::optional<ChangeAmountAnalysis> extract_change_amount(const TermHits& hits) {
    const std::string_view text = hits.text();
    static const Regex increase(concat_text({CHANGE_FIGURE, R"(\s*+を?\s*+増額)"}));
    static const Regex decrease(concat_text({CHANGE_FIGURE, R"(\s*+を?\s*+減額)"}));
    static const Regex increase_label(
        concat_text({R"((?:増加額|増加金額|増額分|増額)\s*+[:：は]?\s*+)", CHANGE_FIGURE}));
    static const Regex decrease_label(
        concat_text({R"((?:減少額|減少金額|減額分|減額)\s*+[:：は]?\s*+)", CHANGE_FIGURE}));
    if (auto a = change_before_after(text, hits)) return a;
    if (auto a = change_labelled(text, hits)) return a;
    if (auto a = change_one_way(text, hits, INCREASE_WORDS, {&increase, &increase_label}, "increase", INCREASE_NOTE)) {
        return a;
    }
    if (auto a = change_one_way(text, hits, DECREASE_WORDS, {&decrease, &decrease_label}, "decrease", DECREASE_NOTE)) {
        return a;
    }
    return change_after_only(text, hits);
}

FilenameIds extract_filename_ids(const std::optional<std::filesystem::path>& file_path) {
    if (!file_path) return {};
    static const Regex date_re(R"(20(\d{2})[-_]?(\d{2})[-_]?(\d{2}))");
    static const std::array<Regex, 6> id_patterns{
        Regex(R"((?:PO|ORD|EST|QU|QUO|OA|OS)[-_]\d+[-_]?\d*[-_]?\d*)", true),
        Regex(R"([A-Za-z]{2,5}-\d{3,5}-\d{3,5})", true),
        Regex(R"([A-Za-z]{2,5}-\d{4,5})", true),
        Regex(R"((?:estimate|quote|order|quotation|invoice)[-_]?\d+)", true),
        Regex(R"(\d{4,6}-\d{3,5})"),
        Regex(R"((?<=[_-])\d{4,6}(?!\d))"),
    };
    const std::string stem = file_stem(*file_path);
    FilenameIds out;
    // Bytes of the name that a date covers; an identifier touching one is the date again.
    std::vector<bool> in_date(stem.size(), false);
    for (const auto& m : every_match(date_re, stem)) {
        const auto month = digits_value(m.str(2));
        const auto day = digits_value(m.str(3));
        if (!month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) continue;
        std::fill(in_date.begin() + static_cast<std::ptrdiff_t>(m.begin()),
                  in_date.begin() + static_cast<std::ptrdiff_t>(m.end()), true);
        append_unique(out.dates,
                      "20" + std::string(m.str(1)) + "-" + std::string(m.str(2)) + "-" + std::string(m.str(3)));
    }
    for (const Regex& re : id_patterns) {
        for (const auto& m : every_match(re, stem)) {
            const bool covers_date =
                std::any_of(in_date.begin() + static_cast<std::ptrdiff_t>(m.begin()),
                            in_date.begin() + static_cast<std::ptrdiff_t>(m.end()), [](bool b) { return b; });
            if (!covers_date) append_unique(out.ids, std::string(m.str()));
        }
    }
    return out;
}

std::string detect_tax_treatment(std::string_view text) {
    return tax_treatment_in(text, key_words().scan(text));
}

std::optional<std::int64_t> detect_amendment_round(std::string_view text) {
    return amendment_round_in(text, key_words().scan(text));
}

std::string extract_subject_year(std::string_view subject) {
    static const Regex re("20\\d\\d|令和\\s*\\d{1,2}\\s*年?度?|平成\\s*\\d{1,2}\\s*年?度?|R\\s*\\d{1,2}");
    const auto m = first_match(re, subject);
    return m ? nfkc(m->str()) : std::string();
}

SubjectComparison compare_subjects(std::string_view left, std::string_view right) {
    if (left.empty() || right.empty()) return {};
    const double similarity =
        gestalt_ratio(unicode_lower(remove_white_space(left)), unicode_lower(remove_white_space(right)));
    const std::string left_year = extract_subject_year(left);
    const std::string right_year = extract_subject_year(right);
    const bool year_differs = !left_year.empty() && !right_year.empty() && left_year != right_year;
    if (year_differs && similarity >= 0.7) return {std::min(similarity, 0.8), true};
    return {similarity, year_differs};
}

CrossDocKeys extract_cross_doc_keys(std::string_view text, const std::optional<std::filesystem::path>& file_path) {
    return extract_cross_doc_keys(key_words().scan(text), file_path);
}

CrossDocKeys extract_cross_doc_keys(const TermHits& hits, const std::optional<std::filesystem::path>& file_path) {
    const std::string_view text = hits.text();
    CrossDocKeys keys;
    // Checked once here: the searches below then skip PCRE2's check of the text, each from its start.
    const Utf8Check check = hits.text_is_utf8() || is_valid_utf8(text) ? Utf8Check::skip : Utf8Check::full;
    keys.order_no = order_no_in(text, hits);
    keys.subject = subject_in(text, hits);
    keys.parties = parties_in(text, hits, check);
    keys.dates = dates_in(text, hits, check);
    keys.references_master = contains_any(hits, MASTER_REFERENCE_PHRASES);
    keys.references_original_contract = contains_any(hits, ORIGINAL_CONTRACT_PHRASES);
    keys.references_quotation = contains_any(hits, QUOTATION_PHRASES);
    for (const std::string& party : keys.parties) {
        std::string normalized = normalize_party(party);
        if (!normalized.empty()) keys.normalized_parties.push_back(std::move(normalized));
    }
    keys.subject_year = extract_subject_year(keys.subject);
    keys.tax_treatment = tax_treatment_in(text, hits, check);
    keys.amendment_round = amendment_round_in(text, hits, check);
    if (file_path) {
        FilenameIds ids = extract_filename_ids(file_path);
        keys.filename_ids = std::move(ids.ids);
        keys.filename_dates = std::move(ids.dates);
    }
    return keys;
}

}  // namespace orvanta
