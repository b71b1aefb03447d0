#include "app/analysis/document_flags.hpp"

#include <algorithm>

#include "app/base/term_matcher.hpp"
#include "app/base/text_util.hpp"
#include "app/base/title_line.hpp"

namespace orvanta {

namespace {

constexpr std::array<std::string_view, 7> ELECTRONIC_ONLY_BODY_PATTERNS{
    "電子契約のみ",         "電子契約による締結のみ", "本契約は電子契約により締結", "紙原本は作成しない",
    "紙の原本を作成しない", "紙の交付は行わない",     "書面の交付は行わない"};
constexpr std::size_t ELECTRONIC_ONLY_HEAD_CHARS = 400;

constexpr std::array<std::string_view, 7> ORDER_DOC_KINDS{"purchase_order", "order_sheet",           "order_acceptance",
                                                          "acceptance",     "order_acknowledgement", "application",
                                                          "quotation"};
// Kinds that still need the other side's acceptance.
constexpr std::array<std::string_view, 3> APPLICATION_OR_ORDER_ONLY_KINDS{"purchase_order", "order_sheet",
                                                                          "application"};

constexpr std::array<std::string_view, 6> RECEIPT_TITLE_TERMS{"領収書", "領収証", "受取書",
                                                              "受領書", "受領証", "レシート"};
constexpr std::array<std::string_view, 6> LOAN_TITLE_TERMS{"金銭消費貸借契約書", "消費貸借契約書", "借用証書",
                                                           "ローン契約書",       "金銭借用証書",   "金銭消費貸借"};

constexpr std::int64_t DEFAULT_MULTI_HIT_THRESHOLD = 2;

template <std::size_t N>
bool one_of(std::string_view value, const std::array<std::string_view, N>& values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

void detect_change_agreement(const TermHits& hits, const RuleValue& rules, DocumentFlags& f) {
    for (const auto& term : term_list(rules, "detection_terms")) {
        if (hits.contains(term)) f.change_hits.push_back(term);
    }
    const auto threshold = int_or(rules, "multi_hit_boost_threshold", DEFAULT_MULTI_HIT_THRESHOLD);
    f.is_change_agreement = static_cast<std::int64_t>(f.change_hits.size()) >= threshold;
}

std::vector<ReferenceHit> detect_references(const TermHits& text_hits, const RuleValue& rules) {
    std::vector<ReferenceHit> hits;
    for (const auto& entry : list_at(rules, "reference_terms").as_list()) {
        std::string term = text_or(entry, "term", "");
        if (!text_hits.contains(term)) continue;
        if (std::any_of(hits.begin(), hits.end(), [&](const ReferenceHit& h) { return h.term == term; })) continue;
        hits.push_back({std::move(term), text_or(entry, "label", ""), text_or(entry, "category", "")});
    }
    return hits;
}

std::vector<std::string> detect_acceptance_columns(const TermHits& hits, const RuleValue& rules) {
    std::vector<std::string> found;
    for (auto& term : term_list(rules, "acceptance_column_terms")) {
        if (hits.contains(term)) found.push_back(std::move(term));
    }
    return found;
}

std::vector<ImportantChange> detect_important_changes(const TermHits& hits, const RuleValue& rules) {
    std::vector<ImportantChange> changes;
    const RuleValue& keywords = list_at(rules, "important_change_keywords");
    const auto verbs = term_list(rules, "change_verbs");
    if (keywords.as_list().empty() || verbs.empty()) return changes;
    if (std::none_of(verbs.begin(), verbs.end(), [&](const std::string& v) { return hits.contains(v); })) {
        return changes;
    }
    for (const auto& entry : keywords.as_list()) {
        std::string keyword = text_or(entry, "keyword", "");
        if (!hits.contains(keyword)) continue;
        std::string label = text_or(entry, "label", keyword);
        // One change per label: the first entry of a label wins.
        if (std::any_of(changes.begin(), changes.end(), [&](const ImportantChange& c) { return c.label == label; })) {
            continue;
        }
        changes.push_back({std::move(keyword), std::move(label)});
    }
    return changes;
}

bool electronic_only(std::string_view text, std::string_view delivery_mode) {
    if (one_of(delivery_mode, ELECTRONIC_ONLY_DELIVERY_MODES)) return true;
    return contains_any(cp_prefix(text, ELECTRONIC_ONLY_HEAD_CHARS), ELECTRONIC_ONLY_BODY_PATTERNS);
}

template <std::size_t N>
bool has_title_term(std::string_view title, std::string_view where, const std::array<std::string_view, N>& terms) {
    return contains_any(title, terms) || contains_any(where, terms);
}

// The terms searched in the whole text, for one pass over it. The head and title windows keep
// their own searches.
std::vector<std::string> flag_terms(const RuleSet& rules) {
    const RuleValue& change = rules.change_agreement();
    std::vector<std::string> terms = term_list(change, "detection_terms");
    for (const auto& entry : list_at(rules.reference_rules(), "reference_terms").as_list()) {
        terms.push_back(text_or(entry, "term", ""));
    }
    for (auto& t : term_list(rules.order_acceptance(), "acceptance_column_terms")) terms.push_back(std::move(t));
    for (auto& t : term_list(change, "change_verbs")) terms.push_back(std::move(t));
    for (const auto& entry : list_at(change, "important_change_keywords").as_list()) {
        terms.push_back(text_or(entry, "keyword", ""));
    }
    return terms;
}

}  // namespace

DocumentFlags detect_document_flags(std::string_view text, std::string_view title, std::string_view document_kind,
                                    std::optional<ArticleLevel> formation_level, std::string_view delivery_mode,
                                    const RuleSet& rules) {
    DocumentFlags f;
    const TermHits hits = rules.term_matcher("document_flags", flag_terms).scan(text);
    detect_change_agreement(hits, rules.change_agreement(), f);
    f.reference_hits = detect_references(hits, rules.reference_rules());
    f.acceptance_columns = detect_acceptance_columns(hits, rules.order_acceptance());
    if (f.is_change_agreement) f.important_changes = detect_important_changes(hits, rules.change_agreement());
    f.has_electronic_only = electronic_only(text, delivery_mode);
    f.is_order_application_doc = one_of(document_kind, APPLICATION_OR_ORDER_ONLY_KINDS);
    f.order_doc_low = one_of(document_kind, ORDER_DOC_KINDS) && formation_level == ArticleLevel::Low;
    f.order_doc_with_columns = f.is_order_application_doc && !f.acceptance_columns.empty();
    if (f.order_doc_with_columns) f.order_doc_low = false;

    // A receipt's name may stand on a line of its own near the top. A contract named below the
    // title line is cited ("…金銭消費貸借契約書に基づき"), so contract names count there only,
    // unless the document amends the contract it names.
    const std::string head = headings_as_typed(cp_prefix(text, TITLE_HEAD_CHARS));
    const std::string title_line = title_line_as_typed(text);
    const std::string_view contract_title_zone = one_of(document_kind, AMENDING_DOCUMENT_KINDS)
                                                     ? std::string_view(head)
                                                     : cp_prefix(title_line, TITLE_HEAD_CHARS);
    f.has_contract_for_work_title = has_title_term(title, contract_title_zone, CONTRACT_FOR_WORK_TITLE_TERMS);
    f.has_receipt_title = has_title_term(title, head, RECEIPT_TITLE_TERMS);
    f.has_loan_title = has_title_term(title, contract_title_zone, LOAN_TITLE_TERMS);
    return f;
}

}  // namespace orvanta
