#pragma once

// What an article module plugs into besides the classifier list: the resolver calls its branch
// body with a ResolveContext, and the result assembly calls its review-point block with a
// ReviewContext. The resolver's frame and chain are in decision/conflict_resolver.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/analysis/receipt_amount_extractor.hpp"
#include "app/articles/specific_articles.hpp"
#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// Document-level flags of the pipeline that take part in the decision.
struct ResolveFlags {
    bool change_agreement_detected = false;
    bool has_reference = false;
    bool has_electronic_only = false;
    bool order_doc_low_formation = false;
    // The order forms a contract without the other side's acceptance (see DocumentFlags).
    bool order_doc_exception = false;
    bool is_quotation = false;
    bool has_contract_for_work_title = false;
    bool has_receipt_title = false;
    bool has_loan_title = false;
};

// What the resolver decided; the later risk adjustments go on changing the level and the keys.
struct Resolution {
    // Indices into the candidate list given to resolve, so identity holds for equal candidates.
    std::optional<std::size_t> main;
    std::vector<std::size_t> subs;
    RiskLevel risk_level = RiskLevel::Unknown;
    // In the order raised.
    std::vector<std::string> trigger_keys;
    // Set when the document is an offer or a quotation, not a contract: no tax is shown, for this reason.
    std::optional<std::string> withheld_tax_note;
};

// The resolver's inputs, with the lookups the branch bodies share.
class ResolveContext {
public:
    // `known_amount`: the value of the primary amount when it is present, known and has a value.
    ResolveContext(const std::vector<ArticleCandidate>& candidates, std::optional<std::int64_t> known_amount,
                   const ResolveFlags& flags, const SpecificAnalyses& analyses)
        : candidates_(candidates), known_amount_(known_amount), flags_(flags), analyses_(analyses) {}

    const std::vector<ArticleCandidate>& candidates() const { return candidates_; }
    // The primary amount is present, known and has a value.
    bool known_amount() const { return known_amount_.has_value(); }
    // That value, when the amount is known.
    std::optional<std::int64_t> known_amount_value() const { return known_amount_; }
    // The amount is known and less than `limit`: the non-taxable threshold tests of the branches.
    bool known_amount_below(std::int64_t limit) const { return known_amount_ && *known_amount_ < limit; }
    const ResolveFlags& flags() const { return flags_; }
    const SpecificAnalyses& analyses() const { return analyses_; }

    // The first candidate, in list order, whose id is one of `ids`.
    std::optional<std::size_t> find_first(std::span<const std::string_view> ids) const;
    std::optional<std::size_t> find_first(std::string_view id) const { return find_first({&id, 1}); }
    // The candidate is present and HIGH.
    bool is_high(std::optional<std::size_t> index) const;
    // The candidate is present and HIGH or MEDIUM.
    bool is_medium_or_high(std::optional<std::size_t> index) const;

private:
    const std::vector<ArticleCandidate>& candidates_;
    std::optional<std::int64_t> known_amount_;
    const ResolveFlags& flags_;
    const SpecificAnalyses& analyses_;
};

// One row of a branch body's table: when `holds`, the level and the trigger key it gives.
struct FlagRow {
    bool holds;
    std::string_view trigger_key;
    RiskLevel level = RiskLevel::Caution;
};

// The first row that holds sets the level and appends its key; false when none holds.
bool decide_by_first_row(std::initializer_list<FlagRow> rows, Resolution& resolution);

// An article's branch body: with the main candidate chosen, it sets the risk level and appends its
// trigger keys; the resolver's frame then applies the cross-cutting adjustment.
using BranchBody = void (*)(const ResolveContext& context, Resolution& resolution);

// What an article's review points may read: the analyses, the rules and the resolver's outcome.
struct ReviewContext {
    const SpecificAnalyses& analyses;
    const RuleSet& rules;
    const ArticleCandidate* main_candidate;
    const std::vector<std::string>& trigger_keys;
    const ResolveFlags& flags;
    // The receipt amount, when it was looked for.
    const ReceiptAmount* receipt_amount = nullptr;
};

// An article's block of review points, appended in the assembly's block order.
using ReviewBlock = void (*)(const ReviewContext& context, std::vector<std::string>& review_points);

}  // namespace orvanta
