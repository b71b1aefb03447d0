#include "app/analysis/document_flags.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/base/regex.hpp"
#include "app/base/term_matcher.hpp"
#include "app/base/text_util.hpp"
#include "app/base/title_line.hpp"

namespace orvanta {

namespace {

constexpr std::array<std::string_view, 7> ORDER_DOC_KINDS{"purchase_order", "order_sheet",           "order_acceptance",
                                                          "acceptance",     "order_acknowledgement", "application",
                                                          "quotation"};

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

using Span = std::pair<std::size_t, std::size_t>;

bool sentence_end(std::string_view text, std::size_t at) {
    return text[at] == '\n' || text.substr(at).starts_with("。");
}

// The sentences that say a matter stays as it was ("…に変更はない", "その他の条項は変更しない"), in
// text order and disjoint.
std::vector<Span> unchanged_sentences(std::string_view text, const TermHits& hits, const RuleValue& rules) {
    std::vector<Span> found;
    for (const auto& phrase : term_list(rules, "no_change_phrases")) {
        for (std::size_t at = hits.find(phrase); at != TermHits::npos; at = hits.find(phrase, at + phrase.size())) {
            found.emplace_back(at, at + phrase.size());
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<Span> spans;
    for (const auto& [at, end] : found) {
        if (!spans.empty() && at < spans.back().second) continue;  // in the sentence already taken
        std::size_t from = at;
        while (from > 0 && !sentence_end(text, from - 1)) --from;
        std::size_t to = end;
        while (to < text.size() && !sentence_end(text, to)) ++to;
        spans.emplace_back(from, to);
    }
    return spans;
}

// True when `term` occurs outside every one of `skip` (in text order, disjoint).
bool occurs_outside(const TermHits& hits, std::string_view term, const std::vector<Span>& skip) {
    if (term.empty()) return false;
    for (std::size_t at = hits.find(term); at != TermHits::npos; at = hits.find(term, at + 1)) {
        const auto after = std::upper_bound(skip.begin(), skip.end(), at,
                                            [](std::size_t pos, const Span& s) { return pos < s.first; });
        if (after == skip.begin() || at >= std::prev(after)->second) return true;
    }
    return false;
}

std::vector<ImportantChange> detect_important_changes(std::string_view text, const TermHits& hits,
                                                      const RuleValue& rules) {
    std::vector<ImportantChange> changes;
    const RuleValue& keywords = list_at(rules, "important_change_keywords");
    const auto verbs = term_list(rules, "change_verbs");
    if (keywords.as_list().empty() || verbs.empty()) return changes;
    // A matter named only where the text says it does not change is no change.
    const std::vector<Span> unchanged = unchanged_sentences(text, hits, rules);
    if (std::none_of(verbs.begin(), verbs.end(),
                     [&](const std::string& v) { return occurs_outside(hits, v, unchanged); })) {
        return changes;
    }
    for (const auto& entry : keywords.as_list()) {
        std::string keyword = text_or(entry, "keyword", "");
        if (!occurs_outside(hits, keyword, unchanged)) continue;
        std::string label = text_or(entry, "label", keyword);
        // One change per label: the first entry of a label wins.
        if (std::any_of(changes.begin(), changes.end(), [&](const ImportantChange& c) { return c.label == label; })) {
            continue;
        }
        changes.push_back({std::move(keyword), std::move(label)});
    }
    return changes;
}

// Whether a pattern of `key` matches `line`, a line of the text (well-formed when the text is). A
// pattern whose required words are missing cannot match: it is not run.
bool any_pattern_matches(std::string_view line, bool text_is_utf8, const RuleValue& rules, std::string_view key) {
    const auto patterns = term_list(rules, key);
    if (patterns.empty()) return false;
    const Utf8Check check =
        text_is_utf8 || (patterns.size() > 1 && is_valid_utf8(line)) ? Utf8Check::skip : Utf8Check::full;
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
        const Regex& re = rule_pattern(key, p);
        return re.may_match(line) && re.search(line, 0, check).has_value();
    });
}

// The patterns searched in the whole text, before any search: a pattern whose required words are
// missing cannot match and is not run. The scan answers for the words it holds; each other word is
// searched for once per text, however many patterns require it.
class TextPatterns {
public:
    explicit TextPatterns(const TermHits& hits) : hits_(hits) {}

    bool any_matches(const RuleValue& rules, std::string_view key) {
        const auto patterns = term_list(rules, key);
        if (patterns.empty()) return false;
        const std::string_view text = hits_.text();
        // Each search would check the whole text again: it is checked once (unless the scan knows
        // it), and ill-formed text is left to PCRE2's check, to fail as before.
        const Utf8Check check =
            hits_.text_is_utf8() || (patterns.size() > 1 && is_valid_utf8(text)) ? Utf8Check::skip : Utf8Check::full;
        return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
            const Regex& re = rule_pattern(key, p);
            return re.may_match_with([this](std::string_view word) { return in_text(word); }) &&
                   re.search(text, 0, check).has_value();
        });
    }

private:
    bool in_text(std::string_view word) {
        if (hits_.matcher().id_of(word) != TermMatcher::npos) return hits_.contains(word);
        const auto seen =
            std::find_if(searched_.begin(), searched_.end(), [word](const auto& entry) { return entry.first == word; });
        if (seen != searched_.end()) return seen->second;
        const bool found = hits_.contains(word);
        searched_.emplace_back(std::string(word), found);
        return found;
    }

