/*
 * Tests `resolve`, which takes article candidates, an optional amount and `ResolveFlags`, and
 * returns a `Resolution`. The `Resolution` holds candidate indexes for main and subs, a risk
 * level, trigger keys and an optional withheld-tax note. Most tests are tables: each row is
 * resolved, and `outcome_of` and `expect_outcome` turn the indexes back into article ids so
 * expectations read as names. Other groups call `apply_cross_cutting_warnings` directly, or check
 * the article 13 pre-branches, the precedence chain between specific articles and the priority a
 * receipt title gives. Candidates are built with `test::cand` from an id, a level and a score.
 */
#include <gtest/gtest.h>

#include "app/decision/conflict_resolver.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using test::cand;

// Builds an amount that the resolver treats as known: it needs both `Known` status and a value, as
// `OnlyAKnownAmountCountsAsKnown` shows by clearing each in turn. Each call returns a fresh
// optional, so tests can mutate their copy freely.
std::optional<AmountCandidate> known_amount() {
    AmountCandidate a;
    a.label = "total";
    a.value = 1000000;
    a.amount_status = AmountStatus::Known;
    return a;
}

// Index-free view of a `Resolution`, so that table rows can state expected results as article ids
// rather than positions in the candidate list.
struct Outcome {
    std::string main;  // empty: no main candidate
    std::vector<std::string> subs;
    RiskLevel risk = RiskLevel::Unknown;
    std::vector<std::string> keys;
};

// `r` must have been produced from `cs`, since `main` and each `subs` entry are used as indexes
// into it. Subs keep the resolver's order, so comparisons also check ordering.
Outcome outcome_of(const std::vector<ArticleCandidate>& cs, const Resolution& r) {
    Outcome o;
    if (r.main) o.main = cs[*r.main].article_id;
    for (auto i : r.subs) o.subs.push_back(cs[i].article_id);
    o.risk = r.risk_level;
    o.keys = r.trigger_keys;
    return o;
}

// Each field is checked with `EXPECT` and tagged with the row name, so every failing row and field
// is reported instead of stopping at the first.
void expect_outcome(const Outcome& got, const Outcome& want, const std::string& name) {
    EXPECT_EQ(got.main, want.main) << name;
    EXPECT_EQ(got.subs, want.subs) << name;
    EXPECT_EQ(got.risk, want.risk) << name;
    EXPECT_EQ(got.keys, want.keys) << name;
}

// One row of the generic fallback table; `known` chooses between `known_amount()` and no amount at
// all.
struct FallbackCase {
    std::string name;
    std::vector<ArticleCandidate> candidates;
    bool known;
    ResolveFlags flags;
    Outcome want;
};

