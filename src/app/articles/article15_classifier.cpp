/*
 * Decides whether a text is an article 15 candidate and of which kind. The string overload scans
 * the text with a matcher built from matcher_terms, then the TermHits overload reads the rule
 * lists, scores assignment and assumption over the title line and the body, runs the kept_out
 * exits, and sets the look-alike flags. It then picks the better kind, dampens the score by the
 * flags, derives the level, and pushes one candidate with reasons and evidence. Later,
 * article15_branch maps the same flags to a trigger key in a fixed order, and
 * article15_review_points turns them into review texts.
 */
#include "app/articles/article15_classifier.hpp"

#include <algorithm>
#include <array>

#include "app/articles/article_hooks.hpp"
#include "app/articles/article_support.hpp"
#include "app/articles/specific_articles.hpp"
#include "app/base/regex.hpp"
#include "app/base/rule_value.hpp"
#include "app/base/text_util.hpp"
#include "app/base/title_line.hpp"
#include "app/model/article_ids.hpp"
#include "app/model/trigger_keys.hpp"

namespace orvanta {

namespace {

namespace key = trigger_key;

// Any of these anywhere in the text sets competing_with_article7; it is only a flag and neither
// dampens the score nor lifts the level.
constexpr std::array<std::string_view, 3> ARTICLE_7_HINTS{"基本契約", "継続的", "個別契約"};
// Together with GUARANTEE_WORDS, this sets competing_with_article1_or_13.
constexpr std::array<std::string_view, 4> DEBT_OBLIGATION_RELATED{"債務承認弁済", "準消費貸借", "代物弁済", "更改"};
constexpr std::array<std::string_view, 2> GUARANTEE_WORDS{"連帯保証", "保証契約"};
// A hit sets is_performance_assumption_candidate, which halves the score and lifts a Low level to
// Medium.
constexpr std::array<std::string_view, 4> PERFORMANCE_TERMS{"債務の履行引受", "履行引受", "履行を代行",
                                                            "債務の履行を引き受ける"};
// A body flag that halves the score; the full contract titles in SECURITIES_CONTRACT_TITLES keep
// the document out instead.
constexpr std::array<std::string_view, 8> SECURITIES_TERMS{"有価証券の譲渡", "株式の譲渡", "株券の譲渡", "社債券の譲渡",
                                                           "株式譲渡",       "株券",       "手形譲渡",   "小切手"};
// When any of these appear, a contract-for-work title alone no longer keeps the document out.
constexpr std::array<std::string_view, 11> ASSIGNMENT_SPECIFIC_BODY_TERMS{
    "債権を譲渡する", "債権譲渡",   "債務を引き受ける", "債務引受",     "免責的債務引受", "併存的債務引受",
    "重畳的債務引受", "債務を承継", "債務を移転",       "債権譲渡通知", "債務者対抗要件"};
// Found anywhere in the text, one of these keeps the document out and sets the securities flag.
constexpr std::array<std::string_view, 5> SECURITIES_CONTRACT_TITLES{
    "株式譲渡契約書", "株券譲渡契約書", "手形譲渡契約書", "社債券譲渡契約書", "小切手譲渡契約書"};
// These keep the document out unless an assignment contract title also appears somewhere in the
// text.
constexpr std::array<std::string_view, 7> GUARANTEE_CONTRACT_TITLES{
    "連帯保証契約書", "保証契約書", "債務保証契約書", "根保証契約書", "包括根保証契約書", "保証承諾書", "保証約定書"};
constexpr std::array<std::string_view, 5> ASSIGNMENT_CONTRACT_TITLES{
    "債権譲渡契約書", "債務引受契約書", "免責的債務引受契約書", "併存的債務引受契約書", "重畳的債務引受契約書"};
// Wording that shows a contract, so a text naming a notice of assignment is not a bare notice.
constexpr std::array<std::string_view, 7> CONTRACT_WORDING{
    "債権譲渡通知兼承諾書", "債権譲渡承諾書", "債権譲渡契約書", "契約", "合意", "承諾する", "承諾を得"};
// Sets is_notice_only_candidate only when no CONTRACT_WORDING entry appears in the text.
constexpr std::string_view NOTICE_OF_ASSIGNMENT = "債権譲渡通知書";
constexpr std::string_view FACTORING = "ファクタリング";
// Either title, combined with assumption body hits and no assumption title hit, marks an
// assumption clause embedded in a loan or lease.
constexpr std::array<std::string_view, 2> LOAN_OR_LEASE_TITLES{"金銭消費貸借契約書", "賃貸借契約書"};

// A document titled as a notice of assignment or as an assumption of performance is not the
// contract article 15 taxes, however often its body says 契約 (a notice names the contract it
// reports). Looked for where the title stands, as the title flags of the pipeline do.
constexpr std::size_t TITLE_ZONE_CHARS = 160;
// Searched in the title-zone string, not in the scan, so these words need not be in matcher_terms.
constexpr std::array<std::string_view, 8> NOTICE_TITLE_WORDS{
    "債権譲渡通知書",         "債権譲渡通知",       "債権譲渡のご通知",         "債権譲渡に関する通知",
    "債権譲渡に関するご通知", "債権譲渡のお知らせ", "債権譲渡に関するお知らせ", "譲渡通知書"};
constexpr std::array<std::string_view, 1> PERFORMANCE_TITLE_WORDS{"履行引受"};

// Example: a notice-only text scoring 1.1 ends at 0.55 after this factor.
constexpr double PERFORMANCE_SECURITIES_NOTICE_FACTOR = 0.5;
// Example: a factoring text scoring 1.0 ends at 0.7.
constexpr double FACTORING_EMBEDDED_FACTOR = 0.7;
// The branch gives Safe when the known amount is below this, so 9999 yen is Safe and 10000 yen is
// HighRisk.
constexpr std::int64_t NON_TAXABLE_BELOW = 10000;
// Only the first six body hits go into the reasons.
constexpr std::size_t REASON_BODY_HITS = 6;
// Evidence lists at most two title hits and three body hits.
constexpr std::size_t EVIDENCE_TITLE_HITS = 2;
constexpr std::size_t EVIDENCE_BODY_HITS = 3;

// The regex is built once and reused. Its group captures half- or full-width digits with commas
// after a label, an optional colon and an optional 金, ending at 円.
const Regex& amount_hint_pattern() {
    static const Regex re(
        R"((?:譲渡代金|譲渡価額|譲渡対象債権額|債権額|元本額|残元本|引受債務額|債務額|債務引受額)\s*[:：]?\s*金?\s*([0-9０-９,，]+)\s*円)");
    return re;
}

std::optional<std::int64_t> extract_amount_hint(std::string_view text) {
    return first_labelled_amount(amount_hint_pattern(), text);
}

struct SubtypeScore {
    double score = 0.0;  // unclamped, up to 1.1
    std::vector<std::string> title_hits;
    std::vector<std::string> body_hits;
};

// Title terms count in the title line only: a contract named in the body is cited, not the title.
SubtypeScore score_subtype(const TermHits& text, std::string_view title, const std::vector<std::string>& title_terms,
                           const std::vector<std::string>& body_terms) {
    // The title hits come from the title line only, while the body hits come from the whole scan.
    SubtypeScore s;
    s.title_hits = term_hits(title, title_terms);
    s.body_hits = term_hits(text, body_terms);
    s.score = title_body_score(!s.title_hits.empty(), s.body_hits.size());
    return s;
}

// The rule lists the classifier reads.
struct Article15Rules {
    std::vector<std::string> assignment_titles;
    std::vector<std::string> assignment_terms;
    std::vector<std::string> assumption_titles;
    std::vector<std::string> assumption_terms;
    std::vector<std::string> asset_transfer_terms;
    std::vector<std::string> debt_or_claim_terms;
    std::vector<std::string> exclusion_terms;
    std::vector<std::string> caution_terms;
    Thresholds thresholds;
};

// Aggregate initialisation, so these entries must stay in the same order as the fields of
// Article15Rules.
Article15Rules read_rules(const RuleValue& s) {
    return {term_list(s, "assignment_title_terms"),
            term_list(s, "assignment_terms"),
            term_list(s, "debt_assumption_title_terms"),
            term_list(s, "debt_assumption_terms"),
            term_list(s, "asset_transfer_strong_terms"),
            term_list(s, "debt_or_claim_specific_terms"),
            term_list(s, "exclusion_terms"),
            term_list(s, "caution_terms"),
            classifier_thresholds(s)};
}

struct Scores {
    SubtypeScore assignment;
    SubtypeScore assumption;
    // True when either kind has a title hit; the asset and contract-for-work exits only apply when
    // this is false.
    bool any_title_hit() const { return !assignment.title_hits.empty() || !assumption.title_hits.empty(); }
};

// The exits before the flags: a transfer of assets, securities, a guarantee, a contract for work,
// a notice of assignment, an assumption of performance. True when the document is kept out;
// the analysis then says why.
bool kept_out(std::string_view whole_text, const TermHits& text, const Article15Rules& r, const Scores& scores,
              Article15Analysis& a) {
    // The asset exit needs asset words in the first line, no title hit of either kind and no
    // debt-or-claim term anywhere. It records only the asset words.
    const std::string first_line = title_line(whole_text);
    const auto asset_words = term_hits(first_line, r.asset_transfer_terms);
    if (!asset_words.empty() && !scores.any_title_hit() && term_hits(text, r.debt_or_claim_terms).empty()) {
        a.matched_exclusion_terms = asset_words;
        return true;
    }
    // Computed once and attached to the later exits so that the analysis shows the exclusion hits
    // as well.
    const auto exclusions = term_hits(text, r.exclusion_terms);
    if (contains_any(text, SECURITIES_CONTRACT_TITLES)) {
        a.matched_exclusion_terms = exclusions;
        a.is_securities_assignment_candidate = true;
        return true;
    }
    // This exit records no terms, so matched_exclusion_terms stays empty.
    if (contains_any(text, GUARANTEE_CONTRACT_TITLES) && !contains_any(text, ASSIGNMENT_CONTRACT_TITLES)) return true;
    if (!scores.any_title_hit() && !contains_any(text, ASSIGNMENT_SPECIFIC_BODY_TERMS)) {
        if (auto work_titles = table_hits(text, CONTRACT_FOR_WORK_TITLE_TERMS); !work_titles.empty()) {
            a.matched_exclusion_terms = concat(exclusions, work_titles);
            return true;
        }
    }
    // The exits below look only at a prefix of TITLE_ZONE_CHARS, after headings_as_typed has been
    // applied.
    const std::string title_zone = headings_as_typed(cp_prefix(whole_text, TITLE_ZONE_CHARS));
    const bool titled_as_contract = !term_hits(title_zone, concat(r.assignment_titles, r.assumption_titles)).empty() ||
                                    contains_any(title_zone, ASSIGNMENT_CONTRACT_TITLES);
    // A contract title in the zone wins over notice or performance wording. For example, a zone
    // reading 債権譲渡契約書 followed by 債権譲渡通知書 is not kept out, while 債権譲渡通知書 alone is.
    if (titled_as_contract) return false;
    // The notice check runs before the performance check, so a zone holding both is flagged as
    // notice only.
    if (auto notice = table_hits(title_zone, NOTICE_TITLE_WORDS); !notice.empty()) {
        a.matched_exclusion_terms = concat(exclusions, notice);
        a.is_notice_only_candidate = true;
        return true;
    }
    if (auto performance = table_hits(title_zone, PERFORMANCE_TITLE_WORDS); !performance.empty()) {
        a.matched_exclusion_terms = concat(exclusions, performance);
        a.is_performance_assumption_candidate = true;
        return true;
    }
    return false;
}

// Every flag is overwritten from whole-text presence. kept_out returned false, so it has not set
// any of them.
void set_flags(const TermHits& text, const SubtypeScore& assumption, Article15Analysis& a) {
    a.is_performance_assumption_candidate = contains_any(text, PERFORMANCE_TERMS);
    a.is_securities_assignment_candidate = contains_any(text, SECURITIES_TERMS);
    a.is_factoring_candidate = contains(text, FACTORING);
    a.competing_with_article1_or_13 =
        contains_any(text, DEBT_OBLIGATION_RELATED) || contains_any(text, GUARANTEE_WORDS);
    a.competing_with_article7 = contains_any(text, ARTICLE_7_HINTS);
    a.is_notice_only_candidate = contains(text, NOTICE_OF_ASSIGNMENT) && !contains_any(text, CONTRACT_WORDING);
    a.is_embedded_clause_candidate =
        contains_any(text, LOAN_OR_LEASE_TITLES) && assumption.title_hits.empty() && assumption.score > 0.0;
}

// One multiplier at most, on the unclamped score; then clamped to 0..1.
double dampened(double score, const Article15Analysis& a) {
    // Only the first matching group applies. For example, 0.9 with both notice and factoring flags
    // gives 0.45, not 0.315.
    if (a.is_performance_assumption_candidate || a.is_securities_assignment_candidate || a.is_notice_only_candidate) {
        score *= PERFORMANCE_SECURITIES_NOTICE_FACTOR;
    } else if (a.is_factoring_candidate || a.is_embedded_clause_candidate) {
        score *= FACTORING_EMBEDDED_FACTOR;
    }
    return std::clamp(score, 0.0, 1.0);
}

// The level comes from the thresholds. Low is then lifted to Medium on a title hit or on four of
// the flags, and no step ever lowers it.
ArticleLevel level_of(double score, bool title_hit, const Article15Analysis& a, const Thresholds& th) {
    ArticleLevel level = level_from_score(score, th);
    if (title_hit && level == ArticleLevel::Low) level = ArticleLevel::Medium;
    // The securities and competing flags are not in this set, so they never lift the level.
    const bool lifts = a.is_performance_assumption_candidate || a.is_notice_only_candidate ||
                       a.is_factoring_candidate || a.is_embedded_clause_candidate;
    if (lifts && level == ArticleLevel::Low) level = ArticleLevel::Medium;
    return level;
}

std::vector<std::pair<std::string, std::vector<std::string>>> party_hits(const TermHits& text,
                                                                         const RuleValue& section) {
    const RuleValue& parties = orvanta::section(section, "party_terms");
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    // The five roles are always emitted in this order, each with its own list of hits.
    for (std::string_view role : {"assignor", "assignee", "debtor", "creditor", "assuming_party"}) {
        out.emplace_back(std::string(role), term_hits(text, term_list(parties, role)));
    }
    return out;
}

// The rule lists and the fixed tables looked for in the whole text, found in one pass.
std::vector<std::string> matcher_terms(const RuleSet& rules) {
    // Every table read through the TermHits (contains_any or table_hits on text) has to be listed
    // here, or the scan would not hold its terms.
    return with_tables(listed_terms(rules.article15_assignment_assumption()), ARTICLE_7_HINTS, DEBT_OBLIGATION_RELATED,
                       GUARANTEE_WORDS, PERFORMANCE_TERMS, SECURITIES_TERMS, CONTRACT_FOR_WORK_TITLE_TERMS,
                       ASSIGNMENT_SPECIFIC_BODY_TERMS, SECURITIES_CONTRACT_TITLES, GUARANTEE_CONTRACT_TITLES,
                       ASSIGNMENT_CONTRACT_TITLES, CONTRACT_WORDING, LOAN_OR_LEASE_TITLES,
                       std::array{NOTICE_OF_ASSIGNMENT, FACTORING});
}

std::vector<std::string> reasons_of(const Article15Analysis& a) {
    std::vector<std::string> out;
    if (!a.matched_title_terms.empty()) out.push_back("表題：" + join(a.matched_title_terms, ", "));
    if (!a.matched_body_terms.empty()) {
        out.push_back("本文：" + join(first_n(a.matched_body_terms, REASON_BODY_HITS), ", "));
    }
    // The flags follow the same order as the rows in article15_branch.
    const std::array<std::pair<bool, std::string_view>, 7> flagged{{
        {a.is_performance_assumption_candidate, "債務の履行引受けの可能性（第15号該当しない可能性）"},
        {a.is_securities_assignment_candidate, "有価証券譲渡寄り（第15号該当しない可能性）"},
        {a.is_notice_only_candidate, "債権譲渡通知書のみの可能性（契約成立を証する文書か要確認）"},
        {a.is_factoring_candidate, "ファクタリング契約の可能性"},
        {a.is_embedded_clause_candidate, "主契約への債務引受併記の可能性"},
        {a.competing_with_article7, "第7号文書との競合可能性"},
        {a.competing_with_article1_or_13, "第1号 / 第13号 / 保証契約等との関係要確認"},
    }};
    for (const auto& [holds, text] : flagged) {
        if (holds) out.emplace_back(text);
    }
    // The hint is shown only; the tax branch reads the context's amount.
    if (a.amount_hint) out.push_back("契約金額ヒント：" + format_yen(*a.amount_hint) + " 円");
    return out;
}

std::vector<std::string> evidence_of(const Article15Analysis& a) {
    std::vector<std::string> out;
    for (const auto& term : first_n(a.matched_title_terms, EVIDENCE_TITLE_HITS)) out.push_back("[表題] " + term);
    for (const auto& term : first_n(a.matched_body_terms, EVIDENCE_BODY_HITS)) out.push_back("[本文] " + term);
    if (a.amount_hint) out.push_back("[契約金額ヒント] " + format_yen(*a.amount_hint) + " 円");
    return out;
}

// The candidate's id and name for the chosen kind, from `subtypes`.
void set_identity(const RuleValue& section, Article15Analysis& a) {
    // The subtype must already be set; anything other than Assignment reads the debt assumption
    // entry.
    const bool assignment = a.subtype == Article15Subtype::Assignment;
    const RuleValue& subtype = orvanta::section(orvanta::section(section, "subtypes"),
                                                assignment ? "article_15_assignment" : "article_15_debt_assumption");
    // When the rules give no id or name, the constants and the fixed Japanese names are used.
    a.article_id = text_unless_absent(
        subtype, "article_id", assignment ? article_id::ARTICLE_15_ASSIGNMENT : article_id::ARTICLE_15_DEBT_ASSUMPTION);
    a.article_name = text_unless_absent(
        subtype, "name", assignment ? "第15号文書：債権譲渡に関する契約書" : "第15号文書：債務引受に関する契約書");
}

}  // namespace

std::vector<std::string> article15_terms(const RuleSet& rules) {
    return matcher_terms(rules);
}

Classification<Article15Analysis> classify_article15(std::string_view text, const std::vector<Tag>& tags,
                                                     const RuleSet& rules) {
    // The matcher is built with matcher_terms under the section name, so both overloads search the
    // same terms.
    return classify_article15(rules.term_matcher("article15_assignment_assumption", matcher_terms).scan(text), tags,
                              rules);
}

Classification<Article15Analysis> classify_article15(const TermHits& hits, const std::vector<Tag>& /*tags*/,
                                                     const RuleSet& rules) {
    const std::string_view text = hits.text();
    Classification<Article15Analysis> out;
    Article15Analysis& a = out.analysis;
    const RuleValue& section = rules.article15_assignment_assumption();
    // An empty rule section or empty text returns no candidate and a default analysis.
    if (section.empty() || text.empty()) return out;
    const Article15Rules r = read_rules(section);
    const std::string title = title_line(text);
    const Scores scores{score_subtype(hits, title, r.assignment_titles, r.assignment_terms),
                        score_subtype(hits, title, r.assumption_titles, r.assumption_terms)};
    // When neither kind scores, the function returns before any flag is set, so the analysis stays
    // at its defaults.
    if (scores.assignment.score == 0.0 && scores.assumption.score == 0.0) return out;
    if (kept_out(text, hits, r, scores, a)) return out;

    // These hits are only recorded and do not change the score.
    const auto exclusions = term_hits(hits, r.exclusion_terms);
    a.matched_caution_terms = term_hits(hits, r.caution_terms);
    // Must run before dampened and level_of, which read the flags.
    set_flags(hits, scores.assumption, a);
    // A tie goes to assignment, so 0.6 against 0.6 gives Assignment, while 0.0 against 0.4 gives
    // DebtAssumption.
    const bool assignment = scores.assignment.score >= scores.assumption.score && scores.assignment.score > 0.0;
    const SubtypeScore& chosen = assignment ? scores.assignment : scores.assumption;
    a.subtype = assignment ? Article15Subtype::Assignment : Article15Subtype::DebtAssumption;
    const double score = dampened(chosen.score, a);
    // The level uses the dampened, unrounded score; only the stored score is rounded.
    a.level = level_of(score, !chosen.title_hits.empty(), a, r.thresholds);
    a.matched_party_terms = party_hits(hits, section);
    a.amount_hint = extract_amount_hint(text);
    // Runs after the subtype is chosen, because the identity depends on it.
    set_identity(section, a);
    a.is_candidate = true;
    a.score = round3(score);
    a.matched_title_terms = chosen.title_hits;
    a.matched_body_terms = chosen.body_hits;
    a.matched_exclusion_terms = exclusions;
    // Must follow the assignment of the title and body terms and of the amount hint, which
    // evidence_of and reasons_of read.
    a.evidence = evidence_of(a);

    out.candidates.push_back(candidate_of(a, reasons_of(a)));
    return out;
}

void article15_branch(const ResolveContext& context, Resolution& resolution) {
    // With no analysis, a default with every flag false is used, so the decision falls through to
    // the amount rules.
    static const Article15Analysis none;
    const Article15Analysis& a = context.analyses().article15 ? *context.analyses().article15 : none;
    // The first row whose flag holds decides and ends the branch; the order sets precedence, with
    // performance assumption first.
    if (decide_by_first_row(
            {
                {a.is_performance_assumption_candidate, key::ARTICLE15_PERFORMANCE_ASSUMPTION},
                {a.is_securities_assignment_candidate, key::ARTICLE15_SECURITIES_ASSIGNMENT},
                {a.is_notice_only_candidate, key::ARTICLE15_NOTICE_ONLY},
                {a.is_factoring_candidate, key::ARTICLE15_FACTORING},
                {a.is_embedded_clause_candidate, key::ARTICLE15_EMBEDDED_CLAUSE},
                {a.competing_with_article7, key::ARTICLE15_COMPETING_WITH_ARTICLE7},
                {a.competing_with_article1_or_13, key::ARTICLE15_COMPETING_WITH_ARTICLE1_OR_13},
            },
            resolution)) {
        return;
    }
    if (context.known_amount_below(NON_TAXABLE_BELOW)) {
        resolution.risk_level = RiskLevel::Safe;
        resolution.trigger_keys.emplace_back(key::ARTICLE15_UNDER_10000);
    } else if (context.known_amount()) {
        resolution.risk_level = RiskLevel::HighRisk;
    } else {
        // With no known amount, the result is Caution with the unknown-amount key.
        resolution.risk_level = RiskLevel::Caution;
        resolution.trigger_keys.emplace_back(key::ARTICLE15_UNKNOWN_AMOUNT);
    }
}

void article15_review_points(const ReviewContext& context, std::vector<std::string>& review_points) {
    const auto& found = context.analyses.article15;
    // Nothing is added for a missing analysis or for a document that was kept out.
    if (!found || !found->is_candidate) return;
    const Article15Analysis& a = *found;
    const RuleValue& texts = section(context.rules.article15_assignment_assumption(), "review_points");
    // Looks up each text by its key in the rule section's review_points, falling back to the fixed
    // Japanese text.
    const auto add = [&](bool holds, std::string_view key, std::string_view fallback) {
        if (holds) add_review_point(texts, key, fallback, review_points);
    };
    // The subtype of a candidate is never None, so exactly one of these two three-party points is
    // added.
    add(a.subtype == Article15Subtype::Assignment, "three_party_assignment",
        "債権譲渡の場合、譲渡人・譲受人・債務者の関係を確認してください。");
    add(a.subtype == Article15Subtype::DebtAssumption, "three_party_assumption",
        "債務引受の場合、債権者・債務者・引受人の関係を確認してください。");
    add(a.is_performance_assumption_candidate, "performance_assumption",
        "債務の履行引受けにすぎない場合、第15号文書に該当しない可能性があります。");
    add(a.is_securities_assignment_candidate, "securities",
        "有価証券・株式・手形・小切手の譲渡ではないか確認してください。");
    add(a.is_notice_only_candidate, "notice_only",
        "債権譲渡通知書のみで、契約の成立を証する文書ではない可能性がある場合は要確認です。");
    add(a.is_factoring_candidate, "factoring",
        "ファクタリング契約は契約類型により扱いが異なります。債権譲渡型か否かを確認してください。");
    add(a.competing_with_article7, "article7_continuous",
        "継続的な債権譲渡契約の場合、第7号文書（継続的取引基本契約）との関係を確認してください。");
    add(a.competing_with_article1_or_13, "related_other_contract",
        "債務承認弁済契約、準消費貸借、保証契約との関係を確認してください。");
}

}  // namespace orvanta
