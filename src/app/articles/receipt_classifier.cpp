/*
 * Decides whether a document is an article 17 receipt, and supplies the resolver branch, review
 * points and non-taxable note for receipts. classify_receipt scans the text with the
 * article17_receipt section's matcher, fills a ReceiptAnalysis with hit lists and flags, and
 * returns at most one candidate, its id picked by whether sales or non-sales terms occurred. The
 * analysis, reached through SpecificAnalyses, is what receipt_branch, receipt_review_points and
 * receipt_non_taxable_note read; each treats an absent analysis as having no receipt facts.
 */
#include "app/articles/receipt_classifier.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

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

// Title up to 0.7 plus evidence up to 0.5, two evidence hits saturating; the sum can reach 1.2,
// which receipt_score clamps.
constexpr double TITLE_WEIGHT = 0.7;
constexpr double EVIDENCE_WEIGHT = 0.5;
constexpr double EVIDENCE_HITS_FOR_FULL_SCORE = 2.0;
// A receipt outside business keeps a candidate, at a lower score.
constexpr double NON_BUSINESS_DAMPING = 0.7;
// Receipts below this amount are not taxed (別表第一 第17号 非課税物件 1).
constexpr std::int64_t NON_TAXABLE_BELOW = 50000;

// How many hits of each list the reasons and evidence lines name.
constexpr std::size_t REASON_HITS = 4;
constexpr std::size_t TITLE_EVIDENCE_LINES = 2;
constexpr std::size_t RECEIPT_EVIDENCE_LINES = 3;

constexpr std::string_view RECEIPT_TITLE_POINT =
    "領収書・受取書のタイトルが付されている一方、主候補は他号文書となっています。"
    "実態が領収事実の証憑か、それとも他号の契約・証書か、受領事実を確認してください。";

struct CandidateIdentity {
    std::string article_id;
    std::string name;
};

// The id and name of a subtype entry under `subtypes`, each defaulting only when absent.
CandidateIdentity identity(const RuleValue& rules_section, std::string_view subtype_key, std::string_view default_id,
                           std::string_view default_name) {
    // Looks under subtypes, then under the subtype key; an id or name written empty stays empty
    // instead of taking the default.
    const RuleValue& entry = section(section(rules_section, "subtypes"), subtype_key);
    return {text_unless_absent(entry, "article_id", default_id), text_unless_absent(entry, "name", default_name)};
}

CandidateIdentity identity_of(const RuleValue& rules_section, ReceiptSubtype subtype) {
    // Only NonSales takes the 17-2 identity; Sales and Unknown both get the sales_proceeds_receipt
    // entry or the 17-1 defaults.
    if (subtype == ReceiptSubtype::NonSales) {
        return identity(rules_section, "non_sales_receipt", id::ARTICLE_17_NON_SALES_RECEIPT,
                        "第17号の2文書（売上代金以外の受取書）");
    }
    return identity(rules_section, "sales_proceeds_receipt", id::ARTICLE_17_SALES_RECEIPT,
                    "第17号の1文書（売上代金に係る受取書）");
}

ReceiptSubtype subtype_of(const ReceiptAnalysis& a) {
    // Sales wins when both lists hit; the mix is still flagged through mixed_sales_non_sales.
    if (!a.sales_hits.empty()) return ReceiptSubtype::Sales;
    if (!a.non_sales_hits.empty()) return ReceiptSubtype::NonSales;
    return ReceiptSubtype::Unknown;
}

// Every hit and flag; they stay filled even when no candidate follows.
ReceiptAnalysis find_hits(const TermHits& text, const RuleValue& s) {
    ReceiptAnalysis a;
    a.title_hits = term_hits(text, term_list(s, "title_terms"));
    a.evidence_hits = term_hits(text, term_list(s, "receipt_evidence_terms"));
    a.sales_hits = term_hits(text, term_list(s, "sales_terms"));
    a.non_sales_hits = term_hits(text, term_list(s, "non_sales_terms"));
    // These flags need only presence, so their hit lists are not kept.
    a.non_business = !term_hits(text, term_list(s, "non_taxable_terms")).empty();
    a.is_card = !term_hits(text, term_list(s, "card_terms")).empty();
    a.is_electronic = !term_hits(text, term_list(s, "electronic_terms")).empty();
    a.mixed_sales_non_sales = !a.sales_hits.empty() && !a.non_sales_hits.empty();
    return a;
}

double receipt_score(const ReceiptAnalysis& a) {
    const double title = a.title_hits.empty() ? 0.0 : 1.0;
    const double evidence = std::min(1.0, static_cast<double>(a.evidence_hits.size()) / EVIDENCE_HITS_FOR_FULL_SCORE);
    // Title and one evidence hit: 0.7 + 0.5 × 0.5 = 0.95; title and two hits: 1.2, clamped to 1.0;
    // outside business that 1.2 first drops to 0.84.
    double raw = TITLE_WEIGHT * title + EVIDENCE_WEIGHT * evidence;
    if (a.non_business) raw *= NON_BUSINESS_DAMPING;
    return std::clamp(raw, 0.0, 1.0);
}