// Covers candidates with no specific article: `article_2`, `article_7` and the mandate. Scores are
// spread so score ordering is visible, e.g. `a7m` at 0.5 outranks `a2m` at 0.4.
TEST(ConflictResolver, GenericFallback) {
    const auto a2h = cand("article_2", ArticleLevel::High, 0.8);
    const auto a2m = cand("article_2", ArticleLevel::Medium, 0.4);
    const auto a2l = cand("article_2", ArticleLevel::Low, 0.1);
    const auto a7h = cand("article_7", ArticleLevel::High, 0.7);
    const auto a7m = cand("article_7", ArticleLevel::Medium, 0.5);
    const auto mh = cand("non_taxable_mandate", ArticleLevel::High, 0.9);
    const auto ml = cand("non_taxable_mandate", ArticleLevel::Low, 0.0);

    // Rules the rows pin down. Empty input gives no main, `Unknown` and `all_candidates_low`. With
    // an amendment the mandate is dropped from main and subs alike. Article 7 high gives
    // `HighRisk` with or without an amount, but article 2 high needs a known amount. When both are
    // high the amount picks the main. A medium article 2 on a low-formation order document becomes
    // `Safe` with the offer key unless the exception flag is set. Title flags change nothing here.
    const std::vector<FallbackCase> cases{
        {"nothing at all", {}, false, {}, {"", {}, RiskLevel::Unknown, {"all_candidates_low"}}},
        {"amendment without candidates",
         {},
         false,
         {.change_agreement_detected = true},
         {"", {}, RiskLevel::Caution, {"change_agreement_detected"}}},
        {"amendment: mandate left out, highest score first",
         {a2m, mh, a7m},
         false,
         {.change_agreement_detected = true},
         {"article_7", {"article_2"}, RiskLevel::Caution, {"change_agreement_detected"}}},
        {"amendment with only a mandate",
         {mh},
         false,
         {.change_agreement_detected = true},
         {"", {}, RiskLevel::Caution, {"change_agreement_detected"}}},
        {"article 2 high with a known amount",
         {a2h, a7m, ml},
         true,
         {},
         {"article_2", {"article_7", "non_taxable_mandate"}, RiskLevel::HighRisk, {}}},
        {"article 2 high with a known amount and a reference",
         {a2h},
         true,
         {.has_reference = true},
         {"article_2", {}, RiskLevel::Caution, {"reference_term_detected"}}},
        {"article 7 high without a known amount",
         {a2m, a7h},
         false,
         {},
         {"article_7", {"article_2"}, RiskLevel::HighRisk, {}}},
        {"article 2 high without a known amount",
         {a2h, a7m},
         false,
         {},
         {"article_2", {"article_7"}, RiskLevel::Caution, {}}},
        {"article 7 high with a known amount",
         {a2m, a7h},
         true,
         {},
         {"article_7", {"article_2"}, RiskLevel::HighRisk, {}}},
        {"articles 2 and 7 high without a known amount",
         {a2h, a7h},
         false,
         {},
         {"article_7", {"article_2"}, RiskLevel::Caution, {"article2_high_and_article7_high"}}},
        {"articles 2 and 7 high with a known amount",
         {a2h, a7h},
         true,
         {},
         {"article_2", {"article_7"}, RiskLevel::Caution, {"article2_high_and_article7_high"}}},
        {"mandate high alone", {a2l, mh}, false, {}, {"non_taxable_mandate", {"article_2"}, RiskLevel::Safe, {}}},
        {"mandate and article 2 high with a known amount",
         {a2h, mh},
         true,
         {},
         {"article_2", {"non_taxable_mandate"}, RiskLevel::Caution, {"mandate_high_and_article2_high"}}},
        {"all three high",
         {a2h, a7h, mh},
         true,
         {},
         {"article_2",
          {"article_7", "non_taxable_mandate"},
          RiskLevel::Caution,
          {"article2_high_and_article7_high", "mandate_high_and_article2_high"}}},
        {"electronic-only article 2",
         {a2h},
         true,
         {.has_electronic_only = true},
         {"article_2", {}, RiskLevel::Safe, {"electronic_contract_only"}}},
        {"electronic-only amendment keeps caution, keys in fallback order",
         {a2h},
         true,
         {.change_agreement_detected = true,
          .has_reference = true,
          .has_electronic_only = true,
          .order_doc_low_formation = true},
         {"article_2",
          {},
          RiskLevel::Caution,
          {"electronic_contract_only", "change_agreement_detected", "reference_term_detected",
           "order_doc_low_formation"}}},
        {"medium article 2 alone", {a2m}, false, {}, {"article_2", {}, RiskLevel::Caution, {}}},
        {"low article 2 alone", {a2l}, false, {}, {"article_2", {}, RiskLevel::Unknown, {"all_candidates_low"}}},
        {"a reference does not lift unknown",
         {a2l},
         false,
         {.has_reference = true},
         {"article_2", {}, RiskLevel::Unknown, {"reference_term_detected"}}},
        {"order document of low formation: unknown becomes safe",
         {a2l},
         false,
         {.order_doc_low_formation = true},
         {"article_2", {}, RiskLevel::Safe, {"order_doc_low_formation"}}},
        {"order document of low formation: a medium article 2 is an offer",
         {a2m},
         false,
         {.order_doc_low_formation = true},
         {"article_2", {}, RiskLevel::Safe, {"order_doc_low_formation", "order_doc_offer_tax_withheld"}}},
        {"order document of low formation that forms a contract on its own keeps caution",
         {a2m},
         false,
         {.order_doc_low_formation = true, .order_doc_exception = true},
         {"article_2", {}, RiskLevel::Caution, {"order_doc_low_formation"}}},
        {"order document of low formation keeps caution for a medium article 7",
         {a7m},
         false,
         {.order_doc_low_formation = true},
         {"article_7", {}, RiskLevel::Caution, {"order_doc_low_formation"}}},
        {"order document of low formation keeps high risk",
         {a7h},
         false,
         {.order_doc_low_formation = true},
         {"article_7", {}, RiskLevel::HighRisk, {"order_doc_low_formation"}}},
        {"equal scores keep input order",
         {a7m, cand("article_2", ArticleLevel::Medium, 0.5)},
         false,
         {},
         {"article_7", {"article_2"}, RiskLevel::Caution, {}}},
        {"highest score first in the last case",
         {a2l, ml, a7m},
         false,
         {},
         {"article_7", {"article_2", "non_taxable_mandate"}, RiskLevel::Caution, {}}},
        {"title flags play no part in the fallback",
         {a2l},
         false,
         {.has_contract_for_work_title = true, .has_receipt_title = true, .has_loan_title = true},
         {"article_2", {}, RiskLevel::Unknown, {"all_candidates_low"}}},
    };
    // Each row is resolved independently; only the amount (known or absent) and the flags vary
    // with the table.
    for (const auto& c : cases) {
        const auto r = resolve(c.candidates, c.known ? known_amount() : std::nullopt, c.flags);
        expect_outcome(outcome_of(c.candidates, r), c.want, c.name);
    }
}

