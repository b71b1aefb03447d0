/*
 * Decides whether a document is an article 14 candidate, a contract for the deposit of money or
 * securities, and what look-alike it may be instead. classify_article14 scans the text with the
 * rule set's matcher built from matcher_terms, takes title terms from the title line only and
 * deposit terms from the whole scan, and lets kept_out end the run early. A document that passes
 * gets its flags, a dampened score, a floored level and an amount hint, and becomes the single
 * candidate with reasons and evidence. article14_branch and article14_review_points later read the
 * stored analysis and turn the same flags into a risk level, trigger keys and review points.
 */
#include "app/articles/article14_classifier.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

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

constexpr std::string_view DEFAULT_NAME = "第14号文書：金銭又は有価証券の寄託に関する契約書";

// Any one of these marks a trust or security look-alike, which both dampens the score and lifts a
// Low level to Medium.
constexpr std::array<std::string_view, 5> TRUST_SECURITY_TERMS{"信託", "信託契約", "担保提供", "質権設定", "譲渡担保"};
// Wording that only a deposit of money or securities uses: it keeps a document named as a contract
// for work in the running.
constexpr std::array<std::string_view, 11> DEPOSIT_SPECIFIC_BODY_TERMS{
    "金銭を寄託",     "金銭を預託",     "有価証券を寄託", "有価証券を預託", "金銭の寄託", "金銭の預託",
    "有価証券の寄託", "有価証券の預託", "消費寄託",       "混合寄託",       "受寄者"};
// Sets is_consumption_deposit, which adds only a reason line and changes neither the score nor the
// branch.
constexpr std::array<std::string_view, 2> CONSUMPTION_DEPOSIT_TERMS{"消費寄託", "同種同量の金銭を返還"};
constexpr std::string_view MIXED_DEPOSIT = "混合寄託";
// Besides the rule list.
constexpr std::array<std::string_view, 2> GOODS_DEPOSIT_WORDS{"物品の寄託", "動産の寄託"};
// set_flags marks a receipt overlap from this table, while kept_out tests the rule list
// terms.receipt, so a titled document holding only "敷金" is still flagged here.
constexpr std::array<std::string_view, 4> SECURITY_DEPOSIT_RECEIPT_WORDS{"敷金預り証", "保証金預り証", "敷金",
                                                                         "預り証"};
constexpr std::array<std::string_view, 2> WAREHOUSE_WORDS{"倉庫寄託", "倉庫保管"};
constexpr std::array<std::string_view, 2> TRADE_GUARANTEE_WORDS{"取引保証金提供契約書", "取引保証金"};

constexpr double TWO_PARTY_BONUS = 0.1;
constexpr double MONEY_OR_SECURITIES_BONUS = 0.1;
// Goods, warehouse, certificate, receipt or trust: once, however many are flagged.
constexpr double LOOK_ALIKE_FACTOR = 0.6;
constexpr double TRADE_GUARANTEE_FACTOR = 0.85;
constexpr std::size_t MAX_DEPOSIT_TERMS_IN_REASON = 6;
constexpr std::size_t MAX_TITLE_EVIDENCE = 2;
constexpr std::size_t MAX_DEPOSIT_EVIDENCE = 3;

// The first capture group holds the digits, which may be full-width and may hold commas;
// first_labelled_amount reads the first labelled match.
const Regex& deposit_amount_pattern() {
    static const Regex re(
        R"((?:寄託金額|預託金額|預託金|預り金|保証金|取引保証金|差入保証金|有価証券評価額)\s*[:：]?\s*金?\s*([0-9０-９,]+)\s*円)");
    return re;
}

// The rule lists the classifier reads, each empty when absent.
struct Article14Terms {
    std::vector<std::string> title;
    std::vector<std::string> deposit;
    std::vector<std::string> money;
    std::vector<std::string> securities;
    std::vector<std::string> caution;
    std::vector<std::string> exclusion;
    std::vector<std::string> goods;
    std::vector<std::string> savings_certificate;
    std::vector<std::string> receipt;
};

