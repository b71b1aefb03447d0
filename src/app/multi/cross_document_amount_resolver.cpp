/*
 * Supplies amounts that a document lacks from documents related to it, in three passes over the
 * results. First, each quotation, order-acceptance or master-individual relation yields at most
 * one candidate, built from the other document's known primary amount and appended to the target.
 * Next, each basic contract holding two or more individual amounts gets one summed candidate.
 * Last, each other document without a known primary amount promotes the first of its candidates
 * that passes the checks. The order matters: the sum reads the first pass's output, and promotion
 * reads both earlier passes.
 */
#include "app/multi/cross_document_amount_resolver.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "app/base/file_util.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

// Written into cross_document_amount_note only when a candidate is promoted.
constexpr std::string_view PROMOTED_NOTE =
    "関連文書から金額候補を補完しました。ただし、当該文書自体の記載金額であるかは確認が必要です。";
// Any warning blocks promotion, so a quotation candidate carrying this warning is never promoted.
constexpr std::string_view QUOTATION_REFERENCE_MISSING = "本文上の明示的な見積書参照は未検出。引用関係を要確認。";
// Every individual_amount candidate carries this warning, so none can be promoted; their targets
// are basic contracts, which promotion skips anyway.
constexpr std::string_view INDIVIDUAL_AMOUNT_WARNING =
    "基本契約自体の記載金額として扱えるかは確認が必要です（第7号文書該当の可能性）。";
constexpr std::string_view INDIVIDUAL_SUM_WARNING =
    "個別契約の合計は基本契約の記載金額に直結しません。基本契約本文に上限額・最低保証額・予定総額の明記があるかを確認"
    "してください。";

// The first document stored under this path, or nullptr.
template <typename Documents>
auto* find_document(Documents& documents, std::string_view path) {
    // decltype(&documents.front()) yields a const pointer for a const vector and a mutable one
    // otherwise. This lets candidate_of and the public resolver share the template. Only the first
    // document with the path is ever found.
    decltype(&documents.front()) found = nullptr;
    for (auto& doc : documents) {
        if (doc.file_path == path) {
            found = &doc;
            break;
        }
    }
    return found;
}

bool has_known_primary(const DeterminationResult& doc) {
    return is_known_amount(doc.primary_amount);
}

// Relation confidence 0.9 gives Known, and 0.8 gives NeedsReview. Promotion tests the candidate's
// own confidence against 0.75 and ignores this status, so a NeedsReview candidate at 0.8 can still
// be promoted.
AmountStatus confidence_to_status(double confidence) {
    return confidence >= 0.85 ? AmountStatus::Known : AmountStatus::NeedsReview;
}

// An absent pdf_quality, or any other value, does not block.
bool quality_blocks_primary(const DeterminationResult& doc) {
    return doc.pdf_quality && (*doc.pdf_quality == "poor" || *doc.pdf_quality == "unextractable");
}

std::string tax_treatment_of(const DeterminationResult& doc) {
    // An empty string when the document has no cross-document keys.
    return doc.cross_doc_keys ? doc.cross_doc_keys->tax_treatment : std::string();
}

const RuleValue* matched_key(const DocumentRelation& rel, std::string_view key) {
    for (const auto& [name, details] : rel.matched_keys) {
        if (name == key) return &details;
    }
    return nullptr;
}

// A detail of a matched key as the evidence line shows it: text plainly, a list as ['a', 'b'].
std::string detail_text(const RuleValue& details, std::string_view which, bool as_literal) {
    // A missing detail falls back to the shared null value instead of failing, so the evidence
    // line is still produced.
    const RuleValue* v = details.find(which);
    const RuleValue& value = v ? *v : RuleValue::null_value();
    return as_literal ? value.to_repr() : value.to_plain();
}

std::string confidence_text(double confidence) {
    return format_fixed(confidence, 2);
}

std::string relation_line(const DocumentRelation& rel) {
    return "関連タイプ " + rel.relation_type + "（confidence=" + confidence_text(rel.confidence) + "）";
}

