#pragma once

// The pipeline's tax estimate: the tax calculator when a real main article stands; an amendment's
// tax from the change it states; 0 yen for a document found outside the schedule or of a kind not
// taxable as such; otherwise a note saying why no figure is shown. Then the reduced rate, which
// never brings back a tax the estimate withheld or zeroed.

#include <optional>
#include <string>
#include <vector>

#include "app/analysis/document_flags.hpp"
#include "app/articles/article_hooks.hpp"
#include "app/articles/specific_articles.hpp"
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

// What the estimate reads besides the main article, the amount and the flags.
struct EstimateFacts {
    // The change an amendment states.
    std::optional<ChangeAmountAnalysis> change_amount;
    // Why a branch found the document outside the schedule: the tax is then 0.
    std::optional<std::string> outside_schedule = {};
    // The name of a kind not taxable as such, when no main article stands (see settle_without_taxable_type).
    std::string not_taxable_kind = {};
};

// When every candidate in play is a placeholder (the main candidate is one), no article is named:
// the main candidate goes to the head of the sub candidates. Without another reason for the level (an amendment,
// electronic-only execution, a conclusion outside the schedule), a kind not taxable as such (`not_taxable_kind` not
// empty) is SAFE and any other document UNKNOWN.
void settle_without_taxable_type(const std::vector<ArticleCandidate>& candidates, const DocumentFlags& flags,
                                 std::string_view not_taxable_kind, bool outside_schedule, Resolution& resolution);

// The reason when a branch of the resolution concluded that the document is outside the schedule:
// an employment guarantee or a product warranty with nothing else taxable, an installment-savings
// certificate, a deposit of goods, a receipt not made in business or for a card payment.
std::optional<std::string> outside_schedule_note(const SpecificAnalyses& analyses,
                                                 const ArticleCandidate* main_candidate,
                                                 const std::vector<std::string>& trigger_keys,
                                                 const ResolveFlags& flags);

// The amount an amendment of an article 1 or 2 contract states: the increase (stated, or the
// difference of the amounts before and after), or the amount after the change when only that is
// given. Absent for other documents, and for a decrease or no figure.
std::optional<AmountCandidate> amendment_stated_amount(const ArticleCandidate* main_candidate,
                                                       const DocumentFlags& flags,
                                                       const std::optional<ChangeAmountAnalysis>& change_amount);

// `primary_amount` is the amount taxed: for an amendment, its stated amount where there is one.
TaxCalculation estimate_tax(const ArticleCandidate* main_candidate,
                            const std::optional<AmountCandidate>& primary_amount, const DocumentFlags& flags,
                            const RuleSet& rules, const EstimateFacts& facts = {});

// An applicable reduced rate replaces the estimate; a reduced rate awaiting the contract date
// lowers HIGH_RISK to CAUTION. An estimate that withheld or zeroed the tax stays so: the reduced
// rate never brings a tax back (an amendment held for review, a placeholder, a document outside
// the schedule; an electronic-only document creates no taxable paper either).
void apply_reduced_tax(const std::optional<ReducedTaxAnalysis>& reduced, TaxCalculation& estimate,
                       RiskLevel& risk_level, std::vector<std::string>& trigger_keys, bool electronic_only = false);

}  // namespace orvanta