// An offer or a quotation is no contract: the resolver withholds the tax with its reason.
TEST(ConflictResolver, OffersAndQuotationsWithholdTheTax) {
    const std::string offer =
        "注文書・申込書は申込みの文書で相手方の承諾の記載がないため、税額は表示しません（要確認）。";
    const std::string quotation = "見積書は契約の成立を証する文書ではないため、税額は表示しません（要確認）。";
    // `note` is `nullopt` where the resolver must give no withheld-tax note, so a stray note fails
    // the row.
    struct Case {
        std::string name;
        ArticleCandidate main;
        ResolveFlags flags;
        RiskLevel risk;
        std::optional<std::string> note;
    };
    // A note appears only together with `Safe`. An offer needs a low-formation order document with
    // a medium article 2, no exception and no amendment. A quotation needs a high candidate,
    // article 2 or 7. A low quotation candidate stays `Unknown` with no note, and a high article 2
    // on an order document keeps `HighRisk`.
    const std::vector<Case> cases{
        {"offer",
         cand("article_2", ArticleLevel::Medium, 0.4),
         {.order_doc_low_formation = true},
         RiskLevel::Safe,
         offer},
        {"order placed under a master contract or on a quotation",
         cand("article_2", ArticleLevel::Medium, 0.4),
         {.order_doc_low_formation = true, .order_doc_exception = true},
         RiskLevel::Caution,
         std::nullopt},
        {"offer in an amendment",
         cand("article_2", ArticleLevel::Medium, 0.4),
         {.change_agreement_detected = true, .order_doc_low_formation = true},
         RiskLevel::Caution,
         std::nullopt},
        {"order of low formation with a high article 2",
         cand("article_2", ArticleLevel::High, 0.8),
         {.order_doc_low_formation = true},
         RiskLevel::HighRisk,
         std::nullopt},
        // Construction work priced in a quotation: high, with a known amount, still no contract.
        {"quotation of construction work",
         cand("article_2", ArticleLevel::High, 0.9),
         {.is_quotation = true},
         RiskLevel::Safe,
         quotation},
        {"quotation with another contract article",
         cand("article_7", ArticleLevel::High, 0.9),
         {.is_quotation = true},
         RiskLevel::Safe,
         quotation},
        {"quotation with only a placeholder",
         cand("article_2", ArticleLevel::Low, 0.1),
         {.is_quotation = true},
         RiskLevel::Unknown,
         std::nullopt},
    };
    // Every case passes a known amount, so the high article 2 quotation would otherwise be
    // `HighRisk`. Here only risk and note are compared.
    for (const auto& c : cases) {
        const std::vector<ArticleCandidate> cs{c.main};
        const Resolution r = resolve(cs, known_amount(), c.flags);
        EXPECT_EQ(r.risk_level, c.risk) << c.name;
        EXPECT_EQ(r.withheld_tax_note, c.note) << c.name;
    }
}

