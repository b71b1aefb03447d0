/*
 * Decides whether a document is a deposit or savings certificate from a deposit-taking
 * institution, and supplies the resolver and the review list. classify_article8 matches title
 * terms on the title line and all other terms over one scan of the whole text. A document without
 * a certificate title must pass kept_out, and the first exit that applies keeps it out. A titled
 * document is always kept, and any look-alikes are only flagged. A kept document is scored and
 * given a level, its deposit amount is read by a regex over the raw text, and it is pushed as one
 * candidate for article8_branch and article8_review_points to read.
 */
#include "app/articles/article8_classifier.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "app/articles/article_hooks.hpp"
#include "app/articles/article_support.hpp"
#include "app/articles/specific_articles.hpp"
#include "app/base/regex.hpp"
#include "app/base/rule_value.hpp"
#include "app/base/text_util.hpp"
#include "app/model/article_ids.hpp"
#include "app/model/trigger_keys.hpp"

namespace orvanta {

namespace {

namespace key = trigger_key;

constexpr std::string_view SECTION_KEY = "article8_deposit_certificate";
constexpr std::string_view DEFAULT_NAME = "第8号文書：預貯金証書";

constexpr std::array<std::string_view, 8> DEPOSIT_CERTIFICATE_SPECIFIC_BODY_TERMS{
    "預金を受け入れた", "貯金を受け入れた", "預金者", "貯金者", "定期預金", "定期貯金", "通知預金", "定額貯金"};

// Added once when any institution term matched, and capped at 1.0.
constexpr double INSTITUTION_BONUS = 0.1;
// Applied once to the whole score, however many look-alike flags are set.
constexpr double LOOK_ALIKE_DAMPENING = 0.6;
// Caps on how many matches reasons and evidence quote; reasons always quote title hits in full.
constexpr std::size_t REASON_CERTIFICATE_HITS = 6;
constexpr std::size_t REASON_INSTITUTION_HITS = 3;
constexpr std::size_t EVIDENCE_TITLE_HITS = 2;
constexpr std::size_t EVIDENCE_CERTIFICATE_HITS = 3;
constexpr std::size_t EVIDENCE_INSTITUTION_HITS = 2;

// Built once on the first call and then shared. Group 1 is the figure after a label, an optional
// colon of either width and an optional 金, in ASCII or full-width digits with commas;
// '預入金額：金1,000,000円' yields '1,000,000'.
const Regex& deposit_amount_pattern() {
    static const Regex re(
        R"((?:預入金額|預入額|預金額|貯金額|元金|額面金額|証書金額)\s*[:：]?\s*金?\s*([0-9０-９,]+)\s*円)");
    return re;
}

// The rule lists the classifier reads, each empty when absent.
struct Article8Terms {
    // Searched on the title line only; the other lists are searched over the whole scan.
    std::vector<std::string> title;
    std::vector<std::string> certificate;
    std::vector<std::string> institution;
    std::vector<std::string> caution;
    std::vector<std::string> exclusion;
    std::vector<std::string> installment_savings;
    std::vector<std::string> passbook;
    std::vector<std::string> balance_certificate;
    std::vector<std::string> article14_overlap;
    std::vector<std::string> article17_overlap;
    std::vector<std::string> other_securities;
};

Article8Terms read_terms(const RuleValue& s) {
    return {term_list(s, "title_terms"),
            term_list(s, "certificate_terms"),
            term_list(s, "institution_terms"),
            term_list(s, "caution_terms"),
            term_list(s, "exclusion_terms"),
            term_list(s, "installment_savings_strong_terms"),
            term_list(s, "passbook_strong_terms"),
            term_list(s, "balance_certificate_strong_terms"),
            term_list(s, "article14_overlap_terms"),
            term_list(s, "article17_overlap_terms"),
            term_list(s, "other_securities_terms")};
}

// The rule lists and the fixed tables, found in one pass over the text.
std::vector<std::string> matcher_terms(const RuleSet& rules) {
    // The contract-for-work titles and the deposit-specific terms are added so that the whole-text
    // lookups in kept_out find them in the scan.
    return with_tables(listed_terms(rules.article8_deposit_certificate()), CONTRACT_FOR_WORK_TITLE_TERMS,
                       DEPOSIT_CERTIFICATE_SPECIFIC_BODY_TERMS);
}

// The exits of a document without a certificate title, in order: the look-alikes, a contract for
// work, no certificate wording. True when the document is kept out; the analysis then says why.
bool kept_out(const TermHits& text, const Article8Terms& terms, const std::vector<std::string>& certificate_hits,
              Article8Analysis& a) {
    // Runs only on the exits that record exclusions; the certificate and overlap exits leave
    // matched_exclusion_terms empty.
    const auto exclusions = [&] { return term_hits(text, terms.exclusion); };
    // Checked in this order over the whole text, and only the first look-alike found gets its
    // flag: a text with both passbook and balance-certificate words is recorded as a passbook.
    const std::array<std::pair<const std::vector<std::string>*, bool Article8Analysis::*>, 4> look_alikes{{
        {&terms.installment_savings, &Article8Analysis::is_installment_savings_candidate},
        {&terms.passbook, &Article8Analysis::is_passbook_candidate},
        {&terms.balance_certificate, &Article8Analysis::is_balance_certificate_candidate},
        {&terms.other_securities, &Article8Analysis::is_other_securities_candidate},
    }};
    for (const auto& [words, flag] : look_alikes) {
        if (contains_any(text, *words)) {
            a.*flag = true;
            a.matched_exclusion_terms = exclusions();
            return true;
        }
    }
    // A contract-for-work title found anywhere in the text keeps the document out only when none
    // of the deposit-specific terms appear.
    if (!contains_any(text, DEPOSIT_CERTIFICATE_SPECIFIC_BODY_TERMS)) {
        if (auto work_titles = table_hits(text, CONTRACT_FOR_WORK_TITLE_TERMS); !work_titles.empty()) {
            a.matched_exclusion_terms = concat(exclusions(), work_titles);
            return true;
        }
    }
    // No certificate wording at all: the document is kept out with no flag or exclusion recorded.
    if (certificate_hits.empty()) return true;
    // Money-deposit and receipt overlaps also keep an untitled document out, but their flag stays
    // set on the returned analysis.
    if (contains_any(text, terms.article14_overlap)) {
        a.is_article14_overlap_candidate = true;
        return true;
    }
    if (contains_any(text, terms.article17_overlap)) {
        a.is_article17_overlap_candidate = true;
        return true;
    }
    // Certificate wording, no look-alike, no work-contract exit and no overlap: the document goes
    // on as a candidate.
    return false;
}

// Overwrites each look-alike flag from whole-text matches, including any flag kept_out set. It
// must run after matched_institution_terms is filled, since the institution flag is derived from
// it.
void set_flags(const TermHits& text, const Article8Terms& terms, Article8Analysis& a) {
    a.is_financial_institution_like = !a.matched_institution_terms.empty();
    a.is_installment_savings_candidate = contains_any(text, terms.installment_savings);
    a.is_passbook_candidate = contains_any(text, terms.passbook);
    a.is_balance_certificate_candidate = contains_any(text, terms.balance_certificate);
    a.is_article14_overlap_candidate = contains_any(text, terms.article14_overlap);
    a.is_article17_overlap_candidate = contains_any(text, terms.article17_overlap);
    a.is_other_securities_candidate = contains_any(text, terms.other_securities);
}

// The institution flag is not a look-alike and never triggers the dampening.
bool any_look_alike(const Article8Analysis& a) {
    return a.is_installment_savings_candidate || a.is_passbook_candidate || a.is_balance_certificate_candidate ||
           a.is_article14_overlap_candidate || a.is_article17_overlap_candidate || a.is_other_securities_candidate;
}

// Title and certificate wording, the institution bonus, then the look-alike dampening; unclamped.
double raw_score(const Article8Analysis& a) {
    double raw = title_body_score(!a.matched_title_terms.empty(), a.matched_certificate_terms.size());
    // The bonus is capped at 1.0; without it the raw score may reach 1.1 and the clamp comes later.
    if (a.is_financial_institution_like) raw = std::min(1.0, raw + INSTITUTION_BONUS);
    if (any_look_alike(a)) raw *= LOOK_ALIKE_DAMPENING;
    return raw;
}

std::string deposit_hint(std::int64_t amount) {
    return format_yen(amount) + " 円(税額には影響しません)";
}

std::vector<std::string> reasons_of(const Article8Analysis& a) {
    std::vector<std::string> out;
    if (!a.matched_title_terms.empty()) out.push_back("表題:" + join(a.matched_title_terms, ", "));
    if (!a.matched_certificate_terms.empty()) {
        out.push_back("証書文言:" + join(first_n(a.matched_certificate_terms, REASON_CERTIFICATE_HITS), ", "));
    }
    if (!a.matched_institution_terms.empty()) {
        out.push_back("金融機関:" + join(first_n(a.matched_institution_terms, REASON_INSTITUTION_HITS), ", "));
    }
    // These reasons follow a fixed order after the title, certificate and institution lines; the
    // deposit hint, when one was read, comes last.
    const std::array<std::pair<bool, std::string_view>, 6> flagged{{
        {a.is_installment_savings_candidate, "積金証書の可能性(課税文書に該当しない可能性)"},
        {a.is_passbook_candidate, "預貯金通帳の可能性(第18号文書との関係要確認)"},
        {a.is_balance_certificate_candidate, "残高証明書の可能性(第8号該当しない可能性)"},
        {a.is_article14_overlap_candidate, "金銭寄託契約書(第14号文書との関係要確認)"},
        {a.is_article17_overlap_candidate, "領収書系(第17号文書との関係要確認)"},
        {a.is_other_securities_candidate, "出資証券・株券等の他号文書の可能性"},
    }};
    for (const auto& [holds, reason] : flagged) {
        if (holds) out.emplace_back(reason);
    }
    if (a.deposit_amount) out.push_back("預入金額ヒント:" + deposit_hint(*a.deposit_amount));
    return out;
}

std::vector<std::string> evidence_of(const Article8Analysis& a) {
    std::vector<std::string> out;
    for (const auto& term : first_n(a.matched_title_terms, EVIDENCE_TITLE_HITS)) out.push_back("[表題] " + term);
    for (const auto& term : first_n(a.matched_certificate_terms, EVIDENCE_CERTIFICATE_HITS)) {
        out.push_back("[証書文言] " + term);
    }
    // Up to two institution terms are joined into one evidence entry, unlike the
    // one-entry-per-term title and certificate evidence.
    if (!a.matched_institution_terms.empty()) {
        out.push_back("[金融機関] " + join(first_n(a.matched_institution_terms, EVIDENCE_INSTITUTION_HITS), ", "));
    }
    if (a.deposit_amount) out.push_back("[預入金額ヒント] " + deposit_hint(*a.deposit_amount));
    return out;
}

}  // namespace

std::optional<std::int64_t> extract_certificate_deposit_amount(std::string_view text) {
    // Works on the raw string rather than a scan, so it does not depend on the term matcher.
    return first_labelled_amount(deposit_amount_pattern(), text);
}

std::vector<std::string> article8_terms(const RuleSet& rules) {
    return matcher_terms(rules);
}

Classification<Article8Analysis> classify_article8(std::string_view text, const std::vector<Tag>& tags,
                                                   const RuleSet& rules) {
    // Scans with the matcher registered under SECTION_KEY, built from matcher_terms, then
    // delegates; both overloads ignore the tags.
    return classify_article8(rules.term_matcher(SECTION_KEY, matcher_terms).scan(text), tags, rules);
}

Classification<Article8Analysis> classify_article8(const TermHits& hits, const std::vector<Tag>& /*tags*/,
                                                   const RuleSet& rules) {
    const std::string_view text = hits.text();
    Classification<Article8Analysis> out;
    Article8Analysis& a = out.analysis;
    const RuleValue& section = rules.article8_deposit_certificate();
    if (section.empty() || text.empty()) return out;

    const Article8Terms terms = read_terms(section);
    // A contract named in the body is cited, not the title ('…に基づき').
    const std::vector<std::string> title_hits = term_hits(title_line(text), terms.title);
    // Certificate wording is searched over the whole text and handed to kept_out, so it is
    // searched only once.
    const std::vector<std::string> certificate_hits = term_hits(hits, terms.certificate);
    // A certificate title bypasses every exit; with one, look-alikes are only flagged and dampened
    // below.
    if (title_hits.empty() && kept_out(hits, terms, certificate_hits, a)) return out;

    // Copied rather than moved, since title_hits is read again below when the level is promoted.
    a.matched_title_terms = title_hits;
    a.matched_certificate_terms = certificate_hits;
    a.matched_institution_terms = term_hits(hits, terms.institution);
    a.matched_caution_terms = term_hits(hits, terms.caution);
    a.matched_exclusion_terms = term_hits(hits, terms.exclusion);
    set_flags(hits, terms, a);

    // Clamped here: a raw 1.1 becomes 1.0 without a look-alike, or 0.66 with one.
    const double score = std::clamp(raw_score(a), 0.0, 1.0);
    ArticleLevel level = level_from_score(score, classifier_thresholds(section));
    // The thresholds come from the rule section; a certificate title lifts Low to Medium and never
    // lowers a higher level.
    if (!title_hits.empty() && level == ArticleLevel::Low) level = ArticleLevel::Medium;
    a.level = level;
    a.score = round3(score);
    // Read from the raw text after scoring, so the amount plays no part in the score or the level.
    a.deposit_amount = extract_certificate_deposit_amount(text);
    a.is_candidate = true;
    a.article_id = text_unless_absent(section, "article_id", article_id::ARTICLE_8_DEPOSIT_CERTIFICATE);
    a.article_name = text_unless_absent(section, "name", DEFAULT_NAME);
    a.evidence = evidence_of(a);
    out.candidates.push_back(candidate_of(a, reasons_of(a)));
    return out;
}

// The first true row decides. Installment savings comes first and is the only row that sets Safe,
// so a text with both installment and passbook words resolves as Safe; the other rows carry no
// risk level of their own.
void article8_branch(const ResolveContext& context, Resolution& resolution) {
    // Without an analysis every flag reads as false.
    const Article8Analysis a = context.analyses().article8.value_or(Article8Analysis{});
    if (decide_by_first_row(
            {
                {a.is_installment_savings_candidate, key::ARTICLE8_INSTALLMENT_SAVINGS, RiskLevel::Safe},
                {a.is_passbook_candidate, key::ARTICLE8_PASSBOOK},
                {a.is_balance_certificate_candidate, key::ARTICLE8_BALANCE_CERTIFICATE},
                {a.is_article14_overlap_candidate, key::ARTICLE8_ARTICLE14_OVERLAP},
                {a.is_article17_overlap_candidate, key::ARTICLE8_ARTICLE17_OVERLAP},
                {a.is_other_securities_candidate, key::ARTICLE8_OTHER_SECURITIES},
            },
            resolution)) {
        return;
    }
    // No look-alike: a fixed-tax certificate, stamped whatever the deposit amount.
    resolution.risk_level = RiskLevel::HighRisk;
}

void article8_review_points(const ReviewContext& context, std::vector<std::string>& review_points) {
    const std::optional<Article8Analysis>& found = context.analyses.article8;
    if (!found || !found->is_candidate) return;
    const Article8Analysis& a = *found;
    const RuleValue& texts = section(context.rules.article8_deposit_certificate(), "review_points");
    const auto add = [&](bool holds, std::string_view k, std::string_view fallback) {
        if (holds) add_review_point(texts, k, fallback, review_points);
    };
    // The institution and consumption-deposit checks are added for every candidate; the rest
    // depend on the flags.
    add(true, "financial_institution",
        "銀行その他の金融機関等、預金又は貯金業務を行う者が作成した証書か確認してください。");
    add(true, "consumption_deposit", "預金者又は貯金者との間の消費寄託の成立を証明する証書か確認してください。");
    add(a.is_passbook_candidate, "passbook", "預貯金通帳に該当する場合、第18号文書との関係を確認してください。");
    add(a.is_article14_overlap_candidate, "article14_overlap",
        "金銭寄託契約書又は預り金契約書の場合、第14号文書との関係を確認してください。");
    add(a.is_article17_overlap_candidate, "article17_overlap",
        "領収書、受取書、預り証の場合、第17号文書との関係を確認してください。");
    add(a.is_installment_savings_candidate, "installment_savings",
        "積金証書は印紙税法上の課税文書に該当しない可能性があります。");
    add(a.is_balance_certificate_candidate, "balance_certificate", "残高証明書は第8号文書とは異なる可能性があります。");
    // The fixed-tax note appears only when a deposit amount was read, to say that the amount does
    // not raise the tax.
    add(a.deposit_amount.has_value(), "fixed_tax_200",
        "預入金額・預金額が記載されていても、第8号文書の印紙税額は原則 200 円として扱います。");
}

}  // namespace orvanta