// Same as first_n: at most n leading hits, fewer when the list is shorter.
std::vector<std::string> first(const std::vector<std::string>& hits, std::size_t n) {
    return {hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(std::min(n, hits.size()))};
}

std::vector<std::string> reasons(const ReceiptAnalysis& a) {
    std::vector<std::string> out;
    const auto add_hits = [&](std::string_view label, const std::vector<std::string>& hits) {
        if (!hits.empty()) out.push_back(std::string(label) + "：" + join(hits, ", "));
    };
    // Title hits are listed in full; the other lists are cut to REASON_HITS.
    add_hits("表題", a.title_hits);
    add_hits("受領証拠", first(a.evidence_hits, REASON_HITS));
    add_hits("売上代金関連", first(a.sales_hits, REASON_HITS));
    add_hits("売上代金以外", first(a.non_sales_hits, REASON_HITS));
    if (a.non_business) out.emplace_back("営業に関しない受取書の可能性（個人間・寄付等）");
    if (a.is_card) out.emplace_back("クレジットカード関連の記載あり");
    if (a.is_electronic) out.emplace_back("電子領収書・PDF 発行等の記載あり");
    if (a.mixed_sales_non_sales) out.emplace_back("売上代金と売上代金以外が混在");
    return out;
}

std::vector<std::string> evidence_lines(const ReceiptAnalysis& a) {
    std::vector<std::string> out;
    for (const auto& term : first(a.title_hits, TITLE_EVIDENCE_LINES)) out.push_back("[表題] " + term);
    for (const auto& term : first(a.evidence_hits, RECEIPT_EVIDENCE_LINES)) out.push_back("[受領証拠] " + term);
    return out;
}

const ReceiptAnalysis* receipt_of(const SpecificAnalyses& analyses) {
    // A pointer lets each caller treat a missing analysis with one null test.
    return analyses.receipt ? &*analyses.receipt : nullptr;
}

bool is_receipt_id(std::string_view article_id) {
    // Decides whether a main candidate is one of the article 17 receipts, whichever subtype.
    return std::find(id::ARTICLE_17.begin(), id::ARTICLE_17.end(), article_id) != id::ARTICLE_17.end();
}

// The ways out of the tax first, then whether the amount is known; the first row that holds.
void set_level_from_facts(const ResolveContext& context, const ReceiptAnalysis* a, Resolution& r) {
    const std::optional<std::int64_t> amount = context.known_amount_value();
    const bool non_business = a && a->non_business;
    const bool electronic = a && a->is_electronic;
    const auto set = [&](RiskLevel level, std::string_view k) {
        r.risk_level = level;
        r.trigger_keys.emplace_back(k);
    };
    // Order sets precedence: a non-business receipt of 30,000 yen gets only the non-business key,
    // not the under-50,000 one.
    if (non_business) {
        set(RiskLevel::Safe, key::ARTICLE17_NON_BUSINESS_RECEIPT);
    } else if (amount && *amount < NON_TAXABLE_BELOW) {
        set(RiskLevel::Safe, key::ARTICLE17_UNDER_50000);
    } else if (electronic && context.flags().has_electronic_only) {
        set(RiskLevel::Safe, key::ARTICLE17_ELECTRONIC_ONLY);
    } else if (electronic) {
        set(RiskLevel::Caution, key::ARTICLE17_ELECTRONIC_RECEIPT);
    } else if (a && a->is_card) {
        set(RiskLevel::Caution, key::ARTICLE17_CARD_PAYMENT);
    } else if (amount) {
        // A known amount of 50,000 or more with no exemption, card or electronic wording: the one
        // HighRisk outcome, with no trigger key appended.
        r.risk_level = RiskLevel::HighRisk;
    } else {
        set(RiskLevel::Caution, key::ARTICLE17_UNKNOWN_AMOUNT);
    }
}

}  // namespace

std::vector<std::string> receipt_terms(const RuleSet& rules) {
    return listed_terms(rules.article17_receipt());
}

Classification<ReceiptAnalysis> classify_receipt(std::string_view text, const std::vector<Tag>& tags,
                                                 const RuleSet& rules) {
    return classify_receipt(rules.term_matcher("article17_receipt", receipt_terms).scan(text), tags, rules);
}