// The same high article 2 gives `Caution` when the amount needs review or lacks a value, and
// `HighRisk` only with `known_amount()` intact.
TEST(ConflictResolver, OnlyAKnownAmountCountsAsKnown) {
    const std::vector<ArticleCandidate> cs{cand("article_2", ArticleLevel::High, 0.8)};
    auto review = known_amount();
    review->amount_status = AmountStatus::NeedsReview;
    EXPECT_EQ(resolve(cs, review).risk_level, RiskLevel::Caution);
    auto no_value = known_amount();
    no_value->value.reset();
    EXPECT_EQ(resolve(cs, no_value).risk_level, RiskLevel::Caution);
    EXPECT_EQ(resolve(cs, known_amount()).risk_level, RiskLevel::HighRisk);
}

// Two identical candidates stay distinct because the resolver reports indexes. On a full tie the
// first in input order becomes main and the other a sub.
TEST(ConflictResolver, CandidatesAreTellApartByIdentity) {
    const std::vector<ArticleCandidate> cs{cand("article_2", ArticleLevel::High, 0.8),
                                           cand("article_2", ArticleLevel::High, 0.8)};
    const auto r = resolve(cs, known_amount());
    EXPECT_EQ(r.main, std::optional<std::size_t>(0));
    EXPECT_EQ(r.subs, (std::vector<std::size_t>{1}));
}

