#include "app/decision/conflict_resolver.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <span>
#include <string_view>

#include "app/articles/article13_classifier.hpp"
#include "app/articles/article14_classifier.hpp"
#include "app/articles/article15_classifier.hpp"
#include "app/articles/article18_classifier.hpp"
#include "app/articles/article1_classifier.hpp"
#include "app/articles/article5_classifier.hpp"
#include "app/articles/article8_classifier.hpp"
#include "app/articles/receipt_classifier.hpp"
#include "app/decision/tax_estimate.hpp"
#include "app/model/article_ids.hpp"
#include "app/model/trigger_keys.hpp"

namespace orvanta {

namespace {

namespace id = article_id;
namespace key = trigger_key;

using Index = std::optional<std::size_t>;

bool has_key(const std::vector<std::string>& keys, std::string_view k) {
    return std::find(keys.begin(), keys.end(), k) != keys.end();
}

// Every candidate but `main`, in input order.
std::vector<std::size_t> others(const ResolveContext& ctx, std::size_t main) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < ctx.candidates().size(); ++i) {
        if (i != main) out.push_back(i);
    }
    return out;
}

// Indices sorted by score, highest first; equal scores keep input order.
std::vector<std::size_t> by_score(const ResolveContext& ctx, std::vector<std::size_t> indices) {
    const auto& cs = ctx.candidates();
    std::stable_sort(indices.begin(), indices.end(),
                     [&](std::size_t a, std::size_t b) { return cs[a].score > cs[b].score; });
    return indices;
}

Resolution with_main(const ResolveContext& ctx, std::size_t main) {
    Resolution r;
    r.main = main;
    r.subs = others(ctx, main);
    return r;
}

Resolution ended(const ResolveContext& ctx, Resolution r) {
    conflict_resolver_detail::apply_cross_cutting_warnings(ctx.flags(), r.risk_level, r.trigger_keys);
    return r;
}

// Before the article 13 body: a guarantee clause inside a contract for work or a loan contract
// leaves that contract as the main article.
std::optional<Resolution> article13_title_pre_branches(const ResolveContext& ctx) {
    const Index art2 = ctx.find_first(id::ARTICLE_2);
    if (ctx.flags().has_contract_for_work_title && ctx.is_medium_or_high(art2)) {
        Resolution r = with_main(ctx, *art2);
        r.trigger_keys.emplace_back(key::ARTICLE13_VS_ARTICLE2_UKEOI_TITLE);
        r.risk_level = RiskLevel::Caution;
        return ended(ctx, std::move(r));
    }
    const Index loan = ctx.find_first(id::ARTICLE_1_3_LOAN);
    if (ctx.flags().has_loan_title && ctx.is_medium_or_high(loan)) {
        Resolution r = with_main(ctx, *loan);
        r.trigger_keys.emplace_back(key::ARTICLE13_VS_ARTICLE1_LOAN_TITLE);
        r.risk_level = RiskLevel::Caution;
        return ended(ctx, std::move(r));
    }
    return std::nullopt;
}

Resolution resolve_chain(const ResolveContext& ctx);

// The chain and the fallback over the candidates other than those with `left_out`, as if those were
// not there; the left-out candidates follow the other sub candidates.
Resolution resolve_without(const ResolveContext& ctx, std::string_view left_out) {
    std::vector<ArticleCandidate> kept;
    std::vector<std::size_t> origin;
    std::vector<std::size_t> left;
    for (std::size_t i = 0; i < ctx.candidates().size(); ++i) {
        if (ctx.candidates()[i].article_id == left_out) {
            left.push_back(i);
        } else {
            kept.push_back(ctx.candidates()[i]);
            origin.push_back(i);
        }
    }
    Resolution r = resolve_chain(ResolveContext(kept, ctx.known_amount_value(), ctx.flags(), ctx.analyses()));
    if (r.main) r.main = origin[*r.main];
    for (std::size_t& sub : r.subs) sub = origin[sub];
    r.subs.insert(r.subs.end(), left.begin(), left.end());
    return r;
}