    const TermHits& hits_;
    std::vector<std::pair<std::string, bool>> searched_;
};

bool any_term_hit(const TermHits& hits, const RuleValue& rules, std::string_view key) {
    const auto terms = term_list(rules, key);
    return std::any_of(terms.begin(), terms.end(), [&](const std::string& t) { return hits.contains(t); });
}

// The lines of a column: they hold one of `terms` and read as a form, not as a sentence (no 。 and no
// ください), so that an order asking for the acceptance form to be sealed is no column of its own.
std::vector<std::string> column_lines(std::string_view text, const std::vector<std::string>& terms) {
    std::vector<std::string> lines;
    for (std::string& line : split_lines(text)) {
        if (contains(line, "。") || contains(line, "ください")) continue;
        if (contains_any(line, terms)) lines.push_back(std::move(line));
    }
    return lines;
}

// An order that forms a contract on its own (the exceptions to the offer rule), unless it says that the
// other side accepts in a separate document.
bool order_exception(TextPatterns& patterns, const TermHits& hits, const std::vector<std::string>& columns,
                     const RuleValue& rules) {
    // The other side making a separate acceptance leaves the order an offer whatever it is placed on.
    if (patterns.any_matches(rules, "separate_acceptance_patterns")) return false;
    if (any_term_hit(hits, rules, "order_on_quotation_terms")) return true;
    if (patterns.any_matches(rules, "master_contract_formation_patterns")) return true;
    return std::any_of(columns.begin(), columns.end(), [&](const std::string& line) {
        // A whole line of the text: well-formed when the text is.
        return any_pattern_matches(line, hits.text_is_utf8(), rules, "filled_acceptance_patterns");
    });
}

// The closing clause that says so usually stands at the end, so the whole text is searched.
bool electronic_only(TextPatterns& patterns, std::string_view delivery_mode, const TermHits& hits,
                     const RuleValue& rules) {
    if (one_of(delivery_mode, ELECTRONIC_ONLY_DELIVERY_MODES)) return true;
    return any_term_hit(hits, rules, "electronic_only_phrases") ||
           patterns.any_matches(rules, "electronic_only_patterns");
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
    for (auto& t : term_list(rules.order_acceptance(), "electronic_only_phrases")) terms.push_back(std::move(t));
    for (auto& t : term_list(rules.order_acceptance(), "order_on_quotation_terms")) terms.push_back(std::move(t));
    for (auto& t : term_list(change, "change_verbs")) terms.push_back(std::move(t));
    for (auto& t : term_list(change, "no_change_phrases")) terms.push_back(std::move(t));
    for (const auto& entry : list_at(change, "important_change_keywords").as_list()) {
        terms.push_back(text_or(entry, "keyword", ""));
    }
    // The words the electronic-only patterns require, which every text is searched for, but single
    // characters: those stand all over a text, and the scan would keep every one of them. The words
    // of the order patterns would cost every scan their many hits for the sake of orders alone.
    for (const auto& pattern : term_list(rules.order_acceptance(), "electronic_only_patterns")) {
        for (auto& alternatives : required_texts(pattern)) {
            for (auto& word : alternatives) {
                if (cp_length(word) > 1) terms.push_back(std::move(word));
            }
        }
    }
    return terms;
}

}  // namespace

std::vector<std::string> document_flag_terms(const RuleSet& rules) {
    return flag_terms(rules);
}

DocumentFlags detect_document_flags(std::string_view text, std::string_view title, std::string_view document_kind,
                                    std::optional<ArticleLevel> formation_level, std::string_view delivery_mode,
                                    const RuleSet& rules) {
    return detect_document_flags(rules.term_matcher("document_flags", flag_terms).scan(text), title, document_kind,
                                 formation_level, delivery_mode, rules);
}

DocumentFlags detect_document_flags(const TermHits& hits, std::string_view title, std::string_view document_kind,
                                    std::optional<ArticleLevel> formation_level, std::string_view delivery_mode,
                                    const RuleSet& rules) {
    const std::string_view text = hits.text();
    DocumentFlags f;
    detect_change_agreement(hits, rules.change_agreement(), f);
    f.reference_hits = detect_references(hits, rules.reference_rules());
    f.acceptance_columns = detect_acceptance_columns(hits, rules.order_acceptance());
    if (f.is_change_agreement) f.important_changes = detect_important_changes(text, hits, rules.change_agreement());
    TextPatterns patterns(hits);
    f.has_electronic_only = electronic_only(patterns, delivery_mode, hits, rules.order_acceptance());
    f.is_order_application_doc = one_of(document_kind, APPLICATION_OR_ORDER_ONLY_KINDS);
    f.order_doc_low = one_of(document_kind, ORDER_DOC_KINDS) && formation_level == ArticleLevel::Low;
    f.is_quotation = document_kind == "quotation";
    if (f.is_order_application_doc) {
        std::vector<std::string> column_terms = f.acceptance_columns;
        for (auto& label : term_list(rules.order_acceptance(), "acceptance_line_labels")) {
            column_terms.push_back(std::move(label));
        }
        const auto columns = column_lines(text, column_terms);
        // A column term only inside a sentence names the form the other side is asked for.
        f.order_doc_with_columns = std::any_of(columns.begin(), columns.end(), [&](const std::string& line) {
            return contains_any(line, f.acceptance_columns);
        });
        f.order_doc_exception = order_exception(patterns, hits, columns, rules.order_acceptance());
    }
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