// Drives the cross-cutting step alone: it updates `level` and appends to `keys` in place, given
// flags and a starting level.
TEST(ConflictResolver, CrossCuttingAdjustment) {
    using conflict_resolver_detail::apply_cross_cutting_warnings;
    struct Case {
        std::string name;
        RiskLevel level;
        std::vector<std::string> keys;
        ResolveFlags flags;
        RiskLevel want_level;
        std::vector<std::string> want_keys;
    };
    // Amendment lifts any level to `Caution`. A reference lifts `HighRisk` and `Safe` to `Caution`
    // but leaves `Unknown`. Electronic-only sets `Safe` unless there is an amendment. A
    // low-formation order document turns only `Unknown` into `Safe`. Keys are appended after the
    // existing ones in the order change, reference, electronic, order document, and a key already
    // present is not repeated.
    const std::vector<Case> cases{
        {"no flags", RiskLevel::HighRisk, {"x"}, {}, RiskLevel::HighRisk, {"x"}},
        {"amendment lifts to caution",
         RiskLevel::HighRisk,
         {},
         {.change_agreement_detected = true},
         RiskLevel::Caution,
         {"change_agreement_detected"}},
        {"amendment lifts safe too",
         RiskLevel::Safe,
         {},
         {.change_agreement_detected = true},
         RiskLevel::Caution,
         {"change_agreement_detected"}},
        {"reference lifts high risk",
         RiskLevel::HighRisk,
         {},
         {.has_reference = true},
         RiskLevel::Caution,
         {"reference_term_detected"}},
        {"reference lifts safe",
         RiskLevel::Safe,
         {},
         {.has_reference = true},
         RiskLevel::Caution,
         {"reference_term_detected"}},
        {"reference leaves unknown",
         RiskLevel::Unknown,
         {},
         {.has_reference = true},
         RiskLevel::Unknown,
         {"reference_term_detected"}},
        {"electronic-only makes safe",
         RiskLevel::HighRisk,
         {},
         {.has_electronic_only = true},
         RiskLevel::Safe,
         {"electronic_contract_only"}},
        {"electronic-only amendment stays caution",
         RiskLevel::HighRisk,
         {},
         {.change_agreement_detected = true, .has_electronic_only = true},
         RiskLevel::Caution,
         {"change_agreement_detected", "electronic_contract_only"}},
        {"reference then electronic-only",
         RiskLevel::HighRisk,
         {},
         {.has_reference = true, .has_electronic_only = true},
         RiskLevel::Safe,
         {"reference_term_detected", "electronic_contract_only"}},
        {"order document low: unknown to safe",
         RiskLevel::Unknown,
         {},
         {.order_doc_low_formation = true},
         RiskLevel::Safe,
         {"order_doc_low_formation"}},
        {"order document low keeps high risk",
         RiskLevel::HighRisk,
         {},
         {.order_doc_low_formation = true},
         RiskLevel::HighRisk,
         {"order_doc_low_formation"}},
        {"order document low keeps caution",
         RiskLevel::Caution,
         {},
         {.order_doc_low_formation = true},
         RiskLevel::Caution,
         {"order_doc_low_formation"}},
        {"keys in fixed order after the branch keys, no repeats",
         RiskLevel::HighRisk,
         {"article1_unknown_amount", "reference_term_detected"},
         {.change_agreement_detected = true,
          .has_reference = true,
          .has_electronic_only = true,
          .order_doc_low_formation = true},
         RiskLevel::Caution,
         {"article1_unknown_amount", "reference_term_detected", "change_agreement_detected", "electronic_contract_only",
          "order_doc_low_formation"}},
    };
    // Level and keys are copied out of the const row because the function writes through them.
    for (const auto& c : cases) {
        RiskLevel level = c.level;
        std::vector<std::string> keys = c.keys;
        apply_cross_cutting_warnings(c.flags, level, keys);
        EXPECT_EQ(level, c.want_level) << c.name;
        EXPECT_EQ(keys, c.want_keys) << c.name;
    }
}

