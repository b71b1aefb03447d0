/*
 * Decides whether a reduced stamp-duty rate applies to the main article's known amount.
 * Real-estate transfers are checked first, then construction contracts. The rules come from the
 * RuleSet's reduced-tax section, and the normal tax comes from the ordinary tax tables. A contract
 * date inside the rule's period makes the reduction applicable. A document with no contract date
 * becomes only a candidate, and one with a date outside the period yields nothing. The reason,
 * warnings and review points are built as text for the result.
 */
#include "app/decision/reduced_tax_resolver.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "app/base/text_util.hpp"
#include "app/decision/tax_calculator.hpp"

namespace orvanta {

namespace {

constexpr std::string_view REAL_ESTATE_RULE = "real_estate_transfer";
constexpr std::string_view CONSTRUCTION_RULE = "construction_contract";
constexpr std::string_view REAL_ESTATE_TAG = "real_estate_transfer";
constexpr std::string_view CONSTRUCTION_TAG = "construction_work";
// Used when the tax table gives no non_taxable_below of its own.
constexpr std::int64_t DEFAULT_NON_TAXABLE_BELOW = 10000;

// Said in place of the normal tax when the tax tables cannot give it.
constexpr std::string_view NORMAL_TAX_UNKNOWN = "（通常税額は税額表から算定できません）";

// A tag counts only when its score is above zero.
bool tag_present(const std::vector<Tag>& tags, std::string_view name) {
    return std::any_of(tags.begin(), tags.end(), [&](const Tag& t) { return t.tag == name && t.score > 0.0; });
}

bool listed(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The normal tax from the ordinary table; no fallback tax, unlike the tax calculator.
std::optional<std::int64_t> normal_tax_of(const RuleSet& rules, std::string_view table_name, std::int64_t amount) {
    const RuleValue& table = section(rules.tax_tables(), table_name);
    // A missing table leaves the normal tax unknown rather than zero.
    if (table.empty()) return std::nullopt;
    // An amount below the threshold (10,000 by default) owes no tax.
    if (amount < int_or(table, "non_taxable_below", DEFAULT_NON_TAXABLE_BELOW)) return 0;
    return lookup_tier_tax(list_at(table, "tiers"), amount);
}

std::string yen(const std::optional<std::int64_t>& v) {
    return v ? format_yen(*v) : std::string();
}

}  // namespace

std::optional<ReducedTaxAnalysis> resolve_reduced_tax(
    const ArticleCandidate* main_candidate, const std::optional<AmountCandidate>& primary_amount,
    const std::vector<Tag>& tags, const std::optional<ContractDateAnalysisModel>& contract_date_analysis,
    const RuleSet& rules, bool article1_real_estate_transfer) {
    // Both a main candidate and a known amount are required.
    if (!main_candidate || !is_known_amount(primary_amount)) return std::nullopt;
    const RuleValue& reduced_rules = rules.reduced_tax_rules_v2();
    if (reduced_rules.empty()) return std::nullopt;

    const std::int64_t amount = *primary_amount->value;
    const std::string& article_id = main_candidate->article_id;
    const bool real_estate_flag = article1_real_estate_transfer;

    std::string_view rule_id;
    const RuleValue& real_estate = section(reduced_rules, REAL_ESTATE_RULE);
    // The article must be listed in applies_to. The real-estate tag or the article 1 classifier's
    // flag must also be present. Any scored excluded tag then vetoes the rule.
    if (listed(term_list(real_estate, "applies_to"), article_id) &&
        (tag_present(tags, REAL_ESTATE_TAG) || real_estate_flag)) {
        const auto excluded = term_list(real_estate, "excluded_tags");
        const bool excluded_hit =
            std::any_of(excluded.begin(), excluded.end(), [&](const std::string& t) { return tag_present(tags, t); });
        if (!excluded_hit) rule_id = REAL_ESTATE_RULE;
    }
    const RuleValue& construction = section(reduced_rules, CONSTRUCTION_RULE);
    // Construction is tried only when real estate did not match, so real estate wins when both
    // could apply.
    if (rule_id.empty() && listed(term_list(construction, "applies_to"), article_id) &&
        tag_present(tags, CONSTRUCTION_TAG)) {
        rule_id = CONSTRUCTION_RULE;
    }
    if (rule_id.empty()) return std::nullopt;

    const RuleValue& rule = rule_id == REAL_ESTATE_RULE ? real_estate : construction;
    // The amount must be strictly above the threshold, and a missing threshold means 0. With a
    // threshold of 10,000,000, an amount of exactly 10,000,000 returns nothing.
    if (amount <= int_or(rule, "amount_threshold_exclusive", 0)) return std::nullopt;
    const auto reduced = lookup_tier_tax(list_at(rule, "tiers"), amount);
    // An amount that no reduced tier covers gives no analysis.
    if (!reduced) return std::nullopt;
    // The normal tax may be absent; the warnings then say it cannot be computed.
    const auto normal = normal_tax_of(rules, rule_id == REAL_ESTATE_RULE ? "article_1_common" : "article_2", amount);

    ReducedTaxAnalysis a;
    a.rule_id = std::string(rule_id);
    a.rule_name = text_or(rule, "name", rule_id);
    a.normal_tax = normal;
    a.reduced_tax = reduced;
    a.amount = amount;
    a.valid_from = text_or(rule, "valid_from", "");
    a.valid_until = text_or(rule, "valid_until", "");
    a.contract_date_iso = contract_date_analysis ? contract_date_analysis->date_iso : std::string();
    // Both the analysis and its period flag are needed.
    const bool within = contract_date_analysis && contract_date_analysis->is_within_reduced_tax_period;
    const std::string period = a.valid_from + "〜" + a.valid_until;

    if (within) {
        a.is_applicable = true;
        a.applied_tax = reduced;
        a.reason =
            "契約日 " + a.contract_date_iso + " は軽減措置適用期間（" + period + "）内のため、軽減税率を適用します。";
        if (normal) {
            a.warnings.push_back(a.rule_name + "：通常税額 " + yen(normal) + " 円 → 軽減後税額 " + yen(reduced) +
                                 " 円");
        } else {
            a.warnings.push_back(a.rule_name + "：軽減後税額 " + yen(reduced) + " 円" +
                                 std::string(NORMAL_TAX_UNKNOWN));
        }
        a.evidence.push_back("[軽減確定] " + a.rule_name + "（適用期間 " + period + "）");
        return a;
    }
    // This also covers an analysis that is present but has an empty date; the normal tax, possibly
    // absent, stays the applied tax.
    if (a.contract_date_iso.empty()) {
        a.is_candidate = true;
        a.applied_tax = normal;
        a.reason = "記載金額・要件は" + a.rule_name +
                   "の軽減対象ですが、契約日が抽出できないため 軽減候補に留めます（適用期間 " + period + "）。";
        if (normal) {
            a.warnings.push_back(a.rule_name + "：軽減候補。確定すれば通常 " + yen(normal) + " 円 → 軽減後 " +
                                 yen(reduced) + " 円。");
        } else {
            a.warnings.push_back(a.rule_name + "：軽減候補。確定すれば軽減後 " + yen(reduced) + " 円" +
                                 std::string(NORMAL_TAX_UNKNOWN) + "。");
        }
        a.needs_review_points.push_back("契約日が軽減措置適用期間（" + period + "）内かをご確認ください。");
        return a;
    }
    return std::nullopt;  // a contract date outside the period
}

}  // namespace orvanta
