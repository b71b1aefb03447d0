/*
 * Classifies a text as an article 18 deposit or savings passbook, resolves its risk and gives its
 * review points. classify_article18 scans the text once with a shared matcher and reads the rule
 * section into Article18Terms. Passbook titles are looked for only on the title line, and kept_out
 * decides whether an untitled document stops early. If it goes on, set_flags marks look-alikes
 * anywhere in the text, score_of turns the hits into a score, and reasons_of and evidence_of
 * describe the single candidate. article18_branch and article18_review_points later read the flags
 * that the classifier stored in the analysis.
 */
#include "app/articles/article18_classifier.hpp"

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

// Used only when the rule section has no "name" entry.
constexpr std::string_view DEFAULT_NAME = "第18号文書：預貯金通帳等";

// The title is weighed here, not by title_body_score, so that an electronic title can count at a
// reduced share.
constexpr double TITLE_WEIGHT = 0.7;
// A Web or app passbook title counts as this share of a passbook title.
constexpr double ELECTRONIC_TITLE_SCORE = 0.7;
// Added once when any institution term hits, and the sum is capped at 1.0.
constexpr double INSTITUTION_BONUS = 0.1;
// Applied once, however many look-alike flags are set.
constexpr double LOOK_ALIKE_DAMPENING = 0.6;
// Caps on the number of hits shown in reasons (31–32) and evidence (33–36), so long hit lists stay
// short.
constexpr std::size_t REASON_BODY_HITS = 6;
constexpr std::size_t REASON_INSTITUTION_HITS = 3;
constexpr std::size_t EVIDENCE_TITLE_HITS = 2;
constexpr std::size_t EVIDENCE_ELECTRONIC_TITLE_HITS = 1;
constexpr std::size_t EVIDENCE_BODY_HITS = 3;
constexpr std::size_t EVIDENCE_INSTITUTION_HITS = 2;

// The rule lists the classifier reads, each empty when absent.
struct Article18Terms {
    std::vector<std::string> title;
    std::vector<std::string> electronic_title;
    std::vector<std::string> body;
    std::vector<std::string> institution;
    std::vector<std::string> caution;
    std::vector<std::string> exclusion;
    // The three "strong" lists below decide a title-line exit in kept_out, and in set_flags they
    // mark look-alikes anywhere in the text.
    std::vector<std::string> certificate;
    std::vector<std::string> balance_certificate;
    std::vector<std::string> statement;
    std::vector<std::string> article14;
    std::vector<std::string> article17;
    std::vector<std::string> electronic;
    std::vector<std::string> receipt_language;
};

// The braced list fills the fields in declaration order, so a new list must go in at the same
// place here and in Article18Terms.
Article18Terms read_terms(const RuleValue& s) {
    return {term_list(s, "title_terms"),
            term_list(s, "electronic_passbook_title_terms"),
            term_list(s, "body_terms"),
            term_list(s, "institution_terms"),
            term_list(s, "caution_terms"),
            term_list(s, "exclusion_terms"),
            term_list(s, "certificate_strong_terms"),
            term_list(s, "balance_certificate_strong_terms"),
            term_list(s, "statement_strong_terms"),
            term_list(s, "article14_overlap_terms"),
            term_list(s, "article17_overlap_terms"),
            term_list(s, "electronic_passbook_terms"),
            term_list(s, "receipt_overlap_body_terms")};
}

// The same list is handed to the shared matcher and returned by article18_terms, so the scan
// passed to the TermHits overload holds these terms.
std::vector<std::string> matcher_terms(const RuleSet& rules) {
    return listed_terms(rules.article18_passbook());
}

