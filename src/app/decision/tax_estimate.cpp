/*
 * Builds the pipeline's tax estimate around the calculator. estimate_tax chooses a branch in a
 * fixed order: amendment, electronic-only, outside the schedule, no main candidate, placeholder,
 * and otherwise the calculator's figure, topped up by with_no_amount_tax. amendment_tax relies on
 * amendment_stated_amount to turn the change analysis into the amount taxed. outside_schedule_note
 * supplies the outside-schedule reason that estimate_tax reads from EstimateFacts, and
 * settle_without_taxable_type adjusts the resolution separately. apply_reduced_tax then works on
 * the returned estimate and leaves a withheld or zero tax as it is.
 */
#include "app/decision/tax_estimate.hpp"

#include <algorithm>
#include <utility>

#include "app/articles/receipt_classifier.hpp"
#include "app/base/text_util.hpp"
#include "app/model/article_ids.hpp"
#include "app/model/trigger_keys.hpp"

namespace orvanta {

namespace {

// A Low-level candidate scoring under this cut-off is a placeholder; a Low candidate at 0.3 or
// above still counts as a real article.
constexpr double PLACEHOLDER_SCORE_BELOW = 0.3;

constexpr std::string_view CHANGE_HELD_NOTE =
    "変更覚書のため、原契約の文書号数・記載金額が確定するまで税額計算は保留します。";
constexpr std::string_view NO_TAXABLE_TYPE_NOTE =
    "明確な課税文書類型を抽出できませんでした。推定税額は表示しません（要確認）。";
constexpr std::string_view NO_IMPORTANT_CHANGE_NOTE =
    "変更覚書ですが、印紙税法上の重要な事項の変更が見当たらないため、課税文書に当たらないと考えられます。"
    "推定税額は表示しません（要確認）。";

bool is_article1_or_2(std::string_view article_id) {
    return article_id == article_id::ARTICLE_2 || std::find(article_id::ARTICLE_1.begin(), article_id::ARTICLE_1.end(),
                                                            article_id) != article_id::ARTICLE_1.end();
}

// Articles 1 share one table; article 2 has its own.
std::string_view no_amount_table_of(std::string_view article) {
    // Any id other than article 2 maps to the article 1 table, so the result means something only
    // for ids that is_article1_or_2 accepts.
    return article == article_id::ARTICLE_2 ? "article_2" : "article_1_common";
}

std::string yen(std::int64_t v) {
    return format_yen(v) + " 円";
}

// An amendment that changes an important matter is a document of its contract's article: a fixed
// tax stays fixed; an article 1 or 2 contract is taxed on the increase, or as a document without a
// stated amount after a decrease or without a figure.
TaxCalculation amendment_tax(const ArticleCandidate* main_candidate, const std::optional<AmountCandidate>& amount,
                             const DocumentFlags& flags, const EstimateFacts& facts, const RuleSet& rules) {
    // Without a main candidate the original contract's article is unknown, so the tax is held. An
    // amendment without important changes is not taxable, and that is checked before the article
    // is.
    if (!main_candidate) return {std::nullopt, std::string(CHANGE_HELD_NOTE)};
    if (flags.important_changes.empty()) return {std::nullopt, std::string(NO_IMPORTANT_CHANGE_NOTE)};
    const std::string& article = main_candidate->article_id;
    if (is_fixed_tax_article(article)) {
        // Taxed as the original contract's fixed article. The amendment basis is stored in basis
        // and also prefixed to the note, so that apply_reduced_tax can rebuild the note from
        // basis.
        TaxCalculation fixed = calculate_tax(article, amount, rules);
        fixed.basis = "重要な事項を変更する変更覚書は原契約と同じ号の文書です。";
        fixed.note = fixed.basis + fixed.note;
        return fixed;
    }
    // Amendments of other amount-based articles, such as 15 and 17, are held.
    if (!is_article1_or_2(article)) return {std::nullopt, std::string(CHANGE_HELD_NOTE)};
    // The calculator taxes the stated amount, not primary_amount, and that amount's note becomes
    // the basis.
    if (auto stated = amendment_stated_amount(main_candidate, flags, facts.change_amount)) {
        std::string basis = stated->note;
        TaxCalculation t = calculate_tax(article, stated, rules);
        t.basis = std::move(basis);
        t.note = t.basis + t.note;
        return t;
    }
    // Reached when no stated amount exists, either after a decrease or when the change has no
    // usable figure. Both cases owe the no-amount tax from the article's table and differ only in
    // wording.
    const bool decrease = facts.change_amount && facts.change_amount->change_direction == "decrease";
    const std::int64_t tax = no_amount_tax(rules, no_amount_table_of(article));
    const std::string reason = decrease ? "契約金額を減額する変更覚書は" : "変更金額の記載がない変更覚書は";
    return {tax, reason + "記載金額のない文書として " + yen(tax) + "です（基本通達第30条）。"};
}

bool has_key(const std::vector<std::string>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool main_is(const ArticleCandidate* main_candidate, std::string_view article) {
    return main_candidate && main_candidate->article_id == article;
}

// The calculator's estimate, or the tax of a document without a stated amount where that is owed.
TaxCalculation with_no_amount_tax(TaxCalculation calculated, const ArticleCandidate* main_candidate,
                                  const std::optional<AmountCandidate>& primary_amount, const DocumentFlags& flags,
                                  const RuleSet& rules) {
    // A figure from the calculator always stands. main_candidate is non-null below because
    // owes_no_amount_tax returns false for a null candidate.
    if (calculated.tax || !owes_no_amount_tax(main_candidate, primary_amount, flags, rules)) return calculated;
    const std::int64_t tax = no_amount_tax(rules, no_amount_table_of(main_candidate->article_id));
    return {tax, "契約金額の記載がなく、金額を引用する文書もないため、記載金額のない契約書として " + format_yen(tax) +
                     " 円です（要確認）。"};
}

}  // namespace

// The first reason found is returned, in this order: employment guarantee, product warranty,
// installment savings, deposit of goods, and then the receipt classifier's result, present or
// absent.
std::optional<std::string> outside_schedule_note(const SpecificAnalyses& analyses,
                                                 const ArticleCandidate* main_candidate,
                                                 const std::vector<std::string>& trigger_keys,
                                                 const ResolveFlags& flags) {
    namespace key = trigger_key;
    // A guarantee set aside decides only when nothing taxable stands beside it.
    const bool nothing_else = !main_candidate || is_placeholder_candidate(main_candidate) ||
                              main_is(main_candidate, article_id::ARTICLE_13_GUARANTEE);
    if (nothing_else && has_key(trigger_keys, key::ARTICLE13_EMPLOYMENT_GUARANTEE)) {
        return "身元保証ニ関スル法律に定める身元保証に関する契約書は非課税です（第13号 非課税物件）。"
               "極度額は記載金額ではありません。";
    }
    if (nothing_else && has_key(trigger_keys, key::ARTICLE13_PRODUCT_WARRANTY)) {
        return "製品・成果物の品質や機能の保証は他人の債務の保証ではないため、第13号文書に当たらず、"
               "ほかに課税文書の要素もありません。";
    }
    // Unlike the guarantee reasons, installment savings applies only when the deposit certificate
    // is itself the main article.
    if (main_is(main_candidate, article_id::ARTICLE_8_DEPOSIT_CERTIFICATE) &&
        has_key(trigger_keys, key::ARTICLE8_INSTALLMENT_SAVINGS)) {
        return "定期積金の積金証書は預貯金証書（第8号文書）に当たらず、課税文書ではありません。";
    }
    // A deposit of goods decides in two cases: it is the main article together with its trigger,
    // or the specific analysis kept the deposit out and no real main article remains.
    if ((main_is(main_candidate, article_id::ARTICLE_14_DEPOSIT) &&
         has_key(trigger_keys, key::ARTICLE14_GOODS_OR_WAREHOUSE)) ||
        (analyses.goods_deposit_kept_out && (!main_candidate || is_placeholder_candidate(main_candidate)))) {
        return "物品・商品の寄託は金銭又は有価証券の寄託（第14号文書）に当たらず、課税文書ではありません。";
    }
    return receipt_non_taxable_note(analyses, main_candidate, flags);
}

bool owes_no_amount_tax(const ArticleCandidate* main_candidate, const std::optional<AmountCandidate>& primary_amount,
                        const DocumentFlags& flags, const RuleSet& rules) {
    if (!main_candidate) return false;
    const std::string_view id = main_candidate->article_id;
    if (!is_article1_or_2(id)) return false;
    // A figure under review may still be the stated amount (unit prices times quantities and the like).
    if (primary_amount && primary_amount->amount_status != AmountStatus::Unknown) return false;
    // Only a missing amount or one with Unknown status gets here. Any reference hit whose category
    // is one of the rules' amount sources means the amount may be stated elsewhere, so no
    // no-amount tax is owed.
    const std::vector<std::string> amount_sources = term_list(rules.reference_rules(), "amount_source_categories");
    return std::none_of(flags.reference_hits.begin(), flags.reference_hits.end(), [&](const ReferenceHit& hit) {
        return std::find(amount_sources.begin(), amount_sources.end(), hit.category) != amount_sources.end();
    });
}

// Needs both the Low level and a score under the cut-off; a null candidate is never a placeholder.
bool is_placeholder_candidate(const ArticleCandidate* main_candidate) {
    return main_candidate && main_candidate->level == ArticleLevel::Low &&
           main_candidate->score < PLACEHOLDER_SCORE_BELOW;
}

void settle_without_taxable_type(const std::vector<ArticleCandidate>& candidates, const DocumentFlags& flags,
                                 std::string_view not_taxable_kind, bool outside_schedule, Resolution& resolution) {
    // The main candidate is the strongest of those the resolver kept (a guarantee it set aside is
    // not among them): a placeholder there means every candidate in play is one.
    if (resolution.main) {
        // A real main candidate leaves the whole resolution untouched, risk level included.
        if (!is_placeholder_candidate(&candidates[*resolution.main])) return;
        // The demoted candidate goes in front of the existing subs, so it keeps its place as the
        // strongest.
        resolution.subs.insert(resolution.subs.begin(), *resolution.main);
        resolution.main.reset();
    }
    // Amendments and electronic-only documents keep whatever risk level was set before, even after
    // the main candidate is demoted.
    if (flags.is_change_agreement || flags.has_electronic_only) return;
    if (outside_schedule) {
        // A conclusion with its reason is an answer to check, not an unknown.
        if (resolution.risk_level == RiskLevel::Unknown) resolution.risk_level = RiskLevel::Caution;
        return;
    }
    // This overrides any earlier level: an empty kind gives Unknown and a named non-taxable kind
    // gives Safe.
    resolution.risk_level = not_taxable_kind.empty() ? RiskLevel::Unknown : RiskLevel::Safe;
}

std::optional<AmountCandidate> amendment_stated_amount(const ArticleCandidate* main_candidate,
                                                       const DocumentFlags& flags,
                                                       const std::optional<ChangeAmountAnalysis>& change_amount) {
    // Only an amendment of an article 1 or 2 main candidate that has a change analysis can state
    // an amount.
    if (!flags.is_change_agreement || !main_candidate || !is_article1_or_2(main_candidate->article_id) ||
        !change_amount) {
        return std::nullopt;
    }
    const ChangeAmountAnalysis& c = *change_amount;
    AmountCandidate a;
    a.label = "amendment_amount";
    a.amount_status = AmountStatus::Known;
    // The status is Known either way; confidence is 0.6 when the change analysis asks for review
    // and 0.8 otherwise.
    a.confidence = c.needs_review ? 0.6 : 0.8;
    a.raw_text = join(c.evidence, ", ");
    // An increase is taxed on its delta: before 1,000,000 and after 1,500,000 with a delta of
    // 500,000 give a value of 500,000. An increase without a delta falls through to the next
    // check.
    if (c.change_direction == "increase" && c.delta_amount) {
        a.display = "記載金額（変更による増加額）";
        a.value = c.delta_amount;
        a.note = c.before_amount && c.after_amount
                     ? "変更前 " + yen(*c.before_amount) + " → 変更後 " + yen(*c.after_amount) + " の増加額 " +
                           yen(*c.delta_amount) + "を記載金額とします（基本通達第30条）。"
                     : "増加額 " + yen(*c.delta_amount) + "を記載金額とします（基本通達第30条）。";
        return a;
    }
    // The after amount is taxed in full only when neither a before amount nor a delta is given;
    // every other shape, a decrease included, gives nothing.
    if (!c.before_amount && !c.delta_amount && c.after_amount) {
        a.display = "記載金額（変更後の金額）";
        a.value = c.after_amount;
        a.note = "変更前の金額の記載がないため、変更後の金額 " + yen(*c.after_amount) +
                 "を記載金額とします（基本通達第30条）。";
        return a;
    }
    return std::nullopt;
}

TaxCalculation estimate_tax(const ArticleCandidate* main_candidate,
                            const std::optional<AmountCandidate>& primary_amount, const DocumentFlags& flags,
                            const RuleSet& rules, const EstimateFacts& facts) {
    const bool placeholder = is_placeholder_candidate(main_candidate);
    // The amendment check comes before the electronic-only one, so an electronic-only amendment
    // gets the hold note rather than the electronic note.
    if (flags.is_change_agreement) {
        // An electronic-only amendment creates no paper either: its tax stays withheld.
        if (placeholder || flags.has_electronic_only) return {std::nullopt, std::string(CHANGE_HELD_NOTE)};
        return amendment_tax(main_candidate, primary_amount, flags, facts, rules);
    }
    if (flags.has_electronic_only) {
        return {std::nullopt, "電子契約のみで紙交付なしの想定のため、印紙税の課税対象外と考えられます（要確認）。"};
    }
    if (facts.outside_schedule) {
        // An amount that is itself below the threshold says so in its own words.
        if (main_candidate && !placeholder) {
            TaxCalculation by_amount = calculate_tax(main_candidate->article_id, primary_amount, rules);
            // Only a calculated 0 replaces the outside-schedule reason; a positive or withheld
            // figure still ends as 0 with that reason.
            if (by_amount.tax == 0) return by_amount;
        }
        return {0, *facts.outside_schedule};
    }
    // Without a main candidate, only a named non-taxable kind gives a figure, which is 0.
    if (!main_candidate) {
        if (facts.not_taxable_kind.empty()) return {std::nullopt, std::string(NO_TAXABLE_TYPE_NOTE)};
        return {0, "「" + facts.not_taxable_kind +
                       "」はそれ自体では課税文書に当たらない種類の文書で、課税文書の類型も見つからないため、"
                       "推定税額は 0 円です（要確認）。"};
    }
    if (placeholder) return {std::nullopt, std::string(NO_TAXABLE_TYPE_NOTE)};
    // A real main candidate gets the calculator's figure, or the no-amount tax when the calculator
    // withheld one and owes_no_amount_tax holds.
    return with_no_amount_tax(calculate_tax(main_candidate->article_id, primary_amount, rules), main_candidate,
                              primary_amount, flags, rules);
}

void apply_reduced_tax(const std::optional<ReducedTaxAnalysis>& reduced, TaxCalculation& estimate,
                       RiskLevel& risk_level, std::vector<std::string>& trigger_keys, bool electronic_only) {
    if (!reduced) return;
    // A tax the estimate withheld or zeroed stays so.
    const bool estimated = estimate.tax && *estimate.tax > 0;
    // Replacement needs an applicable rule, paper execution and a positive estimate.
    if (reduced->is_applicable && !electronic_only && estimated) {
        estimate.tax = reduced->reduced_tax;
        const std::string reduced_yen = reduced->reduced_tax ? format_yen(*reduced->reduced_tax) : std::string();
        if (reduced->normal_tax) {
            // The note is rebuilt from basis and the rule name, which drops the calculator's own
            // explanation.
            estimate.note = estimate.basis + reduced->rule_name + "を適用。通常税額 " +
                            format_yen(*reduced->normal_tax) + " 円 → 軽減後税額 " + reduced_yen + " 円。";
        } else {
            // The ordinary table has no figure for this amount: name only what is known.
            estimate.note = estimate.basis + reduced->rule_name + "を適用。軽減後税額 " + reduced_yen +
                            " 円（通常税額は税額表から算定できません）。";
        }
    } else if (!reduced->is_applicable && reduced->is_candidate && risk_level == RiskLevel::HighRisk) {
        risk_level = RiskLevel::Caution;
        trigger_keys.emplace_back(trigger_key::REDUCED_TAX_CANDIDATE_UNKNOWN_DATE);
    }
}

}  // namespace orvanta