// The fields every candidate made from a relation shares; the amount is the source's known primary.
CrossDocumentAmountCandidate candidate_from(const DocumentRelation& rel, const DeterminationResult& target,
                                            const DeterminationResult& source, AmountStatus status,
                                            std::string_view label) {
    CrossDocumentAmountCandidate c;
    c.target_file = target.file_path;
    c.source_file = source.file_path;
    c.relation_type = rel.relation_type;
    // Precondition: source has a known primary amount. Each caller checks has_known_primary first,
    // because this dereferences primary_amount directly.
    c.amount = source.primary_amount->value;
    c.amount_status = status;
    c.tax_treatment = tax_treatment_of(source);
    c.confidence = rel.confidence;
    c.label = std::string(label);
    return c;
}

std::optional<CrossDocumentAmountCandidate> resolve_quotation_to_order(const DocumentRelation& rel,
                                                                       const DeterminationResult& left,
                                                                       const DeterminationResult& right) {
    const DeterminationResult* source = nullptr;
    const DeterminationResult* target = nullptr;
    // If both documents are quotations, the left one is the source; if neither is, no candidate is
    // made.
    if (left.document_kind == "quotation") {
        source = &left;
        target = &right;
    } else if (right.document_kind == "quotation") {
        source = &right;
        target = &left;
    } else {
        return std::nullopt;
    }
    // Only the source's amount is checked here. A target with its own known amount still receives
    // the candidate, but promotion later skips it.
    if (!has_known_primary(*source)) return std::nullopt;

    CrossDocumentAmountCandidate c =
        candidate_from(rel, *target, *source, confidence_to_status(rel.confidence), "quotation_amount");
    const std::string source_name = file_name_of(source->file_path);
    c.evidence.push_back("見積書 " + source_name + " の記載金額 " + format_yen(*c.amount) + " 円");
    c.evidence.push_back(relation_line(rel));
    // Only the left value of the matched order number is shown.
    if (const RuleValue* order_no = matched_key(rel, "order_no")) {
        c.evidence.push_back("見積/注文番号一致：" + detail_text(*order_no, "left", false));
    }
    if (const RuleValue* ids = matched_key(rel, "filename_id")) {
        c.evidence.push_back("ファイル名ID一致：" + detail_text(*ids, "common", true));
    }
    if (target->cross_doc_keys && target->cross_doc_keys->references_quotation) {
        c.evidence.emplace_back("注文書本文に見積書参照表現あり（「見積書のとおり」等）");
    } else {
        c.warnings.emplace_back(QUOTATION_REFERENCE_MISSING);
    }
    c.reason = "見積書（" + source_name + "）の記載金額を、関連付けられた " + target->document_kind + "（" +
               file_name_of(target->file_path) + "）の補完候補としました。";
    return c;
}

std::optional<CrossDocumentAmountCandidate> resolve_order_acceptance(const DocumentRelation& rel,
                                                                     const DeterminationResult& left,
                                                                     const DeterminationResult& right) {
    const DeterminationResult* source = nullptr;
    const DeterminationResult* target = nullptr;
    // The direction comes from amounts, not kinds: exactly one side must have a known primary.
    // When both or neither do, there is no candidate.
    if (has_known_primary(left) && !has_known_primary(right)) {
        source = &left;
        target = &right;
    } else if (has_known_primary(right) && !has_known_primary(left)) {
        source = &right;
        target = &left;
    } else {
        return std::nullopt;
    }

    CrossDocumentAmountCandidate c =
        candidate_from(rel, *target, *source, confidence_to_status(rel.confidence), "order_acceptance_amount");
    const std::string source_name = file_name_of(source->file_path);
    c.evidence.push_back(source->document_kind + "（" + source_name + "）の記載金額 " + format_yen(*c.amount) + " 円");
    c.evidence.push_back(relation_line(rel));
    if (const RuleValue* order_no = matched_key(rel, "order_no")) {
        c.evidence.push_back("注文/発注番号一致：" + detail_text(*order_no, "left", false));
    } else if (const RuleValue* ids = matched_key(rel, "filename_id")) {
        c.evidence.push_back("ファイル名ID一致：" + detail_text(*ids, "common", true));
    }
    c.reason = source->document_kind + "（" + source_name + "）の記載金額を、関連する " + target->document_kind + "（" +
               file_name_of(target->file_path) + "）の補完候補としました。";
    return c;
}