// A look-alike named on the title line without a passbook title is no passbook: true when the
// document is kept out, the analysis then says why.
bool kept_out(std::string_view title, const Article18Terms& t, bool titled, bool body_hit,
              const std::vector<std::string>& exclusions, Article18Analysis& a) {
    // A document with any passbook or electronic passbook title is never kept out, whatever else
    // its title line says.
    if (titled) return false;
    // Checked in this order and the first list that hits wins, so at most one of these three flags
    // is set on an exit.
    const std::array<std::pair<const std::vector<std::string>*, bool Article18Analysis::*>, 3> recorded{{
        {&t.certificate, &Article18Analysis::is_certificate_overlap_candidate},
        {&t.balance_certificate, &Article18Analysis::is_balance_certificate_candidate},
        {&t.statement, &Article18Analysis::is_statement_candidate},
    }};
    for (const auto& [terms, flag] : recorded) {
        if (auto words = term_hits(title, *terms); !words.empty()) {
            a.*flag = true;
            // Keeps the whole-text exclusion hits first and appends the title-line words that
            // caused the exit.
            a.matched_exclusion_terms = concat(exclusions, words);
            return true;
        }
    }
    // An untitled document with no passbook wording is dropped without any flag. The checks above
    // run first, so a certificate title is flagged even when there is no body hit.
    if (!body_hit) return true;
    // Article 14 and 17 words on the title line exit only once body wording exists; otherwise the
    // document is not kept out and goes on to scoring.
    if (contains_any(title, t.article14)) {
        a.is_article14_overlap_candidate = true;
        return true;
    }
    if (contains_any(title, t.article17)) {
        a.is_article17_overlap_candidate = true;
        return true;
    }
    return false;
}

// Runs on a fresh analysis, because a title-line exit returns before it. It must follow the
// institution match, since it reads matched_institution_terms. All look-alike flags search the
// whole text.
void set_flags(const TermHits& text, const Article18Terms& t, bool electronic_title, Article18Analysis& a) {
    a.is_financial_institution_like = !a.matched_institution_terms.empty();
    a.is_electronic_passbook_candidate = electronic_title || contains_any(text, t.electronic);
    a.is_balance_certificate_candidate = contains_any(text, t.balance_certificate);
    a.is_statement_candidate = contains_any(text, t.statement);
    a.is_certificate_overlap_candidate = contains_any(text, t.certificate);
    a.is_article14_overlap_candidate = contains_any(text, t.article14);
    a.is_article17_overlap_candidate = contains_any(text, t.article17);
    a.has_receipt_language = contains_any(text, t.receipt_language);
}

// The look-alikes that the branch must see: they lift a LOW candidate to MEDIUM. A deposit
// certificate word is not among them, it only dampens.
bool needs_the_branch(const Article18Analysis& a) {
    // Electronic title or wording counts too, so an electronically titled document always reaches
    // the branch and is always dampened in score_of.
    return a.is_electronic_passbook_candidate || a.is_balance_certificate_candidate || a.is_statement_candidate ||
           a.is_article14_overlap_candidate || a.is_article17_overlap_candidate || a.has_receipt_language;
}

double score_of(bool passbook_title, bool electronic_title, std::size_t body_hits, const Article18Analysis& a) {
    // The title adds 0.7 for a passbook title, or 0.7 × 0.7 = 0.49 for an electronic title only.
    // For example, a passbook title with body wording scoring 0.3 gives 1.0, a bank name keeps it
    // at 1.0, and a balance certificate word anywhere then brings it to 0.6.
    const double title_score = passbook_title ? 1.0 : electronic_title ? ELECTRONIC_TITLE_SCORE : 0.0;
    double raw = title_body_score(false, body_hits) + TITLE_WEIGHT * title_score;
    // The institution bonus is capped before the dampening.
    if (a.is_financial_institution_like) raw = std::min(1.0, raw + INSTITUTION_BONUS);
    // One factor covers every look-alike, including a deposit certificate word that
    // needs_the_branch leaves out.
    if (needs_the_branch(a) || a.is_certificate_overlap_candidate) raw *= LOOK_ALIKE_DAMPENING;
    return std::clamp(raw, 0.0, 1.0);
}

// Title hits are listed in full, body hits up to six and institutions up to three. Then one note
// is added for each flag that holds, in the fixed order of the table.
std::vector<std::string> reasons_of(const Article18Analysis& a, const std::vector<std::string>& title_hits,
                                    const std::vector<std::string>& electronic_title_hits) {
    std::vector<std::string> out;
    if (!title_hits.empty()) out.push_back("表題:" + join(title_hits, ", "));
    if (!electronic_title_hits.empty()) out.push_back("電子通帳表題:" + join(electronic_title_hits, ", "));
    if (!a.matched_body_terms.empty()) {
        out.push_back("通帳文言:" + join(first_n(a.matched_body_terms, REASON_BODY_HITS), ", "));
    }
    if (!a.matched_institution_terms.empty()) {
        out.push_back("金融機関:" + join(first_n(a.matched_institution_terms, REASON_INSTITUTION_HITS), ", "));
    }
    const std::array<std::pair<bool, std::string_view>, 7> flagged{{
        {a.is_electronic_passbook_candidate, "電子通帳・Web通帳の可能性(紙の通帳原本作成・交付要確認)"},
        {a.is_balance_certificate_candidate, "残高証明書の可能性(第18号該当しない可能性)"},
        {a.is_statement_candidate, "取引明細書の可能性(第18号該当しない可能性)"},
        {a.is_certificate_overlap_candidate, "預金証書の可能性(第8号文書との関係要確認)"},
        {a.is_article14_overlap_candidate, "金銭寄託契約書(第14号文書との関係要確認)"},
        {a.is_article17_overlap_candidate, "領収書系(第17号文書との関係要確認)"},
        {a.has_receipt_language, "受領・領収文言検出(第17号文書との関係要確認)"},
    }};
    for (const auto& [holds, text] : flagged) {
        if (holds) out.emplace_back(text);
    }
    return out;
}

