/*
 * Classifies a contract as one of four article 1 kinds and then resolves its risk, amount and
 * review points. classify_article1 first leaves when the title line names a share transfer, or a
 * movable asset with no real-estate wording. Otherwise it scores every kind and keeps the best
 * one. Exclusion words then drop an untitled document or dampen a titled one, and set_flags marks
 * only the chosen kind's special cases. land_lease_rent_override, article1_branch and
 * article1_review_points all read the stored Article1Analysis. The branch may hand the main
 * candidate to article 7 when no amount is stated.
 */
#include "app/articles/article1_classifier.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "app/articles/article_hooks.hpp"
#include "app/articles/article_support.hpp"
#include "app/articles/specific_articles.hpp"
#include "app/base/text_util.hpp"
#include "app/model/article_ids.hpp"
#include "app/model/trigger_keys.hpp"

namespace orvanta {

namespace {

namespace id = article_id;
namespace key = trigger_key;

// A kind, the rule key of its title list and the rule keys of its body lists (concatenated).
struct SubtypeDef {
    // Empty body keys pad the array for kinds with a single body list, and score_subtype skips
    // them.
    std::string_view kind;
    std::string_view title_key;
    std::array<std::string_view, 3> body_keys;
};

// The fixed order of the kinds: on equal scores the earlier one wins.
constexpr std::array<SubtypeDef, 4> SUBTYPE_DEFS{{
    {id::ARTICLE_1_1_TRANSFER, "transfer_title_terms", {"transfer_terms", "real_estate_terms", "intangible_terms"}},
    {id::ARTICLE_1_2_LAND_LEASE, "land_lease_title_terms", {"land_lease_terms", "", ""}},
    {id::ARTICLE_1_3_LOAN, "loan_title_terms", {"loan_terms", "", ""}},
    {id::ARTICLE_1_4_TRANSPORT, "transport_title_terms", {"transport_terms", "", ""}},
}};

// Words of a continuing master contract.
constexpr std::array<std::string_view, 3> ARTICLE_7_TITLE_HINTS{"基本契約", "継続的", "個別契約"};
// A carriage contract often runs under a master contract: these are no exclusion for carriage.
constexpr std::array<std::string_view, 2> ART7_COMPETE_AS_EXCLUSION{"基本契約", "個別契約"};
// Contract-for-work wording in a transfer.
constexpr std::array<std::string_view, 2> CONTRACT_FOR_WORK_WORDS{"請負", "請け負う"};

// For example, a titled best score of 0.8 with an exclusion word becomes 0.56.
constexpr double EXCLUSION_DAMPING = 0.7;
// An amount of 9,999 resolves as safe, while 10,000 goes on to the flag check.
constexpr std::int64_t NON_TAXABLE_BELOW = 10000;
constexpr std::size_t REASON_BODY_TERMS = 6;
constexpr std::size_t EVIDENCE_TITLE_TERMS = 2;
constexpr std::size_t EVIDENCE_BODY_TERMS = 3;

// The primary amounts of the amount extractor that stand for a periodic payment.
constexpr std::array<std::string_view, 3> PERIODIC_PRIMARY_LABELS{"monthly", "estimated_total", "periodic"};

// Becomes the note of the amount that replaces a rent in land_lease_rent_override.
constexpr std::string_view LAND_LEASE_RENT_NOTE =
    "土地の賃借権の設定に関する契約書の記載金額は、権利金など設定の対価として支払われ後日返還されない金額"
    "で、地代は含みません（基本通達第23条）。地代のほかに権利金等の記載がないため、記載金額のない契約書と"
    "して扱います。";

struct KindScore {
    // Stays null only before best_kind takes its first kind.
    const SubtypeDef* def = nullptr;
    double score = 0.0;
    std::vector<std::string> title_hits;
    std::vector<std::string> body_hits;
};

KindScore score_subtype(const TermHits& text, std::string_view title, const RuleValue& section, const SubtypeDef& def) {
    KindScore s;
    s.def = &def;
    // Title terms count only on the title line; body terms are found anywhere in the scanned text.
    s.title_hits = term_hits(title, term_list(section, def.title_key));
    std::vector<std::string> body_terms;
    for (std::string_view body_key : def.body_keys) {
        if (body_key.empty()) continue;
        std::vector<std::string> terms = term_list(section, body_key);
        body_terms.insert(body_terms.end(), std::make_move_iterator(terms.begin()),
                          std::make_move_iterator(terms.end()));
    }
    // The body lists of a kind are pooled, so a transfer counts real-estate and intangible wording
    // alongside its own terms.
    s.body_hits = term_hits(text, body_terms);
    s.score = title_body_score(!s.title_hits.empty(), s.body_hits.size());
    return s;
}

// The kind of highest score; the earlier kind on equal scores.
KindScore best_kind(const TermHits& text, std::string_view title, const RuleValue& section) {
    KindScore best;
    for (const SubtypeDef& def : SUBTYPE_DEFS) {
        KindScore s = score_subtype(text, title, section, def);
        // The first kind is always taken, and after that only a strictly higher score replaces it.
        // For example, transfer 0.5 and loan 0.5 keep transfer.
        if (!best.def || s.score > best.score) best = std::move(s);
    }
    return best;
}

// Exclusion words found, less those that do not speak against the chosen kind: 動産売買 inside
// 不動産売買, and the master-contract words for carriage.
std::vector<std::string> exclusion_hits_for(const TermHits& text, const RuleValue& section, std::string_view kind) {
    std::vector<std::string> hits = term_hits(text, term_list(section, "exclusion_or_warning_terms"));
    // 動産売買 is contained in 不動産売買, so it is removed whenever 不動産 appears anywhere in the text.
    if (std::find(hits.begin(), hits.end(), "動産売買") != hits.end() && contains(text, "不動産")) {
        std::erase(hits, "動産売買");
    }
    if (kind == id::ARTICLE_1_4_TRANSPORT) {
        for (std::string_view word : ART7_COMPETE_AS_EXCLUSION) std::erase(hits, word);
    }
    return hits;
}

void set_flags(const TermHits& text, const RuleValue& section, Article1Analysis& a) {
    // Only the chosen kind's flags are set; all the others keep their default of false.
    if (a.subtype == id::ARTICLE_1_4_TRANSPORT) {
        a.competing_with_article7 = contains_any(text, ARTICLE_7_TITLE_HINTS);
        a.competing_with_article2 = contains(text, "請負");
        // For example, 単価 and 運賃 without 総額 set the flag; with all three, the flag stays clear.
        a.only_transport_unit_price = contains(text, "単価") && !(contains(text, "運賃") && contains(text, "総額"));
    } else if (a.subtype == id::ARTICLE_1_1_TRANSFER) {
        a.competing_with_article2 = contains_any(text, CONTRACT_FOR_WORK_WORDS);
        a.real_estate_transfer = contains_any(text, term_list(section, "real_estate_terms"));
    } else if (a.subtype == id::ARTICLE_1_3_LOAN) {
        a.is_max_credit_loan = contains(text, "極度");
        a.debt_acknowledgement = contains(text, "債務承認") || contains(text, "準消費貸借");
    } else if (a.subtype == id::ARTICLE_1_2_LAND_LEASE) {
        a.only_monthly_rent = contains(text, "月額") && !contains(text, "権利金");
    }
}

std::vector<std::string> reasons_of(const Article1Analysis& a) {
    std::vector<std::string> reasons;
    if (!a.matched_title_terms.empty()) reasons.push_back("表題：" + join(a.matched_title_terms, ", "));
    if (!a.matched_body_terms.empty()) {
        reasons.push_back("本文語：" + join(first_n(a.matched_body_terms, REASON_BODY_TERMS), ", "));
    }
    if (!a.exclusion_hits.empty()) reasons.push_back("競合・除外候補語：" + join(a.exclusion_hits, ", "));
    if (a.competing_with_article7) reasons.emplace_back("第7号文書（継続的取引基本契約）との競合可能性");
    if (a.competing_with_article2) reasons.emplace_back("第2号文書（請負契約）との競合可能性");
    return reasons;
}

std::vector<std::string> evidence_of(const Article1Analysis& a) {
    std::vector<std::string> lines;
    for (const auto& term : first_n(a.matched_title_terms, EVIDENCE_TITLE_TERMS)) lines.push_back("[表題] " + term);
    for (const auto& term : first_n(a.matched_body_terms, EVIDENCE_BODY_TERMS)) lines.push_back("[本文] " + term);
    return lines;
}

// The early exits: a share transfer, or a movable asset without any real-estate wording, named in
// the title line. The words found, or nothing when the document goes on to scoring.
std::vector<std::string> title_exit_hits(const TermHits& text, std::string_view title, const RuleValue& section) {
    // Share terms are checked first and win over movable terms.
    std::vector<std::string> shares = term_hits(title, term_list(section, "share_transfer_strong_terms"));
    if (!shares.empty()) return shares;
    std::vector<std::string> movables = term_hits(title, term_list(section, "asset_movable_transfer_strong_terms"));
    // Any real-estate-specific word anywhere in the text cancels the movable exit, and scoring
    // goes on.
    if (!movables.empty() && !contains_any(text, term_list(section, "real_estate_specific_terms"))) return movables;
    return {};
}

// The rule lists and the fixed tables looked for in the whole text, found in one pass.
std::vector<std::string> matcher_terms(const RuleSet& rules) {
    // The fixed tables are added to the scan so that contains_any over the hits can find them.
    return with_tables(listed_terms(rules.article1_contracts()), ARTICLE_7_TITLE_HINTS, CONTRACT_FOR_WORK_WORDS);
}

// A document of article 1 and of article 7 that states no contract amount (a carriage rate is none)
// is an article 7 document, as the generic fallback decides for article 2: article 7 becomes the
// main candidate, the others its subs in list order.
bool article7_decides_without_amount(const ResolveContext& context, const Article1Analysis& a, Resolution& resolution) {
    const std::optional<std::size_t> art7 = context.find_first(id::ARTICLE_7);
    // A carriage contract that states only unit prices counts as having no amount, even when the
    // context knows one.
    const bool no_amount = !context.known_amount() || a.only_transport_unit_price;
    // Acts only when a main candidate has already been chosen; otherwise the branch below runs.
    if (!no_amount || !context.is_high(art7) || !resolution.main) return false;
    resolution.main = art7;
    resolution.subs.clear();
    // Every other candidate, the former main included, becomes a sub in index order.
    for (std::size_t i = 0; i < context.candidates().size(); ++i) {
        if (i != *art7) resolution.subs.push_back(i);
    }
    resolution.risk_level = RiskLevel::HighRisk;
    resolution.trigger_keys.emplace_back(key::ARTICLE1_COMPETING_WITH_ARTICLE7);
    return true;
}

}  // namespace

std::vector<std::string> article1_terms(const RuleSet& rules) {
    return matcher_terms(rules);
}

Classification<Article1Analysis> classify_article1(std::string_view text, const std::vector<Tag>& tags,
                                                   const RuleSet& rules) {
    return classify_article1(rules.term_matcher("article1_contracts", matcher_terms).scan(text), tags, rules);
}

Classification<Article1Analysis> classify_article1(const TermHits& hits, const std::vector<Tag>& /*tags*/,
                                                   const RuleSet& rules) {
    const std::string_view text = hits.text();
    Classification<Article1Analysis> out;
    Article1Analysis& a = out.analysis;
    const RuleValue& section = rules.article1_contracts();
    if (section.empty() || text.empty()) return out;

    const std::string title = title_line(text);
    // On an early exit the exit words stay in exclusion_hits, but is_candidate stays false.
    a.exclusion_hits = title_exit_hits(hits, title, section);
    if (!a.exclusion_hits.empty()) return out;

    KindScore best = best_kind(hits, title, section);
    // A kind with no title and no body hit never becomes a candidate.
    if (best.score <= 0.0) return out;
    const std::string_view kind = best.def->kind;
    const bool title_hit = !best.title_hits.empty();

    a.exclusion_hits = exclusion_hits_for(hits, section, kind);
    // Exclusion words drop an untitled document; a title keeps it, but with a damped score.
    if (!a.exclusion_hits.empty() && !title_hit) return out;

    const double raw = a.exclusion_hits.empty() ? best.score : best.score * EXCLUSION_DAMPING;
    const double score = std::clamp(raw, 0.0, 1.0);
    ArticleLevel level = level_from_score(score, classifier_thresholds(section));
    // A title hit keeps a low score from hiding the candidate.
    if (title_hit && level == ArticleLevel::Low) level = ArticleLevel::Medium;

    // Qualified, because the local variable named section hides the function. When the kind's
    // identity entry is missing, both the id and the name fall back to the kind string.
    const RuleValue& identity = orvanta::section(orvanta::section(section, "subtypes"), kind);
    a.is_candidate = true;
    a.subtype = std::string(kind);
    a.article_id = text_unless_absent(identity, "article_id", kind);
    a.article_name = text_unless_absent(identity, "name", kind);
    a.score = round3(score);
    a.level = level;
    a.matched_title_terms = std::move(best.title_hits);
    a.matched_body_terms = std::move(best.body_hits);
    set_flags(hits, section, a);
    a.evidence = evidence_of(a);

    out.candidates.push_back(candidate_of(a, reasons_of(a)));
    return out;
}

std::optional<AmountCandidate> land_lease_rent_override(const std::optional<Article1Analysis>& analysis,
                                                        const std::optional<AmountCandidate>& primary_amount) {
    // Applies only to a land lease at medium or high level whose primary amount exists.
    if (!analysis || !analysis->is_candidate || analysis->subtype != id::ARTICLE_1_2_LAND_LEASE) return std::nullopt;
    if (analysis->level == ArticleLevel::Low || !primary_amount) return std::nullopt;
    const auto& labels = PERIODIC_PRIMARY_LABELS;
    if (std::find(labels.begin(), labels.end(), primary_amount->label) == labels.end()) return std::nullopt;
    // Keeps the raw text and confidence of the replaced amount, and marks the amount status
    // unknown.
    AmountCandidate none;
    none.label = "land_lease_rent_only";
    none.display = "記載金額なし（土地の賃貸借・地代のみ）";
    none.raw_text = primary_amount->raw_text;
    none.confidence = primary_amount->confidence;
    none.amount_status = AmountStatus::Unknown;
    none.note = std::string(LAND_LEASE_RENT_NOTE);
    return none;
}

void article1_branch(const ResolveContext& context, Resolution& resolution) {
    // A missing analysis reads as one with no flags and no exclusion hits.
    static const Article1Analysis none;
    const auto& found = context.analyses().article1;
    const Article1Analysis& a = found ? *found : none;
    const std::optional<std::int64_t> amount = context.known_amount_value();
    // The article 7 hand-over comes before any of the amount checks.
    if (article7_decides_without_amount(context, a, resolution)) return;

    // Only these three flags produce trigger keys; the other flags only add review points.
    std::vector<std::string_view> flag_keys;
    if (a.competing_with_article7) flag_keys.push_back(key::ARTICLE1_COMPETING_WITH_ARTICLE7);
    if (a.competing_with_article2) flag_keys.push_back(key::ARTICLE1_COMPETING_WITH_ARTICLE2);
    if (a.debt_acknowledgement) flag_keys.push_back(key::ARTICLE1_DEBT_ACKNOWLEDGEMENT);

    auto& keys = resolution.trigger_keys;
    // Exclusion words win over any amount, so a small amount with an exclusion word is caution,
    // not safe.
    if (!a.exclusion_hits.empty()) {
        resolution.risk_level = RiskLevel::Caution;
        keys.emplace_back(key::ARTICLE1_EXCLUSION_TERM);
    } else if (amount && *amount < NON_TAXABLE_BELOW) {
        resolution.risk_level = RiskLevel::Safe;
        keys.emplace_back(key::ARTICLE1_UNDER_10000);
    } else if (amount) {
        // A known taxable amount is high risk unless a competing or debt flag holds, and then it
        // is caution with those keys.
        resolution.risk_level = flag_keys.empty() ? RiskLevel::HighRisk : RiskLevel::Caution;
        keys.insert(keys.end(), flag_keys.begin(), flag_keys.end());
    } else {
        resolution.risk_level = RiskLevel::Caution;
        keys.emplace_back(key::ARTICLE1_UNKNOWN_AMOUNT);
        keys.insert(keys.end(), flag_keys.begin(), flag_keys.end());
    }
}

void article1_review_points(const ReviewContext& context, std::vector<std::string>& review_points) {
    const auto& found = context.analyses.article1;
    if (!found || !found->is_candidate) return;
    const Article1Analysis& a = *found;
    const RuleValue& texts = section(context.rules.article1_contracts(), "review_points");
    const auto add = [&](bool condition, std::string_view rule_key, std::string_view fallback) {
        if (condition) add_review_point(texts, rule_key, fallback, review_points);
    };
    // The detected words are appended to the rule text. An empty rule text suppresses the point.
    if (!a.exclusion_hits.empty()) {
        const std::string text =
            text_unless_absent(texts, "exclusion_term_detected", "第1号に該当しない可能性のある語が含まれています。");
        if (!text.empty()) review_points.push_back(text + "（検出：" + join(a.exclusion_hits, ", ") + "）");
    }
    add(a.competing_with_article7, "competing_with_article7", "第7号文書との競合可能性があります。");
    add(a.competing_with_article2, "competing_with_article2", "第2号文書との競合可能性があります。");
    add(a.debt_acknowledgement, "debt_acknowledgement", "債務承認弁済契約・準消費貸借の取扱いは個別判断となります。");
    add(a.real_estate_transfer, "real_estate_reduced_tax", "不動産譲渡の軽減税率の適用可否を別途ご確認ください。");
    add(a.is_max_credit_loan, "loan_max_credit_only",
        "金銭消費貸借で極度額のみ記載され、実際の貸付額が不明な場合は要確認です。");
    add(a.only_monthly_rent, "land_lease_only_monthly_rent",
        "土地賃貸借で地代月額のみ記載、権利金・保証金の扱い不明。");
    add(a.only_transport_unit_price, "transport_unit_price_only",
        "運送契約で運賃単価のみ記載され、総額が不明な場合は要確認です。");
}

}  // namespace orvanta
