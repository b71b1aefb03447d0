#pragma once

// Chooses the main article, the risk level and the trigger keys from competing candidates:
// a fixed precedence chain of the specific articles, then the generic fallback for articles 2
// and 7 and the non-taxable mandate.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/articles/article13_classifier.hpp"
#include "app/articles/article14_classifier.hpp"
#include "app/articles/article15_classifier.hpp"
#include "app/articles/article18_classifier.hpp"
#include "app/articles/article1_classifier.hpp"
#include "app/articles/article5_classifier.hpp"
#include "app/articles/article8_classifier.hpp"
#include "app/articles/receipt_classifier.hpp"
#include "app/model/result_model.hpp"

namespace orvanta {

// Document-level flags of the pipeline that take part in the decision.
struct ResolveFlags {
    bool change_agreement_detected = false;
    bool has_reference = false;
    bool has_electronic_only = false;
    bool order_doc_low_formation = false;
    bool has_contract_for_work_title = false;
    bool has_receipt_title = false;
    bool has_loan_title = false;
};

// The specific classifiers' analyses; each is null unless its classifier produced a candidate.
struct ResolveAnalyses {
    const ReceiptAnalysis* receipt_analysis = nullptr;
    const Article1Analysis* article1_analysis = nullptr;
    const Article13Analysis* article13_analysis = nullptr;
    const Article15Analysis* article15_analysis = nullptr;
    const Article14Analysis* article14_analysis = nullptr;
    const Article8Analysis* article8_analysis = nullptr;
    const Article18Analysis* article18_analysis = nullptr;
    const Article5Analysis* article5_analysis = nullptr;
};

struct Resolution {
    // Indices into the candidate list given to resolve, so identity holds for equal candidates.
    std::optional<std::size_t> main;
    std::vector<std::size_t> subs;
    std::string risk_level = "UNKNOWN";
    // In the order raised; the pipeline goes on appending.
    std::vector<std::string> trigger_keys;
};

Resolution resolve(const std::vector<ArticleCandidate>& candidates,
                   const std::optional<AmountCandidate>& primary_amount, const ResolveFlags& flags = {},
                   const ResolveAnalyses& analyses = {});

// Exposed for tests only.
namespace conflict_resolver_detail {
// The adjustment that ends every specific branch: flag keys, then the risk level.
void apply_cross_cutting_warnings(const ResolveFlags& flags, std::string& risk_level,
                                  std::vector<std::string>& trigger_keys);
}  // namespace conflict_resolver_detail

}  // namespace orvanta