// Each title and body hit gets a line of its own, within its cap. Institutions share one line of
// at most two names, and only the electronic and receipt flags add a note.
std::vector<std::string> evidence_of(const Article18Analysis& a, const std::vector<std::string>& title_hits,
                                     const std::vector<std::string>& electronic_title_hits) {
    std::vector<std::string> out;
    for (const auto& term : first_n(title_hits, EVIDENCE_TITLE_HITS)) out.push_back("[表題] " + term);
    for (const auto& term : first_n(electronic_title_hits, EVIDENCE_ELECTRONIC_TITLE_HITS)) {
        out.push_back("[電子通帳表題] " + term);
    }
    for (const auto& term : first_n(a.matched_body_terms, EVIDENCE_BODY_HITS)) out.push_back("[通帳文言] " + term);
    if (!a.matched_institution_terms.empty()) {
        out.push_back("[金融機関] " + join(first_n(a.matched_institution_terms, EVIDENCE_INSTITUTION_HITS), ", "));
    }
    if (a.is_electronic_passbook_candidate) out.emplace_back("[電子通帳] 紙の通帳原本の作成・交付有無を要確認");
    if (a.has_receipt_language) out.emplace_back("[受領文言] 第17号文書との関係要確認");
    return out;
}

}  // namespace

// Exposes the matcher list, so that a caller can build one scan that holds these terms.
std::vector<std::string> article18_terms(const RuleSet& rules) {
    return matcher_terms(rules);
}

Classification<Article18Analysis> classify_article18(std::string_view text, const std::vector<Tag>& tags,
                                                     const RuleSet& rules) {
    // The matcher is keyed by the section name and built from matcher_terms, and the scan is then
    // classified by the overload below.
    return classify_article18(rules.term_matcher("article18_passbook", matcher_terms).scan(text), tags, rules);
}

Classification<Article18Analysis> classify_article18(const TermHits& hits, const std::vector<Tag>& /*tags*/,
                                                     const RuleSet& rules) {
    const std::string_view text = hits.text();
    Classification<Article18Analysis> out;
    Article18Analysis& a = out.analysis;
    const RuleValue& section = rules.article18_passbook();
    // Without a rule section or text, the result has no candidate and an analysis whose fields are
    // all at their defaults.
    if (section.empty() || text.empty()) return out;

    const Article18Terms t = read_terms(section);
    const std::string title = title_line(text);
    const std::vector<std::string> title_hits = term_hits(title, t.title);
    const std::vector<std::string> electronic_title_hits = term_hits(title, t.electronic_title);
    // Body and exclusion terms are found anywhere in the scanned text, titles only on the title
    // line.
    const std::vector<std::string> body_hits = term_hits(hits, t.body);
    const std::vector<std::string> exclusions = term_hits(hits, t.exclusion);
    const bool titled = !title_hits.empty() || !electronic_title_hits.empty();
    // On an exit the analysis may hold a flag and exclusion words, but is_candidate stays false
    // and no candidate is added.
    if (kept_out(title, t, titled, !body_hits.empty(), exclusions, a)) return out;

    a.matched_title_terms = concat(title_hits, electronic_title_hits);
    a.matched_body_terms = body_hits;
    // Must precede set_flags, which derives the institution flag from these hits.
    a.matched_institution_terms = term_hits(hits, t.institution);
    a.matched_caution_terms = term_hits(hits, t.caution);
    a.matched_exclusion_terms = exclusions;
    set_flags(hits, t, !electronic_title_hits.empty(), a);

    const double score = score_of(!title_hits.empty(), !electronic_title_hits.empty(), body_hits.size(), a);
    a.level = level_from_score(score, classifier_thresholds(section));
    // A title, or any look-alike that the branch reports, keeps a low score from hiding the
    // candidate. A deposit certificate word alone does not lift it.
    if (a.level == ArticleLevel::Low && (titled || needs_the_branch(a))) a.level = ArticleLevel::Medium;
    a.score = round3(score);
    a.is_candidate = true;
    a.article_id = text_unless_absent(section, "article_id", article_id::ARTICLE_18_PASSBOOK);
    a.article_name = text_unless_absent(section, "name", DEFAULT_NAME);
    a.evidence = evidence_of(a, title_hits, electronic_title_hits);
    out.candidates.push_back(candidate_of(a, reasons_of(a, title_hits, electronic_title_hits)));
    return out;
}