std::optional<CrossDocumentAmountCandidate> resolve_master_individual(const DocumentRelation& rel,
                                                                      const DeterminationResult& left,
                                                                      const DeterminationResult& right) {
    const DeterminationResult* master = nullptr;
    const DeterminationResult* individual = nullptr;
    // If both documents are basic contracts, the left one is the master and the right one is
    // treated as the individual.
    if (left.document_kind == "basic_contract") {
        master = &left;
        individual = &right;
    } else if (right.document_kind == "basic_contract") {
        master = &right;
        individual = &left;
    } else {
        return std::nullopt;
    }
    // The master's own amount is not consulted; only the individual's known amount matters.
    if (!has_known_primary(*individual)) return std::nullopt;

    CrossDocumentAmountCandidate c =
        candidate_from(rel, *master, *individual, AmountStatus::NeedsReview, "individual_amount");
    const std::string individual_name = file_name_of(individual->file_path);
    c.evidence.push_back("個別契約／発注書 " + individual_name + " の記載金額 " + format_yen(*c.amount) + " 円");
    c.evidence.push_back(relation_line(rel));
    c.reason = "基本契約（" + file_name_of(master->file_path) + "）に関連する個別契約／発注書 （" + individual_name +
               "）の金額を参考表示しています。基本契約自体の記載金額として扱えるかは確認が必要です。";
    c.warnings.emplace_back(INDIVIDUAL_AMOUNT_WARNING);
    return c;
}

std::optional<CrossDocumentAmountCandidate> candidate_of(const DocumentRelation& rel,
                                                         const std::vector<DeterminationResult>& documents) {
    // Every other relation type yields no candidate.
    const bool makes_candidates = rel.relation_type == "quotation_order_pair" ||
                                  rel.relation_type == "order_acceptance_pair" ||
                                  rel.relation_type == "master_individual_pair";
    if (!makes_candidates) return std::nullopt;
    const DeterminationResult* left = find_document(documents, rel.left_file);
    const DeterminationResult* right = find_document(documents, rel.right_file);
    if (!left || !right) return std::nullopt;
    if (rel.relation_type == "quotation_order_pair") return resolve_quotation_to_order(rel, *left, *right);
    if (rel.relation_type == "order_acceptance_pair") return resolve_order_acceptance(rel, *left, *right);
    // Reached only for master_individual_pair.
    return resolve_master_individual(rel, *left, *right);
}

std::optional<CrossDocumentAmountCandidate> individual_sum(const DeterminationResult& master) {
    std::vector<const CrossDocumentAmountCandidate*> parts;
    for (const auto& c : master.cross_document_amount_candidates) {
        if (c.label == "individual_amount") parts.push_back(&c);
    }
    // A single individual amount stays only as its own candidate, with no sum.
    if (parts.size() < 2) return std::nullopt;

    // For example, parts of 300000 and 200000 with confidences 0.9 and 0.7 give the amount 500000,
    // confidence 0.7 and source_file a.pdf, b.pdf. A part without an amount adds nothing to the
    // total but is still counted and named.
    std::int64_t total = 0;
    std::vector<std::string> sources;
    double lowest = parts.front()->confidence;
    for (const auto* c : parts) {
        if (c->amount) total += *c->amount;
        sources.push_back(file_name_of(c->source_file));
        lowest = std::min(lowest, c->confidence);
    }
    CrossDocumentAmountCandidate sum;
    sum.target_file = master.file_path;
    // source_file holds a joined list of names, not a path, so find_document never matches it; the
    // attached warning also keeps the sum from being promoted.
    sum.source_file = join(sources, ", ");
    sum.relation_type = "master_individual_pair";
    sum.amount = total;
    sum.amount_status = AmountStatus::NeedsReview;
    sum.confidence = lowest;
    sum.reason = "関連する個別契約・発注書 " + std::to_string(parts.size()) +
                 " 件の金額合計を参考表示しています。ただし、基本契約書自体の記載金額として扱えるかは確認が必要です。";
    sum.evidence.push_back("対象：" + sum.source_file);
    sum.evidence.push_back("合計：" + format_yen(total) + " 円");
    sum.warnings.emplace_back(INDIVIDUAL_SUM_WARNING);
    sum.label = "individual_sum";
    return sum;
}

