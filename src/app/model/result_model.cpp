/*
 * Implements the few derived values of the determination records. They are the known-amount test,
 * a relation's confidence band, the lookup of the promoted cross-document amount, and turning
 * stored candidate indices back into pointers.
 */
#include "app/model/result_model.hpp"

namespace orvanta {

bool is_known_amount(const std::optional<AmountCandidate>& amount) {
    return amount && amount->amount_status == AmountStatus::Known && amount->value.has_value();
}

// Matches with the defaulted ==, comparing every field. If two candidates are identical, the lower
// index is returned.
std::optional<std::size_t> DeterminationResult::promoted_candidate() const {
    if (!cross_document_primary_amount) return std::nullopt;
    for (std::size_t i = 0; i < cross_document_amount_candidates.size(); ++i) {
        if (cross_document_amount_candidates[i] == *cross_document_primary_amount) return i;
    }
    return std::nullopt;
}

std::string DocumentRelation::confidence_level() const {
    if (confidence >= 0.8) return "high";
    if (confidence >= 0.6) return "medium";
    if (confidence >= 0.5) return "low";
    return "candidate";
}

const ArticleCandidate* DeterminationResult::main() const {
    // An index at or past the end yields nullptr instead of reading out of range; for example,
    // main_candidate 3 with three candidates.
    if (!main_candidate || *main_candidate >= article_candidates.size()) return nullptr;
    return &article_candidates[*main_candidate];
}

std::vector<const ArticleCandidate*> DeterminationResult::subs() const {
    std::vector<const ArticleCandidate*> out;
    for (std::size_t i : sub_candidates) {
        // Out-of-range indices are skipped silently, so the result can be shorter than
        // sub_candidates.
        if (i < article_candidates.size()) out.push_back(&article_candidates[i]);
    }
    return out;
}

}  // namespace orvanta