// The values are positional, so their order must follow the field order of Article14Terms; a field
// added to one must be added to the other in the same place.
Article14Terms read_terms(const RuleValue& section) {
    return {term_list(section, "title_terms"),
            term_list(section, "deposit_terms"),
            term_list(section, "money_terms"),
            term_list(section, "securities_terms"),
            term_list(section, "caution_terms"),
            term_list(section, "exclusion_terms"),
            term_list(section, "goods_deposit_strong_terms"),
            term_list(section, "savings_certificate_strong_terms"),
            term_list(section, "receipt_overlap_strong_terms")};
}

// The rule lists and the fixed tables, found in one pass over the text.
std::vector<std::string> matcher_terms(const RuleSet& rules) {
    // The scan is built from this list, and the fixed tables that kept_out and set_flags look up
    // in the scan are listed here alongside the rule lists.
    return with_tables(listed_terms(rules.article14_deposit()), TRUST_SECURITY_TERMS, CONTRACT_FOR_WORK_TITLE_TERMS,
                       DEPOSIT_SPECIFIC_BODY_TERMS, CONSUMPTION_DEPOSIT_TERMS, GOODS_DEPOSIT_WORDS,
                       SECURITY_DEPOSIT_RECEIPT_WORDS, WAREHOUSE_WORDS, TRADE_GUARANTEE_WORDS,
                       std::array{MIXED_DEPOSIT});
}

// The exits before scoring: without a deposit title, a deposit of goods, a deposit certificate, a
// contract for work without deposit wording, a document without deposit wording, a receipt. True
// when the document is kept out; the analysis then says why.
bool kept_out(const TermHits& text, const Article14Terms& terms, bool title_hit, bool deposit_hit,
              Article14Analysis& a) {
    // A deposit title passes every exit, so goods, certificate or receipt wording in a titled
    // document only sets flags later and dampens the score.
    if (title_hit) return false;
    // Goods wording from the rule list is tested before the certificate and receipt exits; the
    // first exit that matches decides which flag explains the exclusion.
    if (contains_any(text, terms.goods)) {
        a.is_goods_deposit_candidate = true;
        a.matched_exclusion_terms = term_hits(text, terms.exclusion);
        return true;
    }
    if (contains_any(text, terms.savings_certificate)) {
        a.is_savings_certificate_candidate = true;
        a.matched_exclusion_terms = term_hits(text, terms.exclusion);
        return true;
    }
    // A title such as a contract for work keeps the document out only when none of the money or
    // securities deposit phrases appears; with "金銭を寄託" in the body it carries on to the deposit
    // check.
    if (!contains_any(text, DEPOSIT_SPECIFIC_BODY_TERMS)) {
        if (auto work_titles = table_hits(text, CONTRACT_FOR_WORK_TITLE_TERMS); !work_titles.empty()) {
            a.matched_exclusion_terms = concat(term_hits(text, terms.exclusion), work_titles);
            return true;
        }
    }
    // No deposit wording and no title: kept out with no flag set, so the analysis explains
    // nothing.
    if (!deposit_hit) return true;
    // The receipt exit sets its flag but records no exclusion terms, unlike the goods and
    // certificate exits.
    if (contains_any(text, terms.receipt)) {
        a.is_receipt_overlap_candidate = true;
        return true;
    }
    return false;
}

