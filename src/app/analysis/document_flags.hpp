#pragma once

// The document-level flags derived before the conflict resolution: amendment memorandum,
// references to other documents, acceptance columns, important changes, electronic-only
// execution, order-document flags and the three title flags.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/term_matcher.hpp"
#include "app/base/vocabulary.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// A reference to another document.
struct ReferenceHit {
    std::string term;
    std::string label;
    std::string category;
};

// An important matter changed by an amendment memorandum.
struct ImportantChange {
    std::string keyword;
    std::string label;
};

struct DocumentFlags {
    bool is_change_agreement = false;
    std::vector<std::string> change_hits;  // detection terms found, in list order
    std::vector<ReferenceHit> reference_hits;
    std::vector<std::string> acceptance_columns;
    std::vector<ImportantChange> important_changes;
    bool has_electronic_only = false;
    bool is_order_application_doc = false;
    bool order_doc_low = false;
    bool order_doc_with_columns = false;
    // An order that is a contract document even without the other side's acceptance: placed under a
    // master contract that makes it form the individual contract, placed on a quotation, or with its
    // acceptance column filled in.
    bool order_doc_exception = false;
    bool is_quotation = false;
    bool has_contract_for_work_title = false;
    bool has_receipt_title = false;
    bool has_loan_title = false;
};

// Where a receipt's name can stand: the first characters of the normalised text.
inline constexpr std::size_t TITLE_HEAD_CHARS = 160;

// The kinds of document that amend or supplement a contract named in their opening lines
// ("…業務委託契約書の一部を次のとおり変更する"): there the contract's name counts as a title.
inline constexpr std::array<std::string_view, 2> AMENDING_DOCUMENT_KINDS{"change_agreement", "memorandum"};

// Titles of a contract for work, looked for in the title and the title line (the first 160
// characters of an amending document).
inline constexpr std::array<std::string_view, 7> CONTRACT_FOR_WORK_TITLE_TERMS{
    "請負契約書",     "業務委託契約書", "業務請負契約書", "保守委託契約書",
    "委託業務契約書", "制作委託契約書", "製作委託契約書"};

// Kinds that still need the other side's acceptance: an order or an application.
inline constexpr std::array<std::string_view, 3> APPLICATION_OR_ORDER_ONLY_KINDS{"purchase_order", "order_sheet",
                                                                                 "application"};

// The delivery modes that make a document electronic-only whatever its text says.
inline constexpr std::array<std::string_view, 2> ELECTRONIC_ONLY_DELIVERY_MODES{"電子契約のみ", "メール送付のみ"};

// `text` is the normalised text, `title` the detected title (may be empty), `formation_level`
// the contract formation level (absent when formation was not assessed).
DocumentFlags detect_document_flags(std::string_view text, std::string_view title, std::string_view document_kind,
                                    std::optional<ArticleLevel> formation_level, std::string_view delivery_mode,
                                    const RuleSet& rules);
// The same over a scan of the text that holds (at least) document_flag_terms.
DocumentFlags detect_document_flags(const TermHits& text, std::string_view title, std::string_view document_kind,
                                    std::optional<ArticleLevel> formation_level, std::string_view delivery_mode,
                                    const RuleSet& rules);
// Every plain term the flags search for in the whole text, with the words their patterns require.
std::vector<std::string> document_flag_terms(const RuleSet& rules);

}  // namespace orvanta
