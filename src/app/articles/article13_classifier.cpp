#include "app/articles/article13_classifier.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "app/articles/article_hooks.hpp"
#include "app/articles/article_support.hpp"
#include "app/articles/specific_articles.hpp"
#include "app/base/regex.hpp"
#include "app/base/text_util.hpp"
#include "app/model/article_ids.hpp"
#include "app/model/trigger_keys.hpp"

namespace orvanta {

namespace {

namespace key = trigger_key;

constexpr std::string_view DEFAULT_NAME = "第13号文書：債務の保証に関する契約書";

// Titles of contracts that carry the guaranteed debt themselves. A guarantee written into one of
// them is no article 13 document (別表第一 第13号: 主たる債務の契約書に併記するものを除く). The
// last five — a lease, a loan deed, master contracts, contracts for work and commissions — carry
// joint guarantors as often as the first four.
constexpr std::array<std::string_view, 9> EMBEDDED_MAIN_TITLES{
    "金銭消費貸借契約書", "ローン契約書", "賃貸借契約書", "売買契約書", "リース契約書",
    "借用証書",           "基本契約書",   "請負契約書",   "委託契約書",
};
// Words of a main-contract title; a title line holding one is no guarantee contract of its own.
constexpr std::array<std::string_view, 9> MAIN_CONTRACT_TITLE_WORDS{
    "消費貸借", "ローン", "賃貸借", "売買", "リース", "借用", "基本契約", "請負", "委託",
};
constexpr std::array<std::string_view, 4> GUARANTEE_COMMISSION_TERMS{"保証委託契約", "保証委託", "信用保証委託契約",
                                                                     "信用保証委託"};
constexpr std::array<std::string_view, 3> INDEMNITY_TERMS{"損害担保契約", "損害を担保", "補償契約"};
constexpr std::array<std::string_view, 3> JOINT_GUARANTEE_CLAUSE_PHRASES{"連帯保証人", "連帯して保証",
                                                                         "本契約に付随して保証"};

// Applied to the whole score once, however many look-alike flags are set.
constexpr double LOOK_ALIKE_DAMPENING = 0.7;
constexpr double THREE_PARTY_BONUS = 0.15;
constexpr std::size_t MAX_GUARANTEE_TERMS_IN_REASON = 6;
constexpr std::size_t MAX_TITLE_EVIDENCE = 2;
constexpr std::size_t MAX_GUARANTEE_EVIDENCE = 3;

const Regex& guarantee_amount_pattern() {
    static const Regex re(
        R"((?:保証限度額|極度額|保証債務額|主たる債務の元本)\s*[:：]?\s*金?\s*([0-9０-９,，]+)\s*円)");
    return re;
}

// The rule lists the classifier reads, each empty when absent.
struct Article13Terms {
    std::vector<std::string> title;
    std::vector<std::string> guarantee;
    std::vector<std::string> caution;
    std::vector<std::string> exclusion;
    std::vector<std::string> product_warranty;
    std::vector<std::string> employment_guarantee;
};

Article13Terms read_terms(const RuleValue& section) {
    return {term_list(section, "title_terms"),
            term_list(section, "guarantee_terms"),
            term_list(section, "caution_terms"),
            term_list(section, "non_taxable_or_exclusion_terms"),
            term_list(section, "product_warranty_strong_terms"),
            term_list(section, "employment_guarantee_strong_terms")};
}

GuaranteeParties party_hits(const TermHits& text, const RuleValue& section) {
    const RuleValue& parties = orvanta::section(section, "party_terms");
    return {term_hits(text, term_list(parties, "creditor")), term_hits(text, term_list(parties, "principal_debtor")),
            term_hits(text, term_list(parties, "guarantor"))};
}

// The first line names a guarantee contract and no contract of the guaranteed debt
// ("連帯保証契約書", but not "金銭消費貸借及び連帯保証契約書").
bool titled_as_guarantee(std::string_view text, const std::vector<std::string>& title_terms) {
    const std::string title = title_line(text);
    return contains_any(title, title_terms) && !contains_any(title, MAIN_CONTRACT_TITLE_WORDS);
}

void set_flags(std::string_view whole_text, const TermHits& text, const Article13Terms& terms, Article13Analysis& a) {
    a.is_product_warranty_like = contains_any(text, terms.product_warranty);
    a.is_employment_guarantee_like = contains_any(text, terms.employment_guarantee);
    a.is_guarantee_commission = contains_any(text, GUARANTEE_COMMISSION_TERMS);
    a.is_indemnity_contract = contains_any(text, INDEMNITY_TERMS);
    a.is_titled_guarantee_contract = titled_as_guarantee(whole_text, terms.title);
    // A guarantee contract of its own names the contract of the debt it guarantees; that makes it
    // no clause of that contract.
    a.is_embedded_clause_candidate = contains_any(text, EMBEDDED_MAIN_TITLES) &&
                                     contains_any(text, JOINT_GUARANTEE_CLAUSE_PHRASES) &&
                                     !a.is_titled_guarantee_contract;
}

// The rule lists and the fixed tables, found in one pass over the text.
std::vector<std::string> matcher_terms(const RuleSet& rules) {
    return with_tables(listed_terms(rules.article13_guarantee()), EMBEDDED_MAIN_TITLES, GUARANTEE_COMMISSION_TERMS,
                       INDEMNITY_TERMS, JOINT_GUARANTEE_CLAUSE_PHRASES);
}

bool any_look_alike(const Article13Analysis& a) {
    return a.is_product_warranty_like || a.is_employment_guarantee_like || a.is_guarantee_commission ||
           a.is_indemnity_contract || a.is_embedded_clause_candidate;
}

// Title and guarantee wording, the three parties, then the look-alike dampening; unclamped.
double raw_score(const Article13Analysis& a) {
    double raw = title_body_score(!a.matched_title_terms.empty(), a.matched_guarantee_terms.size());
    // The bonus is capped at 1.0; without it the raw score may reach 1.1 and the clamp comes later.
    if (a.has_three_party_structure) raw = std::min(1.0, raw + THREE_PARTY_BONUS);
    if (any_look_alike(a)) raw *= LOOK_ALIKE_DAMPENING;
    return raw;
}

// A guarantee title, and a guarantee-like document the branch must see, stand at least MEDIUM.
ArticleLevel floored_level(ArticleLevel level, const Article13Analysis& a) {
    if (level != ArticleLevel::Low) return level;
    const bool needs_the_branch =
        a.is_guarantee_commission || a.is_indemnity_contract || a.is_embedded_clause_candidate;
    return !a.matched_title_terms.empty() || needs_the_branch ? ArticleLevel::Medium : level;
}

std::vector<std::string> reasons_of(const Article13Analysis& a) {
    std::vector<std::string> reasons;
    if (!a.matched_title_terms.empty()) reasons.push_back("表題：" + join(a.matched_title_terms, ", "));
    if (!a.matched_guarantee_terms.empty()) {
        reasons.push_back("保証文言：" + join(first_n(a.matched_guarantee_terms, MAX_GUARANTEE_TERMS_IN_REASON), ", "));
    }
    const std::pair<bool, std::string_view> flagged[] = {
        {a.has_three_party_structure, "債権者・主たる債務者・保証人の三者構造あり"},
        {a.is_product_warranty_like, "製品保証・性能保証寄り（第13号該当しない可能性）"},
        {a.is_employment_guarantee_like, "身元保証寄り（身元保証ニ関スル法律により非課税の可能性）"},
        {a.is_guarantee_commission, "保証委託契約の可能性（第13号とは別扱いの可能性）"},
        {a.is_indemnity_contract, "損害担保契約・補償契約の可能性"},
        {a.is_embedded_clause_candidate, "主契約への保証条項併記の可能性"},
    };
    for (const auto& [set, reason] : flagged) {
        if (set) reasons.emplace_back(reason);
    }
    return reasons;
}

std::vector<std::string> evidence_of(const Article13Analysis& a) {
    std::vector<std::string> lines;
    for (const auto& term : first_n(a.matched_title_terms, MAX_TITLE_EVIDENCE)) lines.push_back("[表題] " + term);
    for (const auto& term : first_n(a.matched_guarantee_terms, MAX_GUARANTEE_EVIDENCE)) {
        lines.push_back("[保証文言] " + term);
    }
    if (a.guarantee_limit_amount) {
        lines.push_back("[保証限度額・極度額] " + format_yen(*a.guarantee_limit_amount) +
                        " 円（税額には影響しません）");
    }
    return lines;
}

bool has_key(const std::vector<std::string>& keys, std::string_view k) {
    return std::find(keys.begin(), keys.end(), k) != keys.end();
}

}  // namespace

std::vector<std::string> article13_terms(const RuleSet& rules) {
    return matcher_terms(rules);
}

Classification<Article13Analysis> classify_article13(std::string_view text, const std::vector<Tag>& tags,
                                                     const RuleSet& rules) {
    return classify_article13(rules.term_matcher("article13_guarantee", matcher_terms).scan(text), tags, rules);
}

Classification<Article13Analysis> classify_article13(const TermHits& hits, const std::vector<Tag>& /*tags*/,
                                                     const RuleSet& rules) {
    const std::string_view text = hits.text();
    Classification<Article13Analysis> out;
    Article13Analysis& a = out.analysis;
    const RuleValue& section = rules.article13_guarantee();
    if (section.empty() || text.empty()) return out;

    const Article13Terms terms = read_terms(section);
    // A contract named in the body is cited, not the title ('…に基づき').
    const std::vector<std::string> title_hits = term_hits(title_line(text), terms.title);
    const std::vector<std::string> guarantee_hits = term_hits(hits, terms.guarantee);
    const std::vector<std::string> product_hits = term_hits(hits, terms.product_warranty);

    // A warranty of goods or performance, with no guarantee title: not a guarantee of a debt at all.
    if (!product_hits.empty() && title_hits.empty()) {
        a.is_product_warranty_like = true;
        a.matched_exclusion_terms = product_hits;
        return out;
    }
    if (title_hits.empty() && guarantee_hits.empty()) return out;

    a.matched_title_terms = title_hits;
    a.matched_guarantee_terms = guarantee_hits;
    a.matched_party_terms = party_hits(hits, section);
    a.matched_caution_terms = term_hits(hits, terms.caution);
    a.matched_exclusion_terms = term_hits(hits, terms.exclusion);
    const GuaranteeParties& p = a.matched_party_terms;
    a.has_three_party_structure = !p.creditor.empty() && !p.principal_debtor.empty() && !p.guarantor.empty();
    set_flags(text, hits, terms, a);

    const double score = std::clamp(raw_score(a), 0.0, 1.0);
    a.level = floored_level(level_from_score(score, classifier_thresholds(section)), a);
    a.score = round3(score);
    a.guarantee_limit_amount = extract_guarantee_amount(text);
    a.is_candidate = true;
    a.article_id = text_unless_absent(section, "article_id", article_id::ARTICLE_13_GUARANTEE);
    a.article_name = text_unless_absent(section, "name", DEFAULT_NAME);
    a.evidence = evidence_of(a);
    out.candidates.push_back(candidate_of(a, reasons_of(a)));
    return out;
}

std::optional<std::int64_t> extract_guarantee_amount(std::string_view text) {
    return first_labelled_amount(guarantee_amount_pattern(), text);
}

std::optional<GuaranteeSetAside> guarantee_set_aside(const Article13Analysis& analysis) {
    // Neither a warranty of goods nor an employment guarantee is taxable; a clause of a main contract
    // the resolver cannot read asks for a check of that contract.
    if (analysis.is_product_warranty_like) return GuaranteeSetAside{key::ARTICLE13_PRODUCT_WARRANTY, RiskLevel::Safe};
    if (analysis.is_employment_guarantee_like) {
        return GuaranteeSetAside{key::ARTICLE13_EMPLOYMENT_GUARANTEE, RiskLevel::Safe};
    }
    if (analysis.is_embedded_clause_candidate) {
        return GuaranteeSetAside{key::ARTICLE13_EMBEDDED_CLAUSE, RiskLevel::Caution};
    }
    return std::nullopt;
}

void article13_branch(const ResolveContext& context, Resolution& resolution) {
    // Without an analysis every flag reads as false.
    const Article13Analysis a = context.analyses().article13.value_or(Article13Analysis{});
    if (decide_by_first_row(
            {
                {a.is_product_warranty_like, key::ARTICLE13_PRODUCT_WARRANTY, RiskLevel::Safe},
                {a.is_employment_guarantee_like, key::ARTICLE13_EMPLOYMENT_GUARANTEE, RiskLevel::Safe},
                {a.is_guarantee_commission, key::ARTICLE13_GUARANTEE_COMMISSION},
                {a.is_indemnity_contract, key::ARTICLE13_INDEMNITY_CONTRACT},
                {a.is_embedded_clause_candidate, key::ARTICLE13_EMBEDDED_CLAUSE},
            },
            resolution)) {
        return;
    }

    const bool with_article1 = context.is_medium_or_high(context.find_first(article_id::ARTICLE_1));
    const bool with_article7 = context.is_medium_or_high(context.find_first(article_id::ARTICLE_7));
    resolution.risk_level = with_article1 || with_article7 ? RiskLevel::Caution : RiskLevel::HighRisk;
    if (with_article1) resolution.trigger_keys.emplace_back(key::ARTICLE13_COMPETING_WITH_ARTICLE1);
    if (with_article7) resolution.trigger_keys.emplace_back(key::ARTICLE13_COMPETING_WITH_ARTICLE7);
}

void article13_title_review_points(const ReviewContext& context, std::vector<std::string>& review_points) {
    if (has_key(context.trigger_keys, key::ARTICLE13_VS_ARTICLE2_UKEOI_TITLE)) {
        review_points.emplace_back("保証条項を含む請負契約書であり、第2号文書と第13号文書の関係を確認してください。");
    }
    if (has_key(context.trigger_keys, key::ARTICLE13_VS_ARTICLE1_LOAN_TITLE)) {
        review_points.emplace_back(
            "連帯保証人条項を含む金銭消費貸借契約書であり、第1号の3文書と第13号文書の関係を確認してください。");
    }
}

void article13_review_points(const ReviewContext& context, std::vector<std::string>& review_points) {
    const std::optional<Article13Analysis>& found = context.analyses.article13;
    if (!found || !found->is_candidate) return;
    const Article13Analysis& a = *found;
    const RuleValue& texts = section(context.rules.article13_guarantee(), "review_points");
    const auto add = [&](bool condition, std::string_view k, std::string_view fallback) {
        if (condition) add_review_point(texts, k, fallback, review_points);
    };
    add(!a.has_three_party_structure, "three_party_check",
        "主たる債務者、債権者、保証人の三者関係を確認してください。");
    add(a.is_embedded_clause_candidate, "embedded_in_main_contract",
        "主たる債務の契約書に保証条項が併記されているだけではないか確認してください。");
    add(a.is_guarantee_commission || a.is_indemnity_contract, "not_commission_or_indemnity",
        "保証委託契約・損害担保契約・補償契約に該当しないか確認してください。");
    add(a.is_product_warranty_like, "product_warranty", "品質保証・性能保証・製品保証等は第13号文書ではありません。");
    add(a.is_employment_guarantee_like, "employment_guarantee",
        "雇用上の身元保証は身元保証ニ関スル法律の適用対象であり、第13号文書には該当しません。");
    add(a.guarantee_limit_amount.has_value(), "fixed_tax_200",
        "保証限度額・極度額が記載されていても、第13号文書の印紙税額は原則 200 円です。");
}

}  // namespace orvanta