// The first relation joining exactly these two documents, in either direction, must show no conflict.
bool relation_has_conflict(const std::vector<DocumentRelation>& relations, std::string_view target,
                           std::string_view source) {
    // Direction does not matter. Only the first relation joining the two files decides, even if a
    // later one lists conflicts.
    const auto among = [&](const std::string& f) { return f == target || f == source; };
    for (const auto& rel : relations) {
        if (among(rel.left_file) && among(rel.right_file)) return !rel.conflicting_points.empty();
    }
    return false;
}

bool promotable(const CrossDocumentAmountCandidate& c, const DeterminationResult& target,
                const std::vector<DeterminationResult>& documents, const std::vector<DocumentRelation>& relations) {
    // Checks run in a fixed order: an amount must be present, confidence at least 0.75, the source
    // must be found, neither document may have blocking quality, there must be no warnings, and
    // the relation must have no conflict. For example, 0.8 with no warnings and unremarkable
    // quality passes.
    if (!c.amount) return false;
    if (c.confidence < 0.75) return false;
    const DeterminationResult* source = find_document(documents, c.source_file);
    if (!source || quality_blocks_primary(target) || quality_blocks_primary(*source)) return false;
    if (!c.warnings.empty()) return false;
    return !relation_has_conflict(relations, target.file_path, source->file_path);
}

}  // namespace

std::vector<std::string> resolve_cross_document_amounts(std::vector<DeterminationResult>& documents,
                                                        const std::vector<DocumentRelation>& relations) {
    std::vector<std::string> summaries;
    for (const auto& rel : relations) {
        // Relations are handled in the given order. Several relations can each append a candidate
        // to the same target.
        auto candidate = candidate_of(rel, documents);
        if (!candidate) continue;
        DeterminationResult* target = find_document(documents, candidate->target_file);
        if (!target) continue;
        // candidate_from always sets amount from a known value, so the 0 fallback is never shown
        // here.
        summaries.push_back("[" + rel.relation_type + "] " + file_name_of(candidate->target_file) + " ← " +
                            file_name_of(candidate->source_file) + "：" + format_yen(candidate->amount.value_or(0)) +
                            " 円（confidence=" + confidence_text(candidate->confidence) +
                            ", label=" + candidate->label + "）");
        // Appends to whatever the document already holds, so a second call on the same documents
        // adds the candidates again.
        target->cross_document_amount_candidates.push_back(std::move(*candidate));
    }

    for (auto& doc : documents) {
        // Only basic contracts get a summed candidate; other kinds keep their individual
        // candidates only.
        if (doc.document_kind != "basic_contract") continue;
        if (auto sum = individual_sum(doc)) doc.cross_document_amount_candidates.push_back(std::move(*sum));
    }

    for (auto& doc : documents) {
        // Skips documents with nothing to promote, those already holding a known primary amount,
        // and basic contracts.
        if (doc.cross_document_amount_candidates.empty() || has_known_primary(doc) ||
            doc.document_kind == "basic_contract") {
            continue;
        }
        // Candidates are tried in list order, which follows relation order; the first promotable
        // one wins and the rest are ignored.
        for (const auto& c : doc.cross_document_amount_candidates) {
            if (!promotable(c, doc, documents, relations)) continue;
            // Stores a copy, not an index; promoted_candidate() finds the entry again by full
            // equality.
            doc.cross_document_primary_amount = c;
            doc.cross_document_amount_note = std::string(PROMOTED_NOTE);
            break;
        }
    }
    return summaries;
}

}  // namespace orvanta