// Runs only for documents that passed kept_out; the goods, certificate and receipt flags are
// recomputed here, goods now also from GOODS_DEPOSIT_WORDS and receipts from the fixed table.
void set_flags(const TermHits& text, const Article14Terms& terms, Article14Analysis& a) {
    a.is_money_deposit = contains_any(text, terms.money);
    a.is_securities_deposit = contains_any(text, terms.securities);
    a.is_consumption_deposit = contains_any(text, CONSUMPTION_DEPOSIT_TERMS);
    a.is_mixed_deposit = contains(text, MIXED_DEPOSIT);
    a.is_goods_deposit_candidate = contains_any(text, terms.goods) || contains_any(text, GOODS_DEPOSIT_WORDS);
    a.is_savings_certificate_candidate = contains_any(text, terms.savings_certificate);
    a.is_receipt_overlap_candidate = contains_any(text, SECURITY_DEPOSIT_RECEIPT_WORDS);
    a.is_warehouse_deposit_candidate = contains_any(text, WAREHOUSE_WORDS);
    a.is_trust_or_security_candidate = contains_any(text, TRUST_SECURITY_TERMS);
    a.is_transaction_deposit_candidate = contains_any(text, TRADE_GUARANTEE_WORDS);
}

// Both roles are always pushed, in the order depositor then depositary, even with no hits, so
// has_two_parties always sees two entries.
std::vector<std::pair<std::string, std::vector<std::string>>> party_hits(const TermHits& text,
                                                                         const RuleValue& section) {
    const RuleValue& parties = orvanta::section(section, "party_terms");
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (std::string_view role : {"depositor", "depositary"}) {
        out.emplace_back(std::string(role), term_hits(text, term_list(parties, role)));
    }
    return out;
}

// all_of is true on an empty list, so this relies on party_hits having filled both roles; with
// both present it is true only when each role found a term.
bool has_two_parties(const Article14Analysis& a) {
    return std::all_of(a.matched_party_terms.begin(), a.matched_party_terms.end(),
                       [](const auto& role) { return !role.second.empty(); });
}

// A look-alike that is no deposit of money or securities at all, or one that is taxed elsewhere.
bool dampened_look_alike(const Article14Analysis& a) {
    return a.is_goods_deposit_candidate || a.is_warehouse_deposit_candidate || a.is_savings_certificate_candidate ||
           a.is_receipt_overlap_candidate || a.is_trust_or_security_candidate;
}

// Title and deposit wording, the two parties, money or securities, then one dampening; clamped.
double score_of(const Article14Analysis& a) {
    // If title_body_score gave 0.8, both parties add 0.1 to reach 0.9, money wording lifts it to
    // the 1.0 cap, and a goods flag then multiplies it to 0.6.
    double raw = title_body_score(!a.matched_title_terms.empty(), a.matched_deposit_terms.size());
    if (has_two_parties(a)) raw = std::min(1.0, raw + TWO_PARTY_BONUS);
    if (a.is_money_deposit || a.is_securities_deposit) raw = std::min(1.0, raw + MONEY_OR_SECURITIES_BONUS);
    if (dampened_look_alike(a)) {
        raw *= LOOK_ALIKE_FACTOR;
    } else if (a.is_transaction_deposit_candidate) {
        raw *= TRADE_GUARANTEE_FACTOR;
    }
    return std::clamp(raw, 0.0, 1.0);
}

// A deposit title, and a look-alike the branch must see, stand at least MEDIUM; goods lift nothing.
ArticleLevel floored_level(ArticleLevel level, const Article14Analysis& a) {
    // Goods deposits are left out of the list, so an untitled goods deposit that scores Low stays
    // Low.
    if (level != ArticleLevel::Low) return level;
    const bool needs_the_branch = a.is_transaction_deposit_candidate || a.is_warehouse_deposit_candidate ||
                                  a.is_savings_certificate_candidate || a.is_receipt_overlap_candidate ||
                                  a.is_trust_or_security_candidate;
    return !a.matched_title_terms.empty() || needs_the_branch ? ArticleLevel::Medium : level;
}

std::string amount_hint(std::int64_t amount) {
    return format_yen(amount) + " 円（税額には影響しません）";
}

