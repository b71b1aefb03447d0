/*
 * Declares the records that one determination run fills in and hands between stages. These are the
 * per-document result, the tag, article and amount candidates behind it, the relations found
 * between documents, and the amounts carried across those relations. The header also fixes the
 * checklist vocabularies and the default disclaimer. Chosen candidates are kept as indices into
 * their vectors or, for the cross-document amount, as a copy found again by equality. Only simple
 * accessors are defined out of line in result_model.cpp.
 */
#pragma once

// The shared records of a determination. Plain data; the only derived value is
// DocumentRelation::confidence_level(). Their JSON form is in result_json.hpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/rule_value.hpp"
#include "app/base/vocabulary.hpp"

namespace orvanta {

// These are the values meant for PracticalChecklistItem::severity and ::category. Those fields are
// plain strings, so nothing in the structs enforces membership.
inline constexpr std::array<std::string_view, 3> CHECKLIST_SEVERITIES{"must_check", "should_check", "optional"};
// The declared length must equal the initializer count. A larger count still compiles and pads the
// array with empty views.
inline constexpr std::array<std::string_view, 11> CHECKLIST_CATEGORIES{
    "execution_method", "amount",    "related_documents", "article_specific", "reduced_tax", "electronic",
    "pdf_quality",      "amendment", "guarantee",         "receipt",          "general"};

// Each DeterminationResult and MultiDeterminationResult copies this into its own disclaimer string
// through a default member initializer.
inline constexpr std::string_view DEFAULT_DISCLAIMER =
    "本ソフトは、印紙税の一次判定支援を目的とするものです。\n"
    "最終的な税務判断は、文書の原本、締結方法、引用文書、原契約、個別事情、\n"
    "最新の法令・通達・質疑応答事例等を踏まえ、必要に応じて税理士、弁護士、\n"
    "所轄税務署等へご確認ください。";

// score starts at 0.0. Matched terms and evidence snippets are kept apart from the display label.
struct Tag {
    std::string tag;
    double score = 0.0;
    std::vector<std::string> matched_terms;
    std::vector<std::string> evidence_snippets;
    std::string label;
};

// Positive and negative matched terms are recorded separately beside the combined score and level.
struct ContractFormation {
    double score = 0.0;
    ArticleLevel level = ArticleLevel::Low;
    std::vector<std::string> matched_positive_terms;
    std::vector<std::string> matched_negative_terms;
    std::string reason;
};

// DeterminationResult refers to these by position in article_candidates, so reordering that vector
// changes which candidate main() and subs() return.
struct ArticleCandidate {
    std::string article_id;
    std::string article_name;
    double score = 0.0;
    ArticleLevel level = ArticleLevel::Low;
    std::vector<std::string> reasons;
    std::vector<std::string> evidence;
};

// value stays empty when no number was read. amount_status starts as Unknown, so is_known_amount()
// accepts a candidate only after the status is set to Known and a value is present.
struct AmountCandidate {
    std::string label;
    std::string display;
    std::optional<std::int64_t> value;
    std::string raw_text;
    double confidence = 0.0;
    AmountStatus amount_status = AmountStatus::Unknown;
    std::string note;
};

// A present, `known` amount with a value: the only kind that counts as a known amount.
bool is_known_amount(const std::optional<AmountCandidate>& amount);

// These are the keys one document offers for matching. The cross-document resolver copies
// tax_treatment into candidates taken from this document. references_quotation decides whether the
// quotation route adds evidence or a warning.
struct CrossDocKeys {
    std::string order_no;
    std::string subject;
    std::vector<std::string> parties;
    std::vector<std::string> dates;
    bool references_master = false;
    bool references_original_contract = false;
    std::vector<std::string> filename_ids;
    std::vector<std::string> filename_dates;
    std::vector<std::string> normalized_parties;
    std::string subject_year;
    std::string tax_treatment;
    std::optional<std::int64_t> amendment_round;
    bool references_quotation = false;
    std::vector<std::pair<std::string, std::int64_t>> master_amount_limits;
};

// Built by the cross-document resolver. label names the route: quotation_amount,
// order_acceptance_amount, individual_amount or individual_sum.
struct CrossDocumentAmountCandidate {
    std::string target_file;
    std::string source_file;
    std::string relation_type;
    std::optional<std::int64_t> amount;
    AmountStatus amount_status = AmountStatus::Unknown;
    std::string tax_treatment;
    double confidence = 0.0;
    std::string reason;
    std::vector<std::string> evidence;
    std::vector<std::string> warnings;
    std::string label;

    // The defaulted equality compares all eleven fields, including reason, evidence and warnings.
    // promoted_candidate() relies on it to find the promoted copy.
    bool operator==(const CrossDocumentAmountCandidate&) const = default;
};

// The three amounts are optional, and change_direction starts as the text unknown until something
// sets it.
struct ChangeAmountAnalysis {
    std::optional<std::int64_t> before_amount;
    std::optional<std::int64_t> after_amount;
    std::optional<std::int64_t> delta_amount;
    std::string change_direction = "unknown";
    std::vector<std::string> evidence;
    bool needs_review = false;
    std::string note;
};

// Key name -> mapping (at least `left` and `right`), in insertion order.
using KeyPoints = std::vector<std::pair<std::string, RuleValue>>;

// Reasons that raised and lowered a relation's confidence, kept in two lists.
struct ScoreFactors {
    std::vector<std::string> up;
    std::vector<std::string> down;
};

// The labels of DocumentRelation::confidence_level(), as the reports, the window and the relation
// warnings show them.
inline constexpr std::array<Label, 4> CONFIDENCE_LEVEL_LABELS{{
    {"high", "高"},
    {"medium", "中"},
    {"low", "低"},
    {"candidate", "候補"},
}};

// left_file and right_file are matched against DeterminationResult::file_path by exact string
// comparison. A non-empty conflicting_points on the first relation joining two documents stops
// promotion between them.
struct DocumentRelation {
    std::string relation_type;
    std::string left_file;
    std::string right_file;
    std::string left_kind;
    std::string right_kind;
    double confidence = 0.0;
    KeyPoints matched_keys;
    // Same layout as matched_keys; the resolver only tests whether it is empty.
    KeyPoints conflicting_points;
    std::string note;
    ScoreFactors score_factors;

