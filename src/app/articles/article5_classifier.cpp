/*
 * Decides whether a document is a merger contract, an absorption-type split contract or an
 * incorporation-type split plan, and supplies the resolver and the review list. classify_article5
 * matches title terms on the title line and all other terms over one scan of the whole text. It
 * then either stops early, on a look-alike title or when there is no merger wording, or fills an
 * Article5Analysis, scores it and pushes one candidate. article5_branch turns the first set
 * look-alike or overlap flag into a trigger key, and article5_review_points adds fixed notes and
 * notes driven by the flags.
 */
#include "app/articles/article5_classifier.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "app/articles/article_hooks.hpp"
#include "app/articles/article_support.hpp"
#include "app/articles/specific_articles.hpp"
#include "app/base/rule_value.hpp"
#include "app/base/text_util.hpp"
#include "app/model/article_ids.hpp"
#include "app/model/trigger_keys.hpp"

namespace orvanta {

namespace {

namespace key = trigger_key;

constexpr std::string_view DEFAULT_NAME = "第5号文書：合併契約書・吸収分割契約書・新設分割計画書";

// A fixed table searched over the whole text. Any hit sets has_debt_assumption_language and,
// through it, the article 15 overlap flag, so debt-assumption wording alone sends the branch to
// the article 15 row.
constexpr std::array<std::string_view, 8> DEBT_ASSUMPTION_WORDS{
    "債務引受", "債務引受け", "免責的債務引受",   "併存的債務引受",
    "引受債務", "承継債務",   "債務を引き受ける", "債務を承継する",
};
// The articles that make a merger contract, an absorption-type or incorporation-type split, and
// the merger of a mutual insurance company.
constexpr std::array<std::string_view, 5> STATUTE_REFERENCES{
    "会社法第749条", "会社法第753条", "会社法第757条", "会社法第762条", "保険業法第159条",
};

constexpr double STATUTE_BONUS = 0.1;
// Applied once, however many look-alike or overlap flags are set.
constexpr double LOOK_ALIKE_DAMPENING = 0.6;
// Merger wording without a merger title never leads the resolution.
constexpr double BODY_ONLY_CAP = 0.25;
// At most this many body hits are quoted in a reason, while title hits are always quoted in full;
// the evidence limits below work the same way, in match order.
constexpr std::size_t REASON_BODY_HITS = 6;
constexpr std::size_t EVIDENCE_TITLE_HITS = 2;
constexpr std::size_t EVIDENCE_BODY_HITS = 3;

// The rule lists the classifier reads, each empty when absent.
struct Article5Rules {
    std::vector<std::string> title;
    std::vector<std::string> body;
    std::vector<std::string> caution;
    std::vector<std::string> exclusion;
    // The business_transfer to agreement_only lists are checked on the title line by
    // look_alike_title; set_flags also checks the first four over the whole text.
    std::vector<std::string> business_transfer;
    std::vector<std::string> share_transfer;
    std::vector<std::string> business_alliance;
    std::vector<std::string> meeting_minutes;
    // Resolution and basic-agreement words are only checked on the title line, so a kept candidate
    // never carries those two flags.
    std::vector<std::string> resolution;
    std::vector<std::string> agreement_only;
    std::vector<std::string> article1_overlap;
    std::vector<std::string> article7_overlap;
    std::vector<std::string> article15_overlap;
};

Article5Rules read_rules(const RuleValue& s) {
    return {term_list(s, "title_terms"),
            term_list(s, "body_terms"),
            term_list(s, "caution_terms"),
            term_list(s, "exclusion_terms"),
            term_list(s, "business_transfer_strong_terms"),
            term_list(s, "share_transfer_strong_terms"),
            term_list(s, "business_alliance_strong_terms"),
            term_list(s, "meeting_minutes_strong_terms"),
            term_list(s, "resolution_strong_terms"),
            term_list(s, "agreement_only_strong_terms"),
            term_list(s, "article1_overlap_terms"),
            term_list(s, "article7_overlap_terms"),
            term_list(s, "article15_overlap_terms")};
}

// The rule lists and the fixed tables, found in one pass over the text.
std::vector<std::string> matcher_terms(const RuleSet& rules) {
    // The statute and debt tables are joined to the listed terms so that the scan holds them for
    // the lookups in set_flags.
    return with_tables(listed_terms(rules.article5_merger()), DEBT_ASSUMPTION_WORDS, STATUTE_REFERENCES);
}

// A title line that names a look-alike and no merger document: a business transfer, a share
// transfer, an alliance, minutes, a resolution, a basic agreement. True when the call ends here;
// the analysis then says why.
bool look_alike_title(std::string_view title, const Article5Rules& r, const std::vector<std::string>& exclusions,
                      Article5Analysis& a) {
    using Flag = bool Article5Analysis::*;
    // One row per look-alike: the words that trigger it, the flag to set, and an optional second
    // flag, which is nullptr when there is none.
    struct Exit {
        const std::vector<std::string>* words;
        Flag first;
        Flag second;
    };
    // The order decides which look-alike is recorded when a title names several. A title with both
    // business-transfer and resolution words sets only the business-transfer and article 1 overlap
    // flags. A resolution title also marks meeting minutes.
    const std::array<Exit, 6> exits{{
        {&r.business_transfer, &Article5Analysis::is_business_transfer_candidate,
         &Article5Analysis::is_article1_overlap_candidate},
        {&r.share_transfer, &Article5Analysis::is_share_transfer_candidate, nullptr},
        {&r.business_alliance, &Article5Analysis::is_business_alliance_candidate, nullptr},
        {&r.meeting_minutes, &Article5Analysis::is_meeting_minutes_candidate, nullptr},
        {&r.resolution, &Article5Analysis::is_resolution_candidate, &Article5Analysis::is_meeting_minutes_candidate},
        {&r.agreement_only, &Article5Analysis::is_agreement_only_candidate, nullptr},
    }};
    for (const Exit& exit : exits) {
        // Matched against the title line only, so look-alike words further down the body do not
        // end the call here.
        std::vector<std::string> words = term_hits(title, *exit.words);
        if (words.empty()) continue;
        a.*exit.first = true;
        if (exit.second) a.*exit.second = true;
        a.matched_exclusion_terms = exclusions;
        a.matched_exclusion_terms.insert(a.matched_exclusion_terms.end(), words.begin(), words.end());
        // is_candidate stays false and the caller pushes no candidate, but the flags set here
        // remain on the returned analysis.
        return true;
    }
    return false;
}

// Runs only on a document that passed the early exits. It overwrites each flag it sets from
// whole-text matches, so a flag reflects wording anywhere in the text. is_resolution_candidate and
// is_agreement_only_candidate are not touched and stay false.
void set_flags(const TermHits& text, const Article5Rules& r, Article5Analysis& a) {
    a.is_business_transfer_candidate = contains_any(text, r.business_transfer);
    a.is_share_transfer_candidate = contains_any(text, r.share_transfer);
    a.is_business_alliance_candidate = contains_any(text, r.business_alliance);
    a.is_meeting_minutes_candidate = contains_any(text, r.meeting_minutes);
    a.is_article1_overlap_candidate = contains_any(text, r.article1_overlap);
    a.is_article7_overlap_candidate = contains_any(text, r.article7_overlap);
    a.has_debt_assumption_language = contains_any(text, DEBT_ASSUMPTION_WORDS);
    a.is_article15_overlap_candidate = contains_any(text, r.article15_overlap) || a.has_debt_assumption_language;
    a.has_company_law_reference = contains_any(text, STATUTE_REFERENCES);
}

// The statute reference, the body-only flag and the resolution and agreement flags do not count
// here, so they never trigger the dampening.
bool any_look_alike(const Article5Analysis& a) {
    return a.is_business_transfer_candidate || a.is_share_transfer_candidate || a.is_business_alliance_candidate ||
           a.is_meeting_minutes_candidate || a.is_article1_overlap_candidate || a.is_article7_overlap_candidate ||
           a.is_article15_overlap_candidate;
}

// Title and body wording, the statute bonus, then the dampening; clamped to 0..1.
double score_of(const Article5Analysis& a) {
    double raw = title_body_score(!a.matched_title_terms.empty(), a.matched_body_terms.size());
    // Capped here; without the bonus the raw score may reach 1.1 before the dampening.
    if (a.has_company_law_reference) raw = std::min(1.0, raw + STATUTE_BONUS);
    // Example: a raw 0.95 with a statute reference becomes 1.0, and a business-transfer flag then
    // brings it to 0.6.
    if (any_look_alike(a)) raw *= LOOK_ALIKE_DAMPENING;
    // Example without the bonus: a raw 1.1 becomes 1.0 when no look-alike is set, or 0.66 when one
    // is.
    return std::clamp(raw, 0.0, 1.0);
}

std::vector<std::string> reasons_of(const Article5Analysis& a) {
    std::vector<std::string> out;
    if (!a.matched_title_terms.empty()) out.push_back("表題:" + join(a.matched_title_terms, ", "));
    if (!a.matched_body_terms.empty()) {
        out.push_back("合併・分割語:" + join(first_n(a.matched_body_terms, REASON_BODY_HITS), ", "));
    }
    // These reasons follow a fixed order after the title and body lines. The article 1, 7 and 15
    // overlap flags have no row here; debt-assumption wording is reported in place of the article
    // 15 flag.
    const std::array<std::pair<bool, std::string_view>, 7> flagged{{
        {a.has_company_law_reference, "会社法・保険業法 条文参照あり"},
        {a.is_business_transfer_candidate, "事業譲渡・営業譲渡の可能性(第1号文書との関係要確認)"},
        {a.is_share_transfer_candidate, "株式譲渡・株式交換・株式移転 等の可能性(第5号ではない)"},
        {a.is_business_alliance_candidate, "業務提携・アライアンス・経営統合の可能性(第5号該当しない可能性)"},
        {a.is_meeting_minutes_candidate, "取締役会議事録・株主総会議事録の可能性(合併契約成立を証する文書か要確認)"},
        {a.has_debt_assumption_language, "債務引受系の文言検出(第15号文書との関係要確認)"},
        {a.is_body_hit_only_candidate, "タイトルに合併契約書系の語が無く、本文のみのため確度は弱い"},
    }};
    for (const auto& [holds, text] : flagged) {
        if (holds) out.emplace_back(text);
    }
    return out;
}

std::vector<std::string> evidence_of(const Article5Analysis& a) {
    std::vector<std::string> out;
    for (const auto& term : first_n(a.matched_title_terms, EVIDENCE_TITLE_HITS)) out.push_back("[表題] " + term);
    for (const auto& term : first_n(a.matched_body_terms, EVIDENCE_BODY_HITS)) out.push_back("[合併・分割語] " + term);
    if (a.has_company_law_reference) out.emplace_back("[条文参照] 会社法・保険業法の規定参照あり");
    return out;
}

}  // namespace

std::vector<std::string> article5_terms(const RuleSet& rules) {
    return matcher_terms(rules);
}

Classification<Article5Analysis> classify_article5(std::string_view text, const std::vector<Tag>& tags,
                                                   const RuleSet& rules) {
    // Scans the text with the matcher registered under article5_merger, built from matcher_terms,
    // and delegates to the TermHits overload.
    return classify_article5(rules.term_matcher("article5_merger", matcher_terms).scan(text), tags, rules);
}

// The tags are unused; the decision rests on the scanned text and the rules alone.
Classification<Article5Analysis> classify_article5(const TermHits& hits, const std::vector<Tag>& /*tags*/,
                                                   const RuleSet& rules) {
    const std::string_view text = hits.text();
    Classification<Article5Analysis> out;
    Article5Analysis& a = out.analysis;
    const RuleValue& section = rules.article5_merger();
    if (section.empty() || text.empty()) return out;

    const Article5Rules r = read_rules(section);
    const std::string title = title_line(text);
    std::vector<std::string> title_hits = term_hits(title, r.title);
    std::vector<std::string> body_hits = term_hits(hits, r.body);
    std::vector<std::string> exclusions = term_hits(hits, r.exclusion);

    // A merger title overrides look-alike words, because the look-alike exit is only tried when no
    // title term matched.
    if (title_hits.empty() && look_alike_title(title, r, exclusions, a)) return out;
    if (title_hits.empty() && body_hits.empty()) return out;

    a.is_body_hit_only_candidate = title_hits.empty();
    a.matched_title_terms = std::move(title_hits);
    a.matched_body_terms = std::move(body_hits);
    a.matched_caution_terms = term_hits(hits, r.caution);
    a.matched_exclusion_terms = std::move(exclusions);
    // Flags must be set before scoring, since score_of derives the dampening from them.
    set_flags(hits, r, a);

    double score = score_of(a);
    // The thresholds come from the rule section; a title match then lifts Low to Medium.
    a.level = level_from_score(score, classifier_thresholds(section));
    if (!a.matched_title_terms.empty() && a.level == ArticleLevel::Low) a.level = ArticleLevel::Medium;
    // A body-only document ends Low whatever the thresholds gave, and its score is capped: a
    // computed 0.6 is reported as 0.25, while 0.18 stays 0.18.
    if (a.is_body_hit_only_candidate) {
        a.level = ArticleLevel::Low;
        score = std::min(score, BODY_ONLY_CAP);
    }
    a.is_candidate = true;
    a.article_id = text_unless_absent(section, "article_id", article_id::ARTICLE_5_MERGER);
    a.article_name = text_unless_absent(section, "name", DEFAULT_NAME);
    a.score = round3(score);
    a.evidence = evidence_of(a);
    out.candidates.push_back(candidate_of(a, reasons_of(a)));
    return out;
}

// decide_by_first_row tries the rows in order, and the first true condition decides; business
// transfer and article 1 overlap share the first row. Flags are read whether or not the document
// became a candidate, so flags that a title-line exit left on the analysis still pick a row.
void article5_branch(const ResolveContext& context, Resolution& resolution) {
    // Without an analysis every flag reads as false.
    const Article5Analysis a = context.analyses().article5.value_or(Article5Analysis{});
    if (decide_by_first_row(
            {
                {a.is_business_transfer_candidate || a.is_article1_overlap_candidate,
                 key::ARTICLE5_ARTICLE1_BUSINESS_TRANSFER_OVERLAP},
                {a.is_share_transfer_candidate, key::ARTICLE5_SHARE_TRANSFER_OVERLAP},
                {a.is_business_alliance_candidate, key::ARTICLE5_BUSINESS_ALLIANCE_OVERLAP},
                {a.is_meeting_minutes_candidate, key::ARTICLE5_MEETING_MINUTES_OVERLAP},
                {a.is_article7_overlap_candidate, key::ARTICLE5_ARTICLE7_BASIC_CONTRACT_OVERLAP},
                {a.is_article15_overlap_candidate, key::ARTICLE5_ARTICLE15_ASSIGNMENT_OVERLAP},
            },
            resolution)) {
        return;
    }
    // A fixed tax: the stated amount plays no part.
    resolution.risk_level = RiskLevel::HighRisk;
}

void article5_review_points(const ReviewContext& context, std::vector<std::string>& review_points) {
    const std::optional<Article5Analysis>& found = context.analyses.article5;
    if (!found || !found->is_candidate) return;
    const Article5Analysis& a = *found;
    // Each point is passed to add_review_point with its key in the review_points section and a
    // fallback text.
    const RuleValue& texts = section(context.rules.article5_merger(), "review_points");
    const auto add = [&](bool holds, std::string_view k, std::string_view fallback) {
        if (holds) add_review_point(texts, k, fallback, review_points);
    };
    // The statute check and the fixed-tax note are added for every candidate; the rest depend on
    // the flags.
    add(true, "company_law_check",
        "会社法第 749 条・753 条・757 条・762 条 等に規定する合併契約・吸収分割契約・新設分割計画に該当するか、"
        "原本でご確認ください。");
    add(true, "fixed_tax_40000",
        "第5号文書は 1 通につき 40,000 円。記載金額の有無や合併比率・分割比率に依存しません。");
    add(a.is_business_transfer_candidate, "business_transfer_exclusion",
        "事業譲渡契約書・営業譲渡契約書は第1号文書として課税される可能性があり、第5号文書ではありません。");
    add(a.is_share_transfer_candidate, "share_transfer_exclusion",
        "株式譲渡契約書・株式交換契約書・株式移転計画書・株式交付計画書は第5号文書ではありません。");
    add(a.is_business_alliance_candidate, "business_alliance_exclusion",
        "業務提携契約書・アライアンス契約書・経営統合基本契約書は第5号文書ではない可能性があります。");
    add(a.is_meeting_minutes_candidate, "meeting_minutes_exclusion",
        "取締役会議事録・株主総会議事録のみでは合併契約・分割計画の成立を証する文書とは言いがたい場合があります。");
    add(a.is_article1_overlap_candidate, "article1_overlap",
        "事業譲渡・営業譲渡を含む場合、第1号文書との関係を確認してください。");
    add(a.is_article7_overlap_candidate, "article7_overlap",
        "基本契約・継続的取引語を含む場合、第7号文書との関係を確認してください。");
    add(a.is_article15_overlap_candidate, "article15_overlap",
        "債権譲渡を含む場合、第15号文書との関係を確認してください。");
}

}  // namespace orvanta