std::vector<std::string> reasons_of(const Article14Analysis& a) {
    std::vector<std::string> reasons;
    if (!a.matched_title_terms.empty()) reasons.push_back("表題：" + join(a.matched_title_terms, ", "));
    if (!a.matched_deposit_terms.empty()) {
        reasons.push_back("寄託文言：" + join(first_n(a.matched_deposit_terms, MAX_DEPOSIT_TERMS_IN_REASON), ", "));
    }
    const std::pair<bool, std::string_view> flagged[] = {
        {has_two_parties(a), "寄託者・受寄者の二者構造あり"},
        {a.is_money_deposit, "金銭寄託の可能性"},
        {a.is_securities_deposit, "有価証券寄託の可能性"},
        {a.is_consumption_deposit, "消費寄託の可能性"},
        {a.is_mixed_deposit, "混合寄託の可能性"},
        {a.is_goods_deposit_candidate, "物品・動産・商品の寄託（第14号該当しない可能性）"},
        {a.is_warehouse_deposit_candidate, "倉庫寄託・倉庫保管（第14号該当しない可能性）"},
        {a.is_savings_certificate_candidate, "預貯金証書（第8号文書との関係要確認）"},
        {a.is_receipt_overlap_candidate, "受取書（第17号文書との関係要確認）"},
        {a.is_trust_or_security_candidate, "信託・担保提供・質権設定・譲渡担保の可能性"},
        {a.is_transaction_deposit_candidate, "取引保証金提供契約書の可能性"},
    };
    for (const auto& [set, reason] : flagged) {
        if (set) reasons.emplace_back(reason);
    }
    // The amount appears in both the reasons and the evidence, always with the note that it does
    // not affect the tax.
    if (a.deposit_amount) reasons.push_back("寄託金額ヒント：" + amount_hint(*a.deposit_amount));
    return reasons;
}

std::vector<std::string> evidence_of(const Article14Analysis& a) {
    std::vector<std::string> lines;
    for (const auto& term : first_n(a.matched_title_terms, MAX_TITLE_EVIDENCE)) lines.push_back("[表題] " + term);
    for (const auto& term : first_n(a.matched_deposit_terms, MAX_DEPOSIT_EVIDENCE)) {
        lines.push_back("[寄託文言] " + term);
    }
    if (a.deposit_amount) lines.push_back("[寄託金額ヒント] " + amount_hint(*a.deposit_amount));
    return lines;
}

}  // namespace

std::vector<std::string> article14_terms(const RuleSet& rules) {
    return matcher_terms(rules);
}

Classification<Article14Analysis> classify_article14(std::string_view text, const std::vector<Tag>& tags,
                                                     const RuleSet& rules) {
    return classify_article14(rules.term_matcher("article14_deposit", matcher_terms).scan(text), tags, rules);
}

Classification<Article14Analysis> classify_article14(const TermHits& hits, const std::vector<Tag>& /*tags*/,
                                                     const RuleSet& rules) {
    const std::string_view text = hits.text();
    Classification<Article14Analysis> out;
    Article14Analysis& a = out.analysis;
    const RuleValue& section = rules.article14_deposit();
    if (section.empty() || text.empty()) return out;

    const Article14Terms terms = read_terms(section);
    // A contract named in the body is cited, not the title ('…に基づき').
    const std::vector<std::string> title_hits = term_hits(title_line(text), terms.title);
    // Deposit terms come from the whole scanned text, not just the title line.
    const std::vector<std::string> deposit_hits = term_hits(hits, terms.deposit);
    // On this exit the result has no candidate and is_candidate stays false, though kept_out may
    // have set a flag and exclusion terms.
    if (kept_out(hits, terms, !title_hits.empty(), !deposit_hits.empty(), a)) return out;

    a.matched_title_terms = title_hits;
    a.matched_deposit_terms = deposit_hits;
    a.matched_party_terms = party_hits(hits, section);
    a.matched_caution_terms = term_hits(hits, terms.caution);
    a.matched_exclusion_terms = term_hits(hits, terms.exclusion);
    set_flags(hits, terms, a);

    // The level is taken from the unrounded score; only the stored score is rounded to three
    // decimals.
    const double score = score_of(a);
    a.level = floored_level(level_from_score(score, classifier_thresholds(section)), a);
    a.score = round3(score);
    // Read after scoring, the amount feeds the reasons, evidence and a review point, never the
    // score or level.
    a.deposit_amount = extract_contract_deposit_amount(text);
    a.is_candidate = true;
    a.article_id = text_unless_absent(section, "article_id", article_id::ARTICLE_14_DEPOSIT);
    a.article_name = text_unless_absent(section, "name", DEFAULT_NAME);
    a.evidence = evidence_of(a);
    out.candidates.push_back(candidate_of(a, reasons_of(a)));
    return out;
}