// A guarantee that makes no article 13 document of its own (a clause of the main contract, an
// employment guarantee, a product warranty) leaves the document to the rest of the chain: the main
// contract's article decides.
std::optional<Resolution> article13_set_aside(const ResolveContext& ctx) {
    const auto& analysis = ctx.analyses().article13;
    const std::optional<GuaranteeSetAside> set_aside = analysis ? guarantee_set_aside(*analysis) : std::nullopt;
    if (!set_aside) return std::nullopt;
    Resolution r = resolve_without(ctx, id::ARTICLE_13_GUARANTEE);
    r.trigger_keys.emplace_back(set_aside->trigger_key);
    if (r.risk_level == RiskLevel::Unknown) r.risk_level = set_aside->level_when_nothing_else;
    return r;
}

// The title pre-branches, unless the document is titled as a guarantee contract and only names the
// contract of its debt early on; then the guarantees that are no article 13 document of their own.
std::optional<Resolution> article13_pre_branches(const ResolveContext& ctx) {
    const auto& analysis = ctx.analyses().article13;
    if (!analysis || !analysis->is_titled_guarantee_contract) {
        if (auto decided = article13_title_pre_branches(ctx)) return decided;
    }
    return article13_set_aside(ctx);
}

using PreBranch = std::optional<Resolution> (*)(const ResolveContext&);

// One step of the precedence chain. Its gate holds when the first candidate with one of `ids` is
// MEDIUM or HIGH (and, for some steps, no receipt title takes priority); then the pre-branch may
// decide, else the step's candidate is the main one and the article's body sets the level and keys.
struct ChainStep {
    std::span<const std::string_view> ids;
    bool yields_to_receipt_title;
    PreBranch pre_branch;
    BranchBody body;
};

constexpr std::array<std::string_view, 1> ARTICLE_5{id::ARTICLE_5_MERGER};
constexpr std::array<std::string_view, 1> ARTICLE_18{id::ARTICLE_18_PASSBOOK};
constexpr std::array<std::string_view, 1> ARTICLE_8{id::ARTICLE_8_DEPOSIT_CERTIFICATE};
constexpr std::array<std::string_view, 1> ARTICLE_14{id::ARTICLE_14_DEPOSIT};
constexpr std::array<std::string_view, 1> ARTICLE_13{id::ARTICLE_13_GUARANTEE};

// The first step whose gate holds decides the document.
constexpr std::array<ChainStep, 8> CHAIN{{
    {ARTICLE_5, false, nullptr, article5_branch},
    {ARTICLE_18, false, nullptr, article18_branch},
    {id::ARTICLE_15, true, nullptr, article15_branch},
    {ARTICLE_8, true, nullptr, article8_branch},
    {ARTICLE_14, true, nullptr, article14_branch},
    {ARTICLE_13, false, article13_pre_branches, article13_branch},
    {id::ARTICLE_1, true, nullptr, article1_branch},
    {id::ARTICLE_17, false, nullptr, receipt_branch},
}};

// A receipt title with a MEDIUM or HIGH receipt candidate skips the steps that yield to it.
bool receipt_title_priority(const ResolveContext& ctx) {
    return ctx.flags().has_receipt_title && ctx.is_medium_or_high(ctx.find_first(id::ARTICLE_17));
}

std::optional<Resolution> try_step(const ResolveContext& ctx, const ChainStep& step, bool receipt_priority) {
    if (step.yields_to_receipt_title && receipt_priority) return std::nullopt;
    const Index found = ctx.find_first(step.ids);
    if (!ctx.is_medium_or_high(found)) return std::nullopt;
    if (step.pre_branch) {
        if (auto decided = step.pre_branch(ctx)) return decided;
    }
    Resolution r = with_main(ctx, *found);
    if (step.body) step.body(ctx, r);
    return ended(ctx, std::move(r));
}

// The flag keys of the generic fallback (in an order of their own) and its two pair keys.
std::vector<std::string> generic_keys(const ResolveContext& ctx, Index art2, Index art7, Index mandate) {
    const ResolveFlags& f = ctx.flags();
    std::vector<std::string> keys;
    if (f.has_electronic_only) keys.emplace_back(key::ELECTRONIC_CONTRACT_ONLY);
    if (f.change_agreement_detected) keys.emplace_back(key::CHANGE_AGREEMENT_DETECTED);
    if (f.has_reference) keys.emplace_back(key::REFERENCE_TERM_DETECTED);
    if (f.order_doc_low_formation) keys.emplace_back(key::ORDER_DOC_LOW_FORMATION);
    if (ctx.is_high(art2) && ctx.is_high(art7)) keys.emplace_back(key::ARTICLE2_HIGH_AND_ARTICLE7_HIGH);
    if (ctx.is_high(mandate) && ctx.is_high(art2)) keys.emplace_back(key::MANDATE_HIGH_AND_ARTICLE2_HIGH);
    return keys;
}