    // high from 0.8, medium from 0.6, low from 0.5, else candidate.
    std::string confidence_level() const;
};

struct ContractDateAnalysisModel {
    std::string date_iso;
    std::string source_label;
    std::vector<std::string> evidence;
    double confidence = 0.0;
    bool is_within_reduced_tax_period = false;
};

// The three tax amounts are optional and independent; nothing here ties applied_tax to normal_tax
// or reduced_tax.
struct ReducedTaxAnalysis {
    bool is_applicable = false;
    bool is_candidate = false;
    std::string rule_id;
    std::string rule_name;
    std::optional<std::int64_t> normal_tax;
    std::optional<std::int64_t> reduced_tax;
    std::optional<std::int64_t> applied_tax;
    std::optional<std::int64_t> amount;
    std::string valid_from;
    std::string valid_until;
    std::string contract_date_iso;
    std::string reason;
    std::vector<std::string> evidence;
    std::vector<std::string> warnings;
    std::vector<std::string> needs_review_points;
};

struct PracticalChecklistItem {
    std::string id;
    std::string title;
    std::string detail;
    std::string severity;
    std::string category;
    // Defaults to rule; items from other origins must set it.
    std::string source = "rule";
};

struct PracticalChecklist {
    std::vector<PracticalChecklistItem> items;
    std::string summary;
};

// file_path is the identity used by relations and cross-document candidates. Two results with the
// same path make every lookup stop at the first one.
struct DeterminationResult {
    std::string file_path;
    std::string file_type;
    std::string document_title;
    std::string document_kind;
    std::optional<ContractFormation> contract_formation;
    std::vector<Tag> tags;
    std::vector<ArticleCandidate> article_candidates;
    // Indices into article_candidates, so identity survives copies.
    std::optional<std::size_t> main_candidate;
    std::vector<std::size_t> sub_candidates;
    std::vector<AmountCandidate> amount_candidates;
    // Counts as known only through is_known_amount(). The resolver promotes nothing into a
    // document that already has a known primary amount.
    std::optional<AmountCandidate> primary_amount;
    std::optional<std::int64_t> estimated_tax;
    std::string estimated_tax_note;
    RiskLevel risk_level = RiskLevel::Unknown;
    std::vector<std::string> warnings;
    std::vector<std::string> evidence;
    std::vector<std::string> needs_review_points;
    // Starts as the text 未定 until delivery mode is decided.
    std::string delivery_mode = "未定";
    std::optional<std::int64_t> pdf_page_count;
    std::optional<bool> pdf_extractable;
    // The resolver refuses promotion when this is poor or unextractable on either the target or
    // the source document; an absent value does not block it.
    std::optional<std::string> pdf_quality;
    std::string pdf_quality_note;
    std::string excel_structure_note;
    std::optional<CrossDocKeys> cross_doc_keys;
    std::vector<std::string> related_documents;
    std::vector<std::string> relation_summaries;
    std::vector<CrossDocumentAmountCandidate> cross_document_amount_candidates;
    // Holds a copy of one entry of cross_document_amount_candidates. It is set only on documents
    // without a known primary amount whose kind is not basic_contract.
    std::optional<CrossDocumentAmountCandidate> cross_document_primary_amount;
    std::string cross_document_amount_note;
    std::vector<ChangeAmountAnalysis> change_amount_analyses;
    std::optional<ContractDateAnalysisModel> contract_date_analysis;
    std::optional<ReducedTaxAnalysis> reduced_tax_analysis;
    std::optional<PracticalChecklist> practical_checklist;
    std::string disclaimer = std::string(DEFAULT_DISCLAIMER);

    // The chosen candidate, or nullptr.
    const ArticleCandidate* main() const;
    // The sub candidates, in order.
    std::vector<const ArticleCandidate*> subs() const;
    // Index of the cross-document candidate that was promoted: the primary amount is kept as a
    // copy, so the first candidate equal to it. Absent when nothing was promoted.
    std::optional<std::size_t> promoted_candidate() const;
};

// Relations, evidence and summaries refer to documents by file path, not by position in documents.
struct MultiDeterminationResult {
    std::vector<DeterminationResult> documents;
    std::vector<DocumentRelation> relations;
    std::vector<std::string> relation_warnings;
    // Each: relation, left {file, value}, right {file, value}, matched_key or conflicting_key.
    std::vector<RuleValue> cross_document_evidence;
    std::vector<std::string> amount_resolution_summaries;
    std::string disclaimer = std::string(DEFAULT_DISCLAIMER);
};

}  // namespace orvanta
