#pragma once

// The pipeline's tax estimate: the tax calculator when a real main article stands, otherwise a
// note saying why no figure is shown; then the reduced rate when it applies.

#include <optional>
#include <string>
#include <vector>

#include "app/analysis/document_flags.hpp"
#include "app/decision/tax_calculator.hpp"
#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// A main candidate this weak says only that nothing clearer was found.
bool is_placeholder_candidate(const ArticleCandidate* main_candidate);

// An article 1 or 2 document that states no amount at all and cites no other document for it (a
// quotation, an order, an attachment: the reference categories the reference rules name) owes the
// table's tax for a document without a stated amount.
bool owes_no_amount_tax(const ArticleCandidate* main_candidate, const std::optional<AmountCandidate>& primary_amount,
                        const DocumentFlags& flags, const RuleSet& rules);

TaxCalculation estimate_tax(const ArticleCandidate* main_candidate,
                            const std::optional<AmountCandidate>& primary_amount, const DocumentFlags& flags,
                            const RuleSet& rules);

// An applicable reduced rate replaces the estimate; a reduced rate awaiting the contract date
// lowers HIGH_RISK to CAUTION. An electronic-only document creates no taxable paper, so a
// reduced rate never turns its "no stamp" estimate into a tax.
void apply_reduced_tax(const std::optional<ReducedTaxAnalysis>& reduced, TaxCalculation& estimate,
                       RiskLevel& risk_level, std::vector<std::string>& trigger_keys, bool electronic_only = false);

}  // namespace orvanta