// A high article 13 guarantee together with a contract-for-work title or a loan title goes through
// a pre-branch before the general chain. That pre-branch yields `Caution` and a title-specific
// key.
TEST(ConflictResolver, Article13PreBranches) {
    const auto a13h = cand("article_13_guarantee", ArticleLevel::High, 0.7);
    const auto a2m = cand("article_2", ArticleLevel::Medium, 0.4);
    const auto loan = cand("article_1_3_loan", ArticleLevel::High, 0.8);
    struct Case {
        std::string name;
        std::vector<ArticleCandidate> candidates;
        ResolveFlags flags;
        Outcome want;
    };
    // The contract-for-work title is tried before the loan title. After the pre-branch the
    // cross-cutting flags still apply, appending their keys and, with electronic-only and no
    // amendment, ending at `Safe`.
    const std::vector<Case> cases{
        {"guarantee clause in a contract for work",
         {a2m, a13h},
         {.has_contract_for_work_title = true},
         {"article_2", {"article_13_guarantee"}, RiskLevel::Caution, {"article13_vs_article2_ukeoi_title"}}},
        {"guarantee clause in a loan contract",
         {a13h, loan},
         {.has_loan_title = true},
         {"article_1_3_loan", {"article_13_guarantee"}, RiskLevel::Caution, {"article13_vs_article1_loan_title"}}},
        {"the contract-for-work title is tried first",
         {a2m, a13h, loan},
         {.has_contract_for_work_title = true, .has_loan_title = true},
         {"article_2",
          {"article_13_guarantee", "article_1_3_loan"},
          RiskLevel::Caution,
          {"article13_vs_article2_ukeoi_title"}}},
        {"cross-cutting flags end the pre-branch",
         {a2m, a13h},
         {.change_agreement_detected = true, .has_electronic_only = true, .has_contract_for_work_title = true},
         {"article_2",
          {"article_13_guarantee"},
          RiskLevel::Caution,
          {"article13_vs_article2_ukeoi_title", "change_agreement_detected", "electronic_contract_only"}}},
        {"electronic-only without amendment ends safe",
         {a2m, a13h},
         {.has_electronic_only = true, .has_contract_for_work_title = true},
         {"article_2",
          {"article_13_guarantee"},
          RiskLevel::Safe,
          {"article13_vs_article2_ukeoi_title", "electronic_contract_only"}}},
    };
    // No amount is passed, so any risk level here comes from the pre-branch and the flags, not
    // from an amount.
    for (const auto& c : cases) {
        const auto r = resolve(c.candidates, std::nullopt, c.flags);
        expect_outcome(outcome_of(c.candidates, r), c.want, c.name);
    }

    // Without a medium article 2 or a loan title the article 13 step takes the document itself.
    const std::vector<ArticleCandidate> low_art2{cand("article_2", ArticleLevel::Low, 0.1), a13h};
    // The article 2 candidate is only low, so under the contract-for-work title the article 13
    // candidate itself becomes main.
    const auto r = resolve(low_art2, std::nullopt, {.has_contract_for_work_title = true});
    // `main` must be present before it is dereferenced as an index.
    ASSERT_TRUE(r.main);
    EXPECT_EQ(low_art2[*r.main].article_id, "article_13_guarantee");
    // A low article 13 candidate does not open the step.
    const std::vector<ArticleCandidate> low_art13{a2m, cand("article_13_guarantee", ArticleLevel::Low, 0.2)};
    // A low article 13 candidate leaves the title unused, and the medium article 2 wins in the
    // generic fallback with no keys.
    const auto fallback = resolve(low_art13, std::nullopt, {.has_contract_for_work_title = true});
    EXPECT_EQ(low_art13[*fallback.main].article_id, "article_2");
    EXPECT_TRUE(fallback.trigger_keys.empty());
}

// Which candidate the chain picks as main; the risk level belongs to each article's branch.
TEST(ConflictResolver, PrecedenceChain) {
    struct Case {
        std::string name;
        std::vector<ArticleCandidate> candidates;
        ResolveFlags flags;
        std::string main;
    };
    // Two article 17 receipt variants, one high and one medium, reused across rows.
    const auto r17h = cand("article_17_sales_receipt", ArticleLevel::High, 0.7);
    const auto r17m = cand("article_17_non_sales_receipt", ArticleLevel::Medium, 0.4);
    // The rows fix the chain order: article 5, 18, 15, 8, 14, 13, the first article 1 candidate,
    // 17, then the generic articles. A medium candidate earlier in the chain beats a high one
    // later. A low candidate falls through to the next step, even when a later article 1 candidate
    // is high. Article 5 stays ahead of a high article 17 even under a receipt title.
    const std::vector<Case> cases{
        {"article 5 medium beats article 17 high",
         {r17h, cand("article_5_merger", ArticleLevel::Medium, 0.4)},
         {.has_receipt_title = true},
         "article_5_merger"},
        {"article 18 before article 15",
         {cand("article_15_assignment", ArticleLevel::High, 0.9),
          cand("article_18_passbook", ArticleLevel::Medium, 0.4)},
         {},
         "article_18_passbook"},
        {"article 15 before article 8, 14, 13, 1, 17",
         {r17h, cand("article_1_1_transfer", ArticleLevel::High, 0.9),
          cand("article_13_guarantee", ArticleLevel::High, 0.9), cand("article_14_deposit", ArticleLevel::High, 0.9),
          cand("article_8_deposit_certificate", ArticleLevel::High, 0.9),
          cand("article_15_debt_assumption", ArticleLevel::Medium, 0.3)},
         {},
         "article_15_debt_assumption"},
        {"article 8 before article 14",
         {cand("article_14_deposit", ArticleLevel::High, 0.9),
          cand("article_8_deposit_certificate", ArticleLevel::Medium, 0.3)},
         {},
         "article_8_deposit_certificate"},
        {"article 14 before article 13",
         {cand("article_13_guarantee", ArticleLevel::High, 0.9), cand("article_14_deposit", ArticleLevel::Medium, 0.3)},
         {},
         "article_14_deposit"},
        {"article 13 before article 1",
         {cand("article_1_2_land_lease", ArticleLevel::High, 0.9),
          cand("article_13_guarantee", ArticleLevel::Medium, 0.3)},
         {},
         "article_13_guarantee"},
        {"article 1 before article 17",
         {r17h, cand("article_1_4_transport", ArticleLevel::Medium, 0.3)},
         {},
         "article_1_4_transport"},
        {"the first article 1 candidate is the one tested",
         {cand("article_1_1_transfer", ArticleLevel::Low, 0.2), cand("article_1_3_loan", ArticleLevel::High, 0.9),
          r17h},
         {},
         "article_17_sales_receipt"},
        {"article 17 before the generic articles",
         {cand("article_2", ArticleLevel::High, 0.9), r17m},
         {},
         "article_17_non_sales_receipt"},
        {"low specific candidates fall through",
         {cand("article_5_merger", ArticleLevel::Low, 0.25), cand("article_7", ArticleLevel::High, 0.6)},
         {},
         "article_7"},
    };
    // Only the choice of main is compared; risk and keys are left to the per-article branches.
    for (const auto& c : cases) {
        const auto r = resolve(c.candidates, std::nullopt, c.flags);
        // Stops the row before dereferencing `main` if the resolver picked nothing.
        ASSERT_TRUE(r.main) << c.name;
        EXPECT_EQ(c.candidates[*r.main].article_id, c.main) << c.name;
        // Every other candidate is a sub candidate, in input order.
        std::vector<std::size_t> others;
        // Builds the expected subs as all indexes other than main, in input order.
        for (std::size_t i = 0; i < c.candidates.size(); ++i) {
            if (i != *r.main) others.push_back(i);
        }
        EXPECT_EQ(r.subs, others) << c.name;
    }
}

