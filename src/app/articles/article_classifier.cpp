#include "app/articles/article_classifier.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "app/analysis/date_extractor.hpp"
#include "app/analysis/document_flags.hpp"
#include "app/analysis/document_title_detector.hpp"
#include "app/analysis/tag_extractor.hpp"
#include "app/base/regex.hpp"
#include "app/base/term_matcher.hpp"
#include "app/base/text_util.hpp"
#include "app/base/title_line.hpp"

namespace orvanta {

namespace {

constexpr std::array<std::string_view, 8> SHORT_TERM_TERMS{"1か月", "2か月", "3か月",   "1ヶ月",
                                                           "2ヶ月", "3ヶ月", "1か月間", "3か月間"};
constexpr std::array<std::string_view, 5> NO_RENEWAL_TERMS{"更新しない", "更新されない", "本件限り", "1回限り",
                                                           "一回限り"};

constexpr std::size_t EVIDENCE_LIMIT = 6;
constexpr double DEFAULT_POSITIVE_TARGET = 2.5;
constexpr double DEFAULT_NEGATIVE_TARGET = 2.0;
constexpr double DEFAULT_SHORT_TERM_PENALTY = 1.5;

constexpr std::string_view UKEOI_GUARANTEE_NOTE = "（請負契約書系の表題を検出し、第2号候補を保証）";
constexpr std::string_view UKEOI_STRENGTHEN_NOTE = "（請負契約書系の表題と成果完成要素を検出し、第2号候補を強化）";
constexpr std::string_view SHORT_TERM_NOTE = "（短期・更新なしの兆候を検出し減点）";
constexpr std::string_view NO_MANDATE_MARKER_NOTE =
    "（委任・準委任の文言、報告義務、時間に応じた報酬のいずれもないため、委任とは判断しません）";
constexpr double DEFAULT_UNMARKED_SCORE_CAP = 0.2;
constexpr std::string_view SHORT_TERM_EXCLUDED_REASON =
    "契約期間が3か月以内で更新の定めがないため、第7号文書（継続的取引の基本となる契約書）に該当しません。";

using ScoreMap = TagScoreMap;

struct ArticleScoreBreakdown {
    std::vector<std::string> positive_terms;
    std::vector<std::string> negative_terms;
    double score = 0.0;
    ArticleLevel level = ArticleLevel::Low;
    std::string reason;
};

double weighted_sum(const RuleValue& rule, std::string_view key, const ScoreMap& scores,
                    std::vector<std::string>& names) {
    double sum = 0.0;
    for (const auto& entry : weighted_terms(rule, key, "tag")) {
        const auto it = scores.find(entry.term);
        const double s = it == scores.end() ? 0.0 : it->second;
        if (s > 0.0) {
            sum += entry.weight * s;
            names.push_back(entry.term);
        }
    }
    return sum;
}

double normalized(double sum, double target) {
    return target > 0.0 ? std::min(1.0, sum / target) : 0.0;
}

ArticleScoreBreakdown score_article(const RuleValue& rule, const ScoreMap& scores) {
    const Thresholds th = thresholds_of(rule);
    const RuleValue& saturation = section(rule, "saturation");
    const double pos_target = number_or(saturation, "positive_target_weight", DEFAULT_POSITIVE_TARGET);
    const double neg_target = number_or(saturation, "negative_target_weight", DEFAULT_NEGATIVE_TARGET);

    ArticleScoreBreakdown b;
    const double pos = weighted_sum(rule, "positive_tags", scores, b.positive_terms);
    const double neg = weighted_sum(rule, "negative_tags", scores, b.negative_terms);
    const double score = std::clamp(normalized(pos, pos_target) - 0.5 * normalized(neg, neg_target), 0.0, 1.0);
    b.level = level_from_score(score, th);
    b.reason = level_reason(rule, b.level);
    b.score = round3(score);
    return b;
}

// In the title line: a contract for work cited further down does not make the document one. An
// amending document names the contract it amends in its opening lines, so there the head counts.
bool has_contract_for_work_title(std::string_view text, const RuleSet& rules) {
    const std::string kind = detect_title(text, rules).document_kind;
    const bool amending = std::find(AMENDING_DOCUMENT_KINDS.begin(), AMENDING_DOCUMENT_KINDS.end(), kind) !=
                          AMENDING_DOCUMENT_KINDS.end();
    const std::string zone = amending ? headings_as_typed(cp_prefix(text, TITLE_HEAD_CHARS))
                                      : std::string(cp_prefix(title_line_as_typed(text), TITLE_HEAD_CHARS));
    return contains_any(zone, CONTRACT_FOR_WORK_TITLE_TERMS);
}

bool in_list(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void boost_article2_for_ukeoi_title(ArticleScoreBreakdown& b, std::string_view text, const RuleSet& rules,
                                    const Thresholds& th) {
    if (in_list(b.negative_terms, "no_completion_guarantee")) return;
    if (!has_contract_for_work_title(text, rules)) return;
    const bool completion = std::any_of(COMPLETION_TAGS.begin(), COMPLETION_TAGS.end(),
                                        [&](std::string_view t) { return in_list(b.positive_terms, t); });
    if (b.level == ArticleLevel::Low) {
        b.level = ArticleLevel::Medium;
        b.score = round3(std::max(b.score, th.medium));
        b.reason += UKEOI_GUARANTEE_NOTE;
    } else if (b.level == ArticleLevel::Medium && completion) {
        b.level = ArticleLevel::High;
        b.score = round3(std::max(b.score, th.high));
        b.reason += UKEOI_STRENGTHEN_NOTE;
    }
}

// Both term tables in one list, so that a long text is read once.
std::vector<std::string> short_term_terms() {
    std::vector<std::string> terms(SHORT_TERM_TERMS.begin(), SHORT_TERM_TERMS.end());
    terms.insert(terms.end(), NO_RENEWAL_TERMS.begin(), NO_RENEWAL_TERMS.end());
    return terms;
}

// How the text speaks of a short term without renewal: not at all, by loose words (a short period
// and a no-renewal phrase anywhere), or by its stated term of three months or less and no renewal clause.
enum class ShortTerm { None, Hint, StatedWithoutRenewal };

enum class TermLength { Unknown, ThreeMonthsOrLess, Longer };

constexpr std::size_t TERM_SENTENCE_CHARS = 120;
// A contract states its term among the first mentions of it; a text of nothing but labels is not read to its end.
constexpr std::size_t TERM_SENTENCES_PER_LABEL = 16;

// A stated duration: a number of months (a notice period "…か月前" is none) or of years.
const Regex& months_pattern() {
    static const Regex re(
        R"((?<![\d一二三四五六七八九十])(?<n>\d+|[一二三四五六七八九十]+)\s*(?:か|ヶ|ケ|カ|ヵ|箇)\s*月(?!\s*前))");
    return re;
}
const Regex& years_pattern() {
    static const Regex re(R"((?<![\d和成])(?<n>\d+|[一二三四五六七八九十]+)\s*年(?!\s*\d)(?!\s*前))");
    return re;
}

// 1 to 3 in digits or kanji; anything else counts as longer.
bool at_most_three(std::string_view n) {
    return n == "1" || n == "2" || n == "3" || n == "一" || n == "二" || n == "三";
}

// The sentence that states the term: from its label to the end of the sentence, over a heading line
// break at most.
std::string_view term_sentence(std::string_view text, std::size_t label_at) {
    const std::string_view rest = cp_prefix(text.substr(label_at), TERM_SENTENCE_CHARS);
    std::size_t end = rest.find("。");
    const std::size_t first_break = rest.find('\n');
    if (first_break != std::string_view::npos) end = std::min(end, rest.find('\n', first_break + 1));
    return rest.substr(0, end);
}

TermLength term_length_of(std::string_view sentence) {
    const std::vector<std::chrono::year_month_day> dates = dates_in(sentence);
    if (dates.size() >= 2 && dates[1] >= dates[0]) {
        using std::chrono::sys_days;
        const bool short_term = sys_days{dates[1]} < sys_days{dates[0] + std::chrono::months{3}};
        return short_term ? TermLength::ThreeMonthsOrLess : TermLength::Longer;
    }
    if (const auto m = months_pattern().search(sentence)) {
        return at_most_three(m->named("n")) ? TermLength::ThreeMonthsOrLess : TermLength::Longer;
    }
    if (years_pattern().search(sentence)) return TermLength::Longer;
    return TermLength::Unknown;
}

// The contract's term as its term sentences state it: the first one that gives a length.
TermLength stated_term(std::string_view text, const RuleValue& duration) {
    for (const auto& label : term_list(duration, "term_labels")) {
        if (label.empty()) continue;
        std::size_t looked_at = 0;
        for (std::size_t at = text.find(label); at != std::string_view::npos && looked_at++ < TERM_SENTENCES_PER_LABEL;
             at = text.find(label, at + 1)) {
            const TermLength length = term_length_of(term_sentence(text, at));
            if (length != TermLength::Unknown) return length;
        }
    }
    return TermLength::Unknown;
}

// A renewal or extension clause, once the phrases that rule renewal out are set aside.
bool has_renewal_clause(std::string_view text, const RuleValue& duration, const ScoreMap& scores) {
    if (const auto it = scores.find("auto_renewal"); it != scores.end() && it->second > 0.0) return true;
    std::string masked(text);
    for (const auto& phrase : term_list(duration, "no_renewal_terms")) {
        if (!phrase.empty()) masked = replace_all(std::move(masked), phrase, " ");
    }
    return contains_any(masked, term_list(duration, "renewal_terms"));
}

ShortTerm detect_short_term_no_renewal(const TermHits& hits, const RuleValue& rule, const ScoreMap& scores) {
    const std::string_view text = hits.text();
    if (text.empty()) return ShortTerm::None;
    const RuleValue& duration = section(rule, "duration_rules");
    const TermLength term = stated_term(text, duration);
    if (term == TermLength::ThreeMonthsOrLess && !has_renewal_clause(text, duration, scores)) {
        return ShortTerm::StatedWithoutRenewal;
    }
    if (term != TermLength::Unknown) return ShortTerm::None;
    // No stated term to go by: the loose words only lower the score.
    auto any_in = [&](const auto& terms) {
        return std::any_of(terms.begin(), terms.end(), [&](std::string_view t) { return hits.contains(t); });
    };
    return any_in(SHORT_TERM_TERMS) && any_in(NO_RENEWAL_TERMS) ? ShortTerm::Hint : ShortTerm::None;
}

void penalize_short_term(ArticleScoreBreakdown& b, const RuleValue& rule, ShortTerm short_term) {
    const RuleValue& duration = section(rule, "duration_rules");
    if (short_term == ShortTerm::StatedWithoutRenewal) {
        // Excluded by law, not merely less likely: a LOW that can never be the answer.
        b.score = 0.0;
        b.level = ArticleLevel::Low;
        b.reason = text_or(duration, "short_term_excluded_reason", std::string(SHORT_TERM_EXCLUDED_REASON));
        return;
    }
    double penalty = number_or(duration, "short_term_with_no_renewal_penalty", DEFAULT_SHORT_TERM_PENALTY);
    // A divisor of zero or below makes no sense; the documented default stands in for it.
    if (!(penalty > 0.0)) penalty = DEFAULT_SHORT_TERM_PENALTY;
    b.score = round3(std::max(0.0, b.score / penalty));
    b.level = level_from_score(b.score, thresholds_of(rule));
    b.reason += SHORT_TERM_NOTE;
}

// A due-care clause stands in leases, mergers and deposits of goods too: the mandate needs a marker of
// its own (one of `marker_tags`) before it can say "not taxable".
void require_mandate_marker(ArticleScoreBreakdown& b, const RuleValue& rule) {
    const auto markers = term_list(rule, "marker_tags");
    if (markers.empty() || b.level == ArticleLevel::Low) return;
    if (std::any_of(markers.begin(), markers.end(),
                    [&](const std::string& m) { return in_list(b.positive_terms, m); })) {
        return;
    }
    b.score = round3(std::min(b.score, number_or(rule, "unmarked_score_cap", DEFAULT_UNMARKED_SCORE_CAP)));
    b.level = level_from_score(b.score, thresholds_of(rule));
    b.reason = level_reason(rule, b.level);
    b.reason += NO_MANDATE_MARKER_NOTE;
}

std::vector<std::string> gather_evidence(const std::vector<std::string>& names, const std::vector<Tag>& tags) {
    std::vector<std::string> lines;
    for (const auto& name : names) {
        const Tag* record = nullptr;
        for (const auto& t : tags) {
            if (t.tag == name) record = &t;  // the last record of the name
        }
        if (!record) continue;
        const std::string& label = record->label.empty() ? record->tag : record->label;
        for (const auto& snippet : record->evidence_snippets) {
            if (lines.size() >= EVIDENCE_LIMIT) return lines;
            lines.push_back("[" + label + "] " + snippet);
        }
    }
    return lines;
}

ArticleCandidate build_candidate(const RuleValue& rule, const ArticleScoreBreakdown& b, const std::vector<Tag>& tags) {
    ArticleCandidate c;
    c.article_id = text_or(rule, "article_id", "");
    c.article_name = text_or(rule, "article_name", "");
    c.score = b.score;
    c.level = b.level;
    if (!b.reason.empty()) c.reasons.push_back(b.reason);
    if (!b.positive_terms.empty()) c.reasons.push_back("肯定タグ：" + join(b.positive_terms, ", "));
    if (!b.negative_terms.empty()) c.reasons.push_back("否定タグ：" + join(b.negative_terms, ", "));
    std::vector<std::string> names = b.positive_terms;
    names.insert(names.end(), b.negative_terms.begin(), b.negative_terms.end());
    c.evidence = gather_evidence(names, tags);
    return c;
}

}  // namespace

std::vector<std::string> generic_scorer_terms() {
    return short_term_terms();
}

std::vector<ArticleCandidate> classify_articles(std::string_view text, const std::vector<Tag>& tags,
                                                const RuleSet& rules) {
    static const TermMatcher matcher(short_term_terms());
    return classify_articles(matcher.scan(text), tags, rules);
}

std::vector<ArticleCandidate> classify_articles(const TermHits& hits, const std::vector<Tag>& tags,
                                                const RuleSet& rules) {
    const std::string_view text = hits.text();
    const ScoreMap scores = tag_score_map(tags);
    std::vector<ArticleCandidate> out;

    if (const RuleValue& rule = rules.article2(); !rule.empty()) {
        ArticleScoreBreakdown b = score_article(rule, scores);
        boost_article2_for_ukeoi_title(b, text, rules, thresholds_of(rule));
        out.push_back(build_candidate(rule, b, tags));
    }
    if (const RuleValue& rule = rules.article7(); !rule.empty()) {
        ArticleScoreBreakdown b = score_article(rule, scores);
        const ShortTerm short_term = detect_short_term_no_renewal(hits, rule, scores);
        if (short_term != ShortTerm::None) penalize_short_term(b, rule, short_term);
        out.push_back(build_candidate(rule, b, tags));
    }
    if (const RuleValue& rule = rules.non_taxable_mandate(); !rule.empty()) {
        ArticleScoreBreakdown b = score_article(rule, scores);
        require_mandate_marker(b, rule);
        out.push_back(build_candidate(rule, b, tags));
    }
    return out;
}

}  // namespace orvanta