// The rows are checked in order and the first that holds supplies the trigger key, so an
// electronic passbook that also reads as a statement is reported as electronic. When no row holds,
// the document stands as a passbook and the risk is high.
void article18_branch(const ResolveContext& context, Resolution& resolution) {
    // Without an analysis every flag reads as false.
    const Article18Analysis a = context.analyses().article18.value_or(Article18Analysis{});
    // An article 17 candidate at medium or higher counts as receipt overlap, even when this
    // analysis saw no receipt wording.
    const bool concurrent_receipt = context.is_medium_or_high(context.find_first(article_id::ARTICLE_17));
    if (decide_by_first_row(
            {
                {a.is_electronic_passbook_candidate, key::ARTICLE18_ELECTRONIC_PASSBOOK},
                {a.is_balance_certificate_candidate, key::ARTICLE18_BALANCE_CERTIFICATE},
                {a.is_statement_candidate, key::ARTICLE18_STATEMENT_OVERLAP},
                {a.is_certificate_overlap_candidate, key::ARTICLE18_CERTIFICATE_OVERLAP},
                {a.is_article14_overlap_candidate, key::ARTICLE18_ARTICLE14_OVERLAP},
                {a.is_article17_overlap_candidate || a.has_receipt_language || concurrent_receipt,
                 key::ARTICLE18_ARTICLE17_OVERLAP},
            },
            resolution)) {
        return;
    }
    resolution.risk_level = RiskLevel::HighRisk;
}

void article18_review_points(const ReviewContext& context, std::vector<std::string>& review_points) {
    const auto& found = context.analyses.article18;
    if (!found || !found->is_candidate) return;
    const Article18Analysis& a = *found;
    const RuleValue& texts = section(context.rules.article18_passbook(), "review_points");
    const auto add = [&](bool holds, std::string_view k, std::string_view fallback) {
        if (holds) add_review_point(texts, k, fallback, review_points);
    };
    // These two points are added for every candidate; the rest only when their flag holds.
    add(true, "financial_institution", "銀行その他の金融機関等が作成する預貯金通帳か確認してください。");
    add(true, "fixed_tax_200_yearly",
        "預貯金通帳は 1 冊につき年 200 円（暦年中、毎年 4 月 1 日基準）。月割計算なし。複数冊作成時は冊数分の課税と"
        "なる可能性があります。");
    add(a.is_electronic_passbook_candidate, "electronic_passbook",
        "Web通帳・電子通帳・アプリ通帳・通帳レス等の場合、紙原本の作成・交付が一切ないかを確認してください。");
    add(a.is_certificate_overlap_candidate, "certificate_or_passbook",
        "預金証書・貯金証書（第8号文書）と預貯金通帳（第18号文書）は別扱いです。証書か通帳かをご確認ください。");
    add(a.is_balance_certificate_candidate, "balance_certificate",
        "残高証明書は通帳ではなく、第18号文書とは異なる扱いとなります。");
    add(a.is_statement_candidate, "statement_exclusion",
        "取引明細書・入出金明細書・振込明細書は通帳ではないため、第18号文書として断定しないでください。");
    add(a.is_article14_overlap_candidate, "article14_overlap",
        "金銭寄託契約書（第14号文書）との区別を確認してください。");
    add(a.is_article17_overlap_candidate, "article17_overlap",
        "領収書・受領証・預り証（第17号文書）との区別を確認してください。");
    // The receipt-language point has no rule text of its own.
    if (a.has_receipt_language) {
        review_points.emplace_back(
            "通帳類の記載に受領・領収文言が含まれるため、第18号文書と第17号文書の関係を確認してください。");
    }
}

}  // namespace orvanta
