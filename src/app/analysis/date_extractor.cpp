#include "app/analysis/date_extractor.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/base/regex.hpp"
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
    R"((?<era>令和|平成)\s*(?<year>\d+)\s*年\s*(?<month>\d+)\s*月\s*(?<day>\d+)\s*日)";
constexpr std::string_view WESTERN_DATE = R"((?<year>\d{4})\s*年\s*(?<month>\d+)\s*月\s*(?<day>\d+)\s*日)";
constexpr std::string_view SLASH_DATE = R"((?<year>\d{4})[/\-](?<month>\d{1,2})[/\-](?<day>\d{1,2}))";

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
    Regex re;
    const char* source_label;  // nullptr: the matched label word
    double confidence;
};

// Tried in this order; the labelled forms first, the bare slash date only between word boundaries.
const std::array<DatePattern, 6>& date_patterns() {
    static const std::string label = label_group();
    static const std::array<DatePattern, 6> patterns{{
        {Regex(concat_text({label, ERA_DATE})), nullptr, 0.95},
        {Regex(concat_text({label, WESTERN_DATE})), nullptr, 0.9},
        {Regex(concat_text({label, SLASH_DATE})), nullptr, 0.85},
        {Regex(ERA_DATE), "ラベルなし和暦", 0.6},
        {Regex(WESTERN_DATE), "ラベルなし西暦", 0.5},
        {Regex(concat_text({"\\b", SLASH_DATE, "\\b"})), "ラベルなし", 0.4},
    }};
    return patterns;
}

// Value of a run of decimal digits of any script; anything beyond a date's range gives -1.
int digits_value(std::string_view digits) {
    std::int64_t value = 0;
    std::size_t pos = 0;
    while (pos < digits.size()) {
        const int d = u_charDigitValue(static_cast<UChar32>(next_cp(digits, pos)));
        if (d < 0) return -1;
        value = value * 10 + d;
        if (value > 1'000'000) return -1;
    }
    return static_cast<int>(value);
}

std::optional<std::chrono::year_month_day> date_from(const RegexMatch& m) {
    int year = digits_value(m.named("year"));
    const int month = digits_value(m.named("month"));
    const int day = digits_value(m.named("day"));
    if (year < 0 || month < 0 || day < 0) return std::nullopt;
    const std::string_view era = m.named("era");
    if (era == "令和") year += REIWA_BASE;
    if (era == "平成") year += HEISEI_BASE;
    // Four-digit years only, so the date always prints as YYYY-MM-DD.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return std::nullopt;
    return date;
}

constexpr std::size_t LABELLED_PATTERNS = 3;

// Where the first label word starts, or npos. A labelled pattern cannot match before it, so its
// search starts there, and a text without label words (most long ones) is not searched at all.
std::size_t first_label_word(std::string_view text) {
    static const TermMatcher matcher(std::vector<std::string>(LABEL_WORDS.begin(), LABEL_WORDS.end()));
    const TermHits hits = matcher.scan(text);
    std::size_t first = std::string_view::npos;
    for (std::string_view word : LABEL_WORDS) first = std::min(first, hits.find(word));
    // PCRE2 checks the UTF-8 of the text from where the search starts: ill-formed text before the
    // label is searched from the start, to fail as it always did.
    if (first != std::string_view::npos && !is_valid_utf8(text.substr(0, first))) return 0;
    return first;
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

ContractDateAnalysis extract_contract_date(std::string_view text) {
    ContractDateAnalysis result;
    result.source_label = "未抽出";
    if (text.empty()) return result;

    const std::size_t label_at = first_label_word(text);
    for (std::size_t i = 0; i < date_patterns().size(); ++i) {
        const DatePattern& p = date_patterns()[i];
        const bool labelled = i < LABELLED_PATTERNS;
        if (labelled && label_at == std::string_view::npos) continue;
        // Only the first match of each pattern counts; an impossible date passes to the next pattern.
        const auto m = p.re.search(text, labelled ? label_at : 0);
        if (!m) continue;
        const auto date = date_from(*m);
        if (!date) continue;
        result.date = date;
        result.source_label = p.source_label ? std::string(p.source_label) : std::string(m->named("label"));
        result.evidence.emplace_back(m->str());
        result.confidence = p.confidence;
        result.is_within_reduced_tax_period = is_within_reduced_tax_period(*date);
        return result;
    }
    return result;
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
