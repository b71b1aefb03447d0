#pragma once

// The document-level flags derived before the conflict resolution: amendment memorandum,
// references to other documents, acceptance columns, important changes, electronic-only
// execution, order-document flags and the three title flags.

#include <array>
#include <string>
#include <string_view>
#include <vector>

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
    bool has_contract_for_work_title = false;
    bool has_receipt_title = false;
    bool has_loan_title = false;
};

// The delivery modes that make a document electronic-only whatever its text says.
inline constexpr std::array<std::string_view, 2> ELECTRONIC_ONLY_DELIVERY_MODES{"電子契約のみ", "メール送付のみ"};

// `text` is the normalised text, `title` the detected title (may be empty), `formation_level`
// the contract formation level.
DocumentFlags detect_document_flags(std::string_view text, std::string_view title, std::string_view document_kind,
                                    std::string_view formation_level, std::string_view delivery_mode,
                                    const RuleSet& rules);

}  // namespace orvanta