// The highest score first of `pool` is the main candidate, the rest in that order the subs.
void choose_by_score(const ResolveContext& ctx, std::vector<std::size_t> pool, Resolution& r) {
    const std::vector<std::size_t> sorted = by_score(ctx, std::move(pool));
    if (sorted.empty()) return;
    r.main = sorted.front();
    r.subs.assign(sorted.begin() + 1, sorted.end());
}

// The main candidate and its level, the first case that holds winning.
void choose_generic_main(const ResolveContext& ctx, Index art2, Index art7, Index mandate, Resolution& r) {
    const auto& cs = ctx.candidates();
    const auto choose = [&](std::size_t main, RiskLevel level) {
        r.main = main;
        r.subs = others(ctx, main);
        r.risk_level = level;
    };
    if (ctx.flags().change_agreement_detected) {
        r.risk_level = RiskLevel::Caution;
        std::vector<std::size_t> pool;
        for (std::size_t i = 0; i < cs.size(); ++i) {
            if (cs[i].article_id != id::NON_TAXABLE_MANDATE) pool.push_back(i);
        }
        choose_by_score(ctx, std::move(pool), r);
    } else if (ctx.is_high(art2) && ctx.known_amount()) {
        choose(*art2, RiskLevel::HighRisk);
    } else if (ctx.is_high(art7) && !ctx.known_amount()) {
        choose(*art7, RiskLevel::HighRisk);
    } else if (ctx.is_high(art2)) {
        choose(*art2, RiskLevel::Caution);
    } else if (ctx.is_high(art7)) {
        choose(*art7, RiskLevel::HighRisk);
    } else if (ctx.is_high(mandate)) {
        choose(*mandate, RiskLevel::Safe);
    } else {
        std::vector<std::size_t> all(cs.size());
        std::iota(all.begin(), all.end(), std::size_t{0});
        choose_by_score(ctx, std::move(all), r);
        if (r.main) r.risk_level = cs[*r.main].level == ArticleLevel::Medium ? RiskLevel::Caution : RiskLevel::Unknown;
    }
}

// The level after the main choice: the caution triggers, electronic-only, low formation, all low.
void adjust_generic_level(const ResolveContext& ctx, Resolution& r) {
    const ResolveFlags& f = ctx.flags();
    RiskLevel& level = r.risk_level;
    std::vector<std::string>& keys = r.trigger_keys;
    const bool caution_trigger =
        has_key(keys, key::REFERENCE_TERM_DETECTED) || has_key(keys, key::CHANGE_AGREEMENT_DETECTED) ||
        has_key(keys, key::MANDATE_HIGH_AND_ARTICLE2_HIGH) || has_key(keys, key::ARTICLE2_HIGH_AND_ARTICLE7_HIGH);
    if (caution_trigger && level != RiskLevel::Unknown) level = RiskLevel::Caution;
    if (f.has_electronic_only && !f.change_agreement_detected) level = RiskLevel::Safe;
    if (f.order_doc_low_formation && level != RiskLevel::HighRisk && level != RiskLevel::Caution) {
        level = RiskLevel::Safe;
    }
    const auto& cs = ctx.candidates();
    const bool all_low =
        std::all_of(cs.begin(), cs.end(), [](const ArticleCandidate& c) { return c.level == ArticleLevel::Low; });
    if (all_low && keys.empty()) {
        level = RiskLevel::Unknown;
        keys.emplace_back(key::ALL_CANDIDATES_LOW);
    }
}

