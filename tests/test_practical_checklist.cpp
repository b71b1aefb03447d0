/*
 * Checks generate_checklist, which turns a DeterminationResult into a PracticalChecklist of items
 * plus a summary counting them by severity. The items come in groups in a fixed order. A common
 * group opens the list, followed by a group chosen by the main candidate's article, then groups
 * triggered by amendments, related documents, PDF quality, reduced-tax analysis, warnings and
 * review points. Small builders make minimal results, and most cases compare the item id lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/checklist/practical_checklist_generator.hpp"
#include "app/model/article_ids.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using Strings = std::vector<std::string>;

// The common group as listed for a SAFE or HIGH_RISK result. CAUTION and UNKNOWN append
// common_consult after these five.
const Strings COMMON{"common_paper_form", "common_electronic_only", "common_original_or_copy", "common_references",
                     "common_tax_treatment"};

// A SAFE result with nothing else set, so only the common group without the consult item is
// generated.
DeterminationResult settled() {
    DeterminationResult r;
    r.risk_level = RiskLevel::Safe;
    return r;
}

// One High candidate for the given article, made the main one through index 0.
DeterminationResult with_main(std::string_view article) {
    DeterminationResult r = settled();
    r.article_candidates = {test::cand(std::string(article), ArticleLevel::High)};
    r.main_candidate = 0;
    return r;
}

Strings ids(const PracticalChecklist& c) {
    Strings out;
    for (const auto& item : c.items) out.push_back(item.id);
    return out;
}

// The ids after the common group of a SAFE result.
Strings ids_after_common(const PracticalChecklist& c) {
    Strings all = ids(c);
    // Records a failure but still returns every id, so the caller's comparison shows what came
    // out.
    if (all.size() < COMMON.size() || !std::equal(COMMON.begin(), COMMON.end(), all.begin())) {
        ADD_FAILURE() << "the list does not open with the common group";
        return all;
    }
    return {all.begin() + static_cast<std::ptrdiff_t>(COMMON.size()), all.end()};
}

// Points into c.items and is valid only while c lives; it is nullptr when no item has the id.
const PracticalChecklistItem* item(const PracticalChecklist& c, std::string_view id) {
    const auto it = std::find_if(c.items.begin(), c.items.end(), [&](const auto& i) { return i.id == id; });
    return it == c.items.end() ? nullptr : &*it;
}

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The summary counts must_check items as 重要 and should_check items as 要確認. The common five are 3
// must_check and 2 should_check, and common_consult adds a sixth should_check. 補足 stays 0 in every
// case here. Every common item has the source rule.
TEST(PracticalChecklist, CommonGroupByRiskLevel) {
    struct Case {
        RiskLevel risk;
        bool consult;
        std::string summary;
    };
    const Case cases[] = {
        {RiskLevel::Safe, false, "確認事項：重要 3 / 要確認 2 / 補足 0"},
        {RiskLevel::HighRisk, false, "確認事項：重要 3 / 要確認 2 / 補足 0"},
        {RiskLevel::Caution, true, "確認事項：重要 3 / 要確認 3 / 補足 0"},
        {RiskLevel::Unknown, true, "確認事項：重要 3 / 要確認 3 / 補足 0"},
    };
    for (const auto& c : cases) {
        // Names each case by its risk level when an expectation fails.
        SCOPED_TRACE(to_text(c.risk));
        DeterminationResult r;
        r.risk_level = c.risk;
        const PracticalChecklist list = generate_checklist(r);
        Strings expected = COMMON;
        if (c.consult) expected.push_back("common_consult");
        EXPECT_EQ(ids(list), expected);
        EXPECT_EQ(list.summary, c.summary);
        for (const auto& i : list.items) EXPECT_EQ(i.source, "rule") << i.id;
    }
    const PracticalChecklist safe = generate_checklist(settled());
    EXPECT_EQ(safe.items[0].title, "紙作成・交付の確認");
    EXPECT_EQ(safe.items[0].category, "execution_method");
}

// Summaries show each group's severities on top of the common 3 and 2. Article 1-1 adds five
// should_check items, giving 3 and 7. Article 8 adds two must_check and five should_check, giving
// 5 and 7. Both receipt ids add seven must_check items, giving 10 and 2. Articles 5 and 18 and the
// non-taxable mandate add nothing.
TEST(PracticalChecklist, ArticleGroupSelectedByTheMainCandidate) {
    using namespace article_id;
    struct Case {
        std::string_view article;
        Strings group;
        std::string summary;
    };
    // Shared by both article 17 ids, which must select the same group.
    const Strings receipt{"a17_receipt_evidence", "a17_sales_or_non_sales", "a17_under_50000", "a17_tax_separated",
                          "a17_electronic",       "a17_credit_card",        "a17_non_business"};
    const Case cases[] = {
        {ARTICLE_1_1_TRANSFER,
         {"a1_1_transfer_kind", "a1_1_movable_exclusion", "a1_1_total_amount", "a1_1_reduced_tax_target",
          "a1_1_reduced_tax_period"},
         "確認事項：重要 3 / 要確認 7 / 補足 0"},
        {ARTICLE_1_2_LAND_LEASE,
         {"a1_2_target_kind", "a1_2_building_lease_exclusion", "a1_2_amount_kind", "a1_2_monthly_only"},
         "確認事項：重要 3 / 要確認 6 / 補足 0"},
        {ARTICLE_1_3_LOAN,
         {"a1_3_loan_kind", "a1_3_amount_details", "a1_3_mixed_with_others", "a1_3_guarantee_clause"},
         "確認事項：重要 3 / 要確認 6 / 補足 0"},
        {ARTICLE_1_4_TRANSPORT,
         {"a1_4_transport_kind", "a1_4_article7_competition", "a1_4_total_or_unit", "a1_4_logistics_boundary"},
         "確認事項：重要 3 / 要確認 6 / 補足 0"},
        {ARTICLE_2,
         {"a2_completion", "a2_inspection", "a2_mandate_boundary", "a2_construction_reduced",
          "a2_construction_reduced_period", "a2_not_construction"},
         "確認事項：重要 3 / 要確認 8 / 補足 0"},
        {ARTICLE_7,
         {"a7_basic_contract", "a7_duration_3month", "a7_individual_relation", "a7_competition"},
         "確認事項：重要 3 / 要確認 6 / 補足 0"},
        {ARTICLE_8_DEPOSIT_CERTIFICATE,
         {"a8_financial_institution", "a8_consumption_deposit", "a8_fixed_200", "a8_installment_savings", "a8_passbook",
          "a8_article14_overlap", "a8_article17_overlap"},
         "確認事項：重要 5 / 要確認 7 / 補足 0"},
        {ARTICLE_13_GUARANTEE,
         {"a13_three_parties", "a13_embedded", "a13_fixed_200", "a13_exclusions", "a13_loan_or_lease_clause"},
         "確認事項：重要 6 / 要確認 4 / 補足 0"},
        {ARTICLE_14_DEPOSIT,
         {"a14_money_or_securities", "a14_not_goods", "a14_savings_certificate", "a14_receipt_overlap", "a14_fixed_200",
          "a14_consumption_or_mixed"},
         "確認事項：重要 5 / 要確認 6 / 補足 0"},
        // The two article 15 groups share detail texts; only one is ever added, so each is whole.
        {ARTICLE_15_ASSIGNMENT,
         {"a15_a_three_parties", "a15_a_notice_or_consent", "a15_a_performance", "a15_a_securities", "a15_a_article7",
          "a15_a_related", "a15_a_fixed_200"},
         "確認事項：重要 4 / 要確認 8 / 補足 0"},
        {ARTICLE_15_DEBT_ASSUMPTION,
         {"a15_d_three_parties", "a15_d_performance", "a15_d_immunity_or_concurrent", "a15_d_related",
          "a15_d_securities", "a15_d_fixed_200"},
         "確認事項：重要 5 / 要確認 6 / 補足 0"},
        {ARTICLE_17_SALES_RECEIPT, receipt, "確認事項：重要 10 / 要確認 2 / 補足 0"},
        {ARTICLE_17_NON_SALES_RECEIPT, receipt, "確認事項：重要 10 / 要確認 2 / 補足 0"},
        {ARTICLE_5_MERGER, {}, "確認事項：重要 3 / 要確認 2 / 補足 0"},
        {ARTICLE_18_PASSBOOK, {}, "確認事項：重要 3 / 要確認 2 / 補足 0"},
        {NON_TAXABLE_MANDATE, {}, "確認事項：重要 3 / 要確認 2 / 補足 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.article);
        const PracticalChecklist list = generate_checklist(with_main(c.article));
        EXPECT_EQ(ids_after_common(list), c.group);
        EXPECT_EQ(list.summary, c.summary);
    }
    // No main candidate, or an index that points nowhere: no group.
    EXPECT_EQ(ids(generate_checklist(settled())), COMMON);
    DeterminationResult dangling = with_main(ARTICLE_2);
    // The only candidate sits at index 0, so index 5 points past the list.
    dangling.main_candidate = 5;
    EXPECT_EQ(ids(generate_checklist(dangling)), COMMON);
}

// The two receipt ids must give the same items in the same order, compared field by field.
TEST(PracticalChecklist, BothReceiptIdsGiveTheSameItems) {
    const auto sales = generate_checklist(with_main(article_id::ARTICLE_17_SALES_RECEIPT));
    const auto other = generate_checklist(with_main(article_id::ARTICLE_17_NON_SALES_RECEIPT));
    ASSERT_EQ(sales.items.size(), other.items.size());
    for (std::size_t i = 0; i < sales.items.size(); ++i) {
        EXPECT_EQ(sales.items[i].detail, other.items[i].detail);
        EXPECT_EQ(sales.items[i].title, other.items[i].title);
    }
    const auto* credit = item(sales, "a17_credit_card");
    ASSERT_NE(credit, nullptr);
    EXPECT_EQ(credit->severity, "must_check");
    EXPECT_EQ(credit->category, "receipt");
    EXPECT_EQ(credit->detail, "クレジットカード利用の場合、信用取引である旨の記載があるか確認してください。");
}

// The amendment group comes from any change-amount analysis, or from a warning containing 変更覚書 or
// 原契約; 変更契約 alone is not enough. Related documents or cross-document amounts add the related
// group, but relation summaries alone do not. The PDF group appears for an unextractable PDF or a
// poor or caution grade. A good grade or no PDF data adds none.
TEST(PracticalChecklist, ConditionalGroups) {
    struct Case {
        const char* what;
        // A plain function pointer, so each setup must be a lambda without captures.
        void (*setup)(DeterminationResult&);
        std::string_view first_id;
        bool listed;
    };
    const Case cases[] = {
        {"a change-amount analysis", [](DeterminationResult& r) { r.change_amount_analyses.emplace_back(); },
         "amend_original_contract", true},
        {"a warning naming 変更覚書", [](DeterminationResult& r) { r.warnings = {"本書は変更覚書です"}; },
         "amend_original_contract", true},
        {"a warning naming 原契約",
         [](DeterminationResult& r) {
             // The empty warning matches nothing, and the second is matched by containing 原契約
             // within a longer text.
             r.warnings = {"", "原契約の金額を参照"};
         },
         "amend_original_contract", true},
        {"an analysis and such warnings: once",
         [](DeterminationResult& r) {
             r.change_amount_analyses.emplace_back();
             // Two triggers at once must still add the group only once.
             r.warnings = {"変更覚書A", "原契約B"};
         },
         "amend_original_contract", true},
        {"an unrelated warning", [](DeterminationResult& r) { r.warnings = {"変更契約"}; }, "amend_original_contract",
         false},
        {"related documents", [](DeterminationResult& r) { r.related_documents = {"b.txt"}; }, "rel_combination", true},
        {"cross-document amounts", [](DeterminationResult& r) { r.cross_document_amount_candidates.emplace_back(); },
         "rel_combination", true},
        {"relation summaries alone", [](DeterminationResult& r) { r.relation_summaries = {"ペア"}; }, "rel_combination",
         false},
        {"a PDF without text", [](DeterminationResult& r) { r.pdf_extractable = false; }, "pdf_extractable", true},
        {"a poor PDF",
         [](DeterminationResult& r) {
             r.pdf_extractable = true;
             r.pdf_quality = "poor";
         },
         "pdf_extractable", true},
        {"a PDF to be careful with",
         [](DeterminationResult& r) {
             r.pdf_extractable = true;
             r.pdf_quality = "caution";
         },
         "pdf_extractable", true},
        {"a good PDF",
         [](DeterminationResult& r) {
             r.pdf_extractable = true;
             r.pdf_quality = "good";
         },
         "pdf_extractable", false},
        {"no PDF data", [](DeterminationResult&) {}, "pdf_extractable", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeterminationResult r = settled();
        c.setup(r);
        const Strings listed = ids(generate_checklist(r));
        // Counting the group's first id, not just finding it, also catches a group added twice.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), c.first_id), c.listed ? 1 : 0);
    }
}

// Each group in its place: common, article, amendment, related, PDF, reduced tax, warnings, review points.
TEST(PracticalChecklist, GroupOrder) {
    DeterminationResult r = with_main(article_id::ARTICLE_2);
    r.warnings = {"原契約を参照しています"};
    r.needs_review_points = {"確認"};
    r.related_documents = {"b.txt"};
    r.pdf_extractable = true;
    r.pdf_quality = "poor";
    // A default-constructed analysis being present is enough to add the reduced-tax group.
    r.reduced_tax_analysis = ReducedTaxAnalysis{};
    Strings groups;
    for (const auto& id : ids(generate_checklist(r))) {
        // The group name is the id up to its first underscore, for example common_paper_form gives
        // common and a2_completion gives a2.
        const std::string group = id.substr(0, id.find('_'));
        // Only consecutive repeats are collapsed, so a group split by another would appear twice
        // and fail the comparison.
        if (groups.empty() || groups.back() != group) groups.push_back(group);
    }
    EXPECT_EQ(groups, (Strings{"common", "a2", "amend", "rel", "pdf", "rt", "warn", "rev"}));
}

// Amounts are written with thousands separators. Without a normal tax the detail drops both
// figures, and missing dates leave an empty range （〜）. A candidate analysis adds rt_candidate_date
// before rt_amendment.
TEST(PracticalChecklist, ReducedTaxGroup) {
    struct Case {
        const char* what;
        ReducedTaxAnalysis analysis;
        Strings ids;
        std::string normal_detail;
        std::string period_detail;
    };
    ReducedTaxAnalysis applied;
    applied.is_applicable = true;
    applied.normal_tax = 10000;
    applied.reduced_tax = 5000;
    applied.valid_from = "2014-04-01";
    applied.valid_until = "2027-03-31";
    ReducedTaxAnalysis candidate;
    candidate.is_candidate = true;
    candidate.reduced_tax = 500;
    const Case cases[] = {
        {"applied",
         applied,
         {"rt_normal_vs_reduced", "rt_period", "rt_target_kind", "rt_threshold", "rt_amendment"},
         "通常税額 10,000 円、軽減後税額 5,000 円を確認してください。",
         "契約日が軽減措置の適用期間（2014-04-01〜2027-03-31）内か確認してください。"},
        {"candidate without a normal tax or period",
         candidate,
         {"rt_normal_vs_reduced", "rt_period", "rt_target_kind", "rt_threshold", "rt_candidate_date", "rt_amendment"},
         "通常税額と軽減後税額を確認してください。",
         "契約日が軽減措置の適用期間（〜）内か確認してください。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeterminationResult r = settled();
        r.reduced_tax_analysis = c.analysis;
        const PracticalChecklist list = generate_checklist(r);
        EXPECT_EQ(ids_after_common(list), c.ids);
        // Both items exist in each case's expected ids, so the returned pointers are dereferenced
        // directly.
        EXPECT_EQ(item(list, "rt_normal_vs_reduced")->detail, c.normal_detail);
        EXPECT_EQ(item(list, "rt_period")->detail, c.period_detail);
    }
}

TEST(PracticalChecklist, WarningsAndReviewPointsBecomeItems) {
    const std::string long_warning = repeat("あ", 30) + "い";  // 31 characters, 93 bytes
    const std::string exact_warning = repeat("う", 30);
    const std::string fixed_detail = "電子契約のみ、メール送付のみ、PDF交付のみではないか確認してください。";
    DeterminationResult r = settled();
    // fixed_detail equals the detail of a common item, so it must not be listed again. The empty
    // warning at index 1 is skipped, but the next one keeps index 2 in its id.
    r.warnings = {long_warning, "", exact_warning, fixed_detail};
    // The second review point repeats the first warning's text, so only rev_0 is added.
    r.needs_review_points = {"別紙を確認", long_warning};
    const PracticalChecklist list = generate_checklist(r);

    // The empty warning keeps its position; a text already listed is not listed again.
    EXPECT_EQ(ids_after_common(list), (Strings{"warn_0", "warn_2", "rev_0"}));
    const auto& first = *item(list, "warn_0");
    // Titles are cut by characters, not bytes: 31 characters become the first 30 plus an ellipsis.
    // A 30-character warning keeps its whole text as the title.
    EXPECT_EQ(first.title, repeat("あ", 30) + "…");
    EXPECT_EQ(first.detail, long_warning);
    EXPECT_EQ(first.severity, "must_check");
    EXPECT_EQ(first.category, "general");
    EXPECT_EQ(first.source, "warning");
    EXPECT_EQ(item(list, "warn_2")->title, exact_warning);
    const auto& review = *item(list, "rev_0");
    EXPECT_EQ(review.title, "別紙を確認");
    EXPECT_EQ(review.severity, "should_check");
    EXPECT_EQ(review.category, "general");
    EXPECT_EQ(review.source, "needs_review");
    // Two warnings add must_check items and one review point adds a should_check item: 3 + 2 = 5
    // and 2 + 1 = 3.
    EXPECT_EQ(list.summary, "確認事項：重要 5 / 要確認 3 / 補足 0");
}

}  // namespace
}  // namespace orvanta
