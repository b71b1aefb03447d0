#include "app/decision/tax_estimate.hpp"

#include <algorithm>

#include "app/base/text_util.hpp"
#include "app/model/article_ids.hpp"
#include "app/model/trigger_keys.hpp"

namespace orvanta {

namespace {

constexpr double PLACEHOLDER_SCORE_BELOW = 0.3;

constexpr std::int64_t DEFAULT_NO_AMOUNT_TAX = 200;

bool is_article1(std::string_view id) {
    return std::find(article_id::ARTICLE_1.begin(), article_id::ARTICLE_1.end(), id) != article_id::ARTICLE_1.end();
}

// The tax table of a document without a stated amount for the main article.
const RuleValue& no_amount_table(std::string_view main_id, const RuleSet& rules) {
    return section(rules.tax_tables(), is_article1(main_id) ? "article_1_common" : main_id);
}

// The calculator's estimate, or the tax of a document without a stated amount where that is owed.
TaxCalculation with_no_amount_tax(TaxCalculation calculated, const ArticleCandidate* main_candidate,
                                  const std::optional<AmountCandidate>& primary_amount, const DocumentFlags& flags,
                                  const RuleSet& rules) {
    if (calculated.tax || !owes_no_amount_tax(main_candidate, primary_amount, flags, rules)) return calculated;
    const std::int64_t tax =
        int_or(no_amount_table(main_candidate->article_id, rules), "no_amount_tax", DEFAULT_NO_AMOUNT_TAX);
    return {tax, "契約金額の記載がなく、金額を引用する文書もないため、記載金額のない契約書として " + format_yen(tax) +
                     " 円です（要確認）。"};
}

}  // namespace

bool owes_no_amount_tax(const ArticleCandidate* main_candidate, const std::optional<AmountCandidate>& primary_amount,
                        const DocumentFlags& flags, const RuleSet& rules) {
    if (!main_candidate) return false;
    const std::string_view id = main_candidate->article_id;
    if (id != article_id::ARTICLE_2 && !is_article1(id)) return false;
    // A figure under review may still be the stated amount (unit prices times quantities and the like).
    if (primary_amount && primary_amount->amount_status != AmountStatus::Unknown) return false;
    const std::vector<std::string> amount_sources = term_list(rules.reference_rules(), "amount_source_categories");
    return std::none_of(flags.reference_hits.begin(), flags.reference_hits.end(), [&](const ReferenceHit& hit) {
        return std::find(amount_sources.begin(), amount_sources.end(), hit.category) != amount_sources.end();
    });
}

bool is_placeholder_candidate(const ArticleCandidate* main_candidate) {
    return main_candidate && main_candidate->level == ArticleLevel::Low &&
           main_candidate->score < PLACEHOLDER_SCORE_BELOW;
}

TaxCalculation estimate_tax(const ArticleCandidate* main_candidate,
                            const std::optional<AmountCandidate>& primary_amount, const DocumentFlags& flags,
                            const RuleSet& rules) {
    const bool placeholder = is_placeholder_candidate(main_candidate);
    if (main_candidate && !flags.is_change_agreement && !flags.has_electronic_only && !placeholder) {
        return with_no_amount_tax(calculate_tax(main_candidate->article_id, primary_amount, rules), main_candidate,
                                  primary_amount, flags, rules);
    }
    if (flags.is_change_agreement) {
        return {std::nullopt, "変更覚書のため、原契約の文書号数・記載金額が確定するまで税額計算は保留します。"};
    }
    if (flags.has_electronic_only) {
        return {std::nullopt, "電子契約のみで紙交付なしの想定のため、印紙税の課税対象外と考えられます（要確認）。"};
    }
    if (placeholder) {
        return {std::nullopt, "明確な課税文書類型を抽出できませんでした。推定税額は表示しません（要確認）。"};
    }
    return {};
}

void apply_reduced_tax(const std::optional<ReducedTaxAnalysis>& reduced, TaxCalculation& estimate,
                       RiskLevel& risk_level, std::vector<std::string>& trigger_keys, bool electronic_only) {
    if (!reduced) return;
    if (reduced->is_applicable && !electronic_only) {
        estimate.tax = reduced->reduced_tax;
        const std::string reduced_yen = reduced->reduced_tax ? format_yen(*reduced->reduced_tax) : std::string();
        if (reduced->normal_tax) {
            estimate.note = reduced->rule_name + "を適用。通常税額 " + format_yen(*reduced->normal_tax) +
                            " 円 → 軽減後税額 " + reduced_yen + " 円。";
        } else {
            // The ordinary table has no figure for this amount: name only what is known.
            estimate.note = reduced->rule_name + "を適用。軽減後税額 " + reduced_yen +
                            " 円（通常税額は税額表から算定できません）。";
        }
    } else if (!reduced->is_applicable && reduced->is_candidate && risk_level == RiskLevel::HighRisk) {
        risk_level = RiskLevel::Caution;
        trigger_keys.emplace_back(trigger_key::REDUCED_TAX_CANDIDATE_UNKNOWN_DATE);
    }
}

}  // namespace orvanta