Classification<ReceiptAnalysis> classify_receipt(const TermHits& hits, const std::vector<Tag>& /*tags*/,
                                                 const RuleSet& rules) {
    const std::string_view text = hits.text();
    const RuleValue& s = rules.article17_receipt();
    Classification<ReceiptAnalysis> out;
    // A missing section or empty text returns an empty analysis, so detected stays false.
    if (s.empty() || text.empty()) return out;
    out.analysis = find_hits(hits, s);
    ReceiptAnalysis& a = out.analysis;
    // Sales and flag hits alone make no candidate; the analysis is kept but detected stays false,
    // which turns the review points off.
    if (a.title_hits.empty() && a.evidence_hits.empty()) return out;

    const double score = receipt_score(a);
    ArticleLevel level = level_from_score(score, classifier_thresholds(s));
    // A title hit floors the level at MEDIUM whatever the thresholds; a title alone scores 0.7.
    if (!a.title_hits.empty() && level == ArticleLevel::Low) level = ArticleLevel::Medium;

    a.subtype = subtype_of(a);
    a.detected = true;
    CandidateIdentity chosen = identity_of(s, a.subtype);
    ArticleCandidate c;
    c.article_id = std::move(chosen.article_id);
    c.article_name = std::move(chosen.name);
    // Only the stored score is rounded; the level came from the unrounded value.
    c.score = round3(score);
    c.level = level;
    c.reasons = reasons(a);
    c.evidence = evidence_lines(a);
    out.candidates.push_back(std::move(c));
    return out;
}

void receipt_branch(const ResolveContext& context, Resolution& resolution) {
    const ReceiptAnalysis* a = receipt_of(context.analyses());
    // Levels from facts first; the subtype checks below may then add keys and soften the level.
    set_level_from_facts(context, a, resolution);
    // Without the cause of the payment 17-1 and 17-2 cannot be told apart: the tax is not certain.
    if (!a || a->subtype == ReceiptSubtype::Unknown) {
        resolution.trigger_keys.emplace_back(key::ARTICLE17_SALES_OR_NON_SALES_UNKNOWN);
        // Only HighRisk is lowered; a Safe exemption or an existing Caution stays as it is.
        if (resolution.risk_level == RiskLevel::HighRisk) resolution.risk_level = RiskLevel::Caution;
    }
    // This key is added whatever level was set above.
    if (a && a->mixed_sales_non_sales) resolution.trigger_keys.emplace_back(key::ARTICLE17_MIXED_SALES_NON_SALES);
}

void receipt_review_points(const ReviewContext& context, std::vector<std::string>& review_points) {
    const ReceiptAnalysis* a = receipt_of(context.analyses);
    // Points are given only for a receipt that produced a candidate.
    if (!a || !a->detected) return;
    const RuleValue& texts = section(context.rules.article17_receipt(), "review_points");
    auto& points = review_points;
    if (a->subtype == ReceiptSubtype::Unknown) {
        add_review_point(texts, "sales_or_non_sales",
                         "売上代金か売上代金以外（敷金・保証金・借入金等）かを確認してください。", points);
    }
    if (a->non_business) {
        add_review_point(texts, "business_attribute",
                         "発行者が営業に関する者か（営業に関しない受取書は非課税）を確認してください。", points);
    }
    if (a->is_electronic) {
        add_review_point(texts, "electronic_paper",
                         "電子領収書・PDF 発行のみの場合、紙原本の作成・交付があるかを確認してください。", points);
    }
    if (a->is_card) {
        add_review_point(texts, "card_credit_term",
                         "クレジットカード利用の場合、信用取引である旨の記載があるかを確認してください。", points);
    }
    const ReceiptAmount* amount = context.receipt_amount;
    // Both the tax-excluded reading and a separately stated consumption tax must be present.
    if (amount && amount->tax_excluded && amount->consumption_tax) {
        add_review_point(texts, "consumption_tax_separated",
                         "消費税額が区分記載されている場合、記載金額は税抜額となります。", points);
    }
    if (a->mixed_sales_non_sales) {
        add_review_point(texts, "mixed_sales_non_sales",
                         "売上代金と売上代金以外が混在する場合、合計額での 5 万円判定に注意してください。", points);
    }
}

void receipt_title_review_point(const ReviewContext& context, std::vector<std::string>& review_points) {
    const ArticleCandidate* main = context.main_candidate;
    // A receipt title under a main candidate of another article asks the reader to check the
    // document's real nature.
    if (context.flags.has_receipt_title && main && !is_receipt_id(main->article_id)) {
        review_points.emplace_back(RECEIPT_TITLE_POINT);
    }
}

std::optional<std::string> receipt_non_taxable_note(const SpecificAnalyses& analyses, const ArticleCandidate* main,
                                                    const ResolveFlags& flags) {
    const ReceiptAnalysis* a = receipt_of(analyses);
    // A note only when the receipt is the main candidate at MEDIUM or HIGH.
    if (!a || !main || !is_receipt_id(main->article_id) || main->level == ArticleLevel::Low) return std::nullopt;
    // A change agreement or an electronic-only document gets no receipt note.
    if (flags.change_agreement_detected || flags.has_electronic_only) return std::nullopt;
    // Non-business takes precedence over card payment when both are found.
    if (a->non_business) {
        return "営業に関しない受取書のため、受取金額にかかわらず非課税です（第17号 非課税物件）。"
               "作成者が営業者でないことを確認してください。";
    }
    if (a->is_card) {
        return "クレジットカードによる支払である旨の記載がある受取書は、金銭の受取書に当たらないため、"
               "カード決済分には課税されません。現金等で受け取った部分があれば、その金額で判定してください。";
    }
    return std::nullopt;
}

}  // namespace orvanta