// A receipt title with at least a medium article 17 sales receipt moves article 17 ahead of
// articles 15, 8, 14 and 1. Without the title, or with only a low receipt candidate, each of those
// high candidates keeps main.
TEST(ConflictResolver, ReceiptTitlePriority) {
    const auto r17m = cand("article_17_sales_receipt", ArticleLevel::Medium, 0.4);
    const std::vector<std::string> skipped{"article_15_assignment", "article_8_deposit_certificate",
                                           "article_14_deposit", "article_1_1_transfer"};
    for (const auto& id : skipped) {
        const std::vector<ArticleCandidate> cs{cand(id, ArticleLevel::High, 0.9), r17m};
        const auto with_title = resolve(cs, std::nullopt, {.has_receipt_title = true});
        EXPECT_EQ(cs[*with_title.main].article_id, "article_17_sales_receipt") << id;
        const auto without_title = resolve(cs, std::nullopt);
        EXPECT_EQ(cs[*without_title.main].article_id, id) << id;
        // A low receipt candidate gives no priority.
        const std::vector<ArticleCandidate> low{cand(id, ArticleLevel::High, 0.9),
                                                cand("article_17_sales_receipt", ArticleLevel::Low, 0.25)};
        EXPECT_EQ(low[*resolve(low, std::nullopt, {.has_receipt_title = true}).main].article_id, id);
    }
    // Articles 5, 18 and 13 stay ahead of article 17 even with the receipt title. Article 17 is
    // listed first in the input here, so input order is not what decides the result.
    for (const std::string id : {"article_5_merger", "article_18_passbook", "article_13_guarantee"}) {
        const std::vector<ArticleCandidate> cs{r17m, cand(id, ArticleLevel::Medium, 0.3)};
        const auto r = resolve(cs, std::nullopt, {.has_receipt_title = true});
        EXPECT_EQ(cs[*r.main].article_id, id) << id;
    }
}

}  // namespace
}  // namespace orvanta