std::optional<std::int64_t> extract_contract_deposit_amount(std::string_view text) {
    return first_labelled_amount(deposit_amount_pattern(), text);
}

void article14_branch(const ResolveContext& context, Resolution& resolution) {
    // Without an analysis every flag reads as false.
    const Article14Analysis a = context.analyses().article14.value_or(Article14Analysis{});
    // Rows are listed in priority order, goods or warehouse first; when a row decides the
    // resolution, the high-risk default below is skipped.
    if (decide_by_first_row(
            {
                {a.is_goods_deposit_candidate || a.is_warehouse_deposit_candidate, key::ARTICLE14_GOODS_OR_WAREHOUSE},
                {a.is_savings_certificate_candidate, key::ARTICLE14_SAVINGS_CERTIFICATE},
                {a.is_receipt_overlap_candidate, key::ARTICLE14_RECEIPT_OVERLAP},
                {a.is_trust_or_security_candidate, key::ARTICLE14_TRUST_OR_SECURITY},
                {a.is_transaction_deposit_candidate, key::ARTICLE14_TRANSACTION_DEPOSIT},
            },
            resolution)) {
        return;
    }
    // With no look-alike flag the deposit stands as article 14 at HighRisk, with no check for
    // competing articles.
    resolution.risk_level = RiskLevel::HighRisk;
}

void article14_review_points(const ReviewContext& context, std::vector<std::string>& review_points) {
    const std::optional<Article14Analysis>& found = context.analyses.article14;
    if (!found || !found->is_candidate) return;
    const Article14Analysis& a = *found;
    const RuleValue& texts = section(context.rules.article14_deposit(), "review_points");
    const auto add = [&](bool condition, std::string_view k, std::string_view fallback) {
        if (condition) add_review_point(texts, k, fallback, review_points);
    };
    // Added for every candidate, whatever its flags.
    add(true, "money_or_securities", "金銭又は有価証券の寄託契約に該当するか確認してください。");
    add(a.is_goods_deposit_candidate || a.is_warehouse_deposit_candidate, "not_goods",
        "物品、商品、動産の寄託又は保管契約ではないか確認してください。");
    add(a.is_savings_certificate_candidate, "savings_certificate",
        "預貯金証書に該当する場合、第8号文書との関係を確認してください。");
    add(a.is_receipt_overlap_candidate, "receipt_overlap",
        "敷金・保証金・預り金の受取事実を証する文書の場合、第17号文書との関係を確認してください。");
    add(a.is_transaction_deposit_candidate, "transaction_deposit",
        "取引保証金提供契約書の場合、金銭の寄託契約として扱えるか確認してください。");
    add(a.is_trust_or_security_candidate, "trust_security",
        "信託・担保提供・質権設定・譲渡担保ではないか確認してください。");
    // Added only when an amount was read, to say the amount leaves the fixed tax unchanged.
    add(a.deposit_amount.has_value(), "fixed_tax_200",
        "金額の大小にかかわらず、第14号文書の税額は原則 200 円として扱います。");
}

}  // namespace orvanta