// The order-document branch: an order of low formation is an offer, so a MEDIUM contract for work on
// it is no contract document; unless the order forms the contract on its own, it is downgraded and
// its tax withheld.
void downgrade_offer(const ResolveContext& ctx, Resolution& r) {
    const ResolveFlags& f = ctx.flags();
    if (!f.order_doc_low_formation || f.order_doc_exception || f.change_agreement_detected || !r.main) return;
    if (f.is_quotation) return;  // a quotation has a rule of its own
    const ArticleCandidate& main = ctx.candidates()[*r.main];
    if (main.article_id != id::ARTICLE_2 || main.level != ArticleLevel::Medium) return;
    r.risk_level = RiskLevel::Safe;
    r.trigger_keys.emplace_back(key::ORDER_DOC_OFFER_TAX_WITHHELD);
    r.withheld_tax_note = "注文書・申込書は申込みの文書で相手方の承諾の記載がないため、税額は表示しません（要確認）。";
}

// A quotation evidences no contract, whatever the work it prices: no tax, construction work included.
void withhold_quotation_tax(const ResolveContext& ctx, Resolution& r) {
    const ResolveFlags& f = ctx.flags();
    if (!f.is_quotation || f.change_agreement_detected || !r.main) return;
    if (is_placeholder_candidate(&ctx.candidates()[*r.main])) return;  // no tax to withhold
    r.risk_level = RiskLevel::Safe;
    r.trigger_keys.emplace_back(key::QUOTATION_NO_CONTRACT_TAX);
    r.withheld_tax_note = "見積書は契約の成立を証する文書ではないため、税額は表示しません（要確認）。";
}

// Articles 2 and 7 and the mandate, when no specific article took the document.
Resolution generic_fallback(const ResolveContext& ctx) {
    const Index art2 = ctx.find_first(id::ARTICLE_2);
    const Index art7 = ctx.find_first(id::ARTICLE_7);
    const Index mandate = ctx.find_first(id::NON_TAXABLE_MANDATE);
    Resolution r;
    r.trigger_keys = generic_keys(ctx, art2, art7, mandate);
    choose_generic_main(ctx, art2, art7, mandate, r);
    adjust_generic_level(ctx, r);
    downgrade_offer(ctx, r);
    return r;
}

Resolution resolve_chain(const ResolveContext& ctx) {
    const bool receipt_priority = receipt_title_priority(ctx);
    for (const ChainStep& step : CHAIN) {
        if (auto decided = try_step(ctx, step, receipt_priority)) return std::move(*decided);
    }
    return generic_fallback(ctx);
}

// The primary amount's value when it is present, known and has a value.
std::optional<std::int64_t> known_value(const std::optional<AmountCandidate>& primary_amount) {
    if (!is_known_amount(primary_amount)) return std::nullopt;
    return primary_amount->value;
}

}  // namespace

namespace conflict_resolver_detail {

void apply_cross_cutting_warnings(const ResolveFlags& f, RiskLevel& level, std::vector<std::string>& keys) {
    const auto add = [&](bool flag, std::string_view k) {
        if (flag && !has_key(keys, k)) keys.emplace_back(k);
    };
    add(f.change_agreement_detected, key::CHANGE_AGREEMENT_DETECTED);
    add(f.has_reference, key::REFERENCE_TERM_DETECTED);
    add(f.has_electronic_only, key::ELECTRONIC_CONTRACT_ONLY);
    add(f.order_doc_low_formation, key::ORDER_DOC_LOW_FORMATION);

    if (f.change_agreement_detected && level != RiskLevel::Caution) level = RiskLevel::Caution;
    if (f.has_reference && level != RiskLevel::Unknown && level != RiskLevel::Caution) level = RiskLevel::Caution;
    if (f.has_electronic_only && !f.change_agreement_detected) level = RiskLevel::Safe;
    if (f.order_doc_low_formation && level != RiskLevel::HighRisk && level != RiskLevel::Caution) {
        level = RiskLevel::Safe;
    }
}

}  // namespace conflict_resolver_detail

Resolution resolve(const std::vector<ArticleCandidate>& candidates,
                   const std::optional<AmountCandidate>& primary_amount, const ResolveFlags& flags,
                   const SpecificAnalyses& analyses) {
    const ResolveContext ctx(candidates, known_value(primary_amount), flags, analyses);
    Resolution r = resolve_chain(ctx);
    withhold_quotation_tax(ctx, r);
    return r;
}

}  // namespace orvanta
