/*
 * Tests resolve_cross_document_amounts. It takes a vector of DeterminationResult documents and a
 * list of DocumentRelation records, writes cross-document amount candidates into the target
 * documents in place, and returns summary lines. Helpers build documents, key sets and relations
 * that point at documents by path and kind. Each test runs the resolver and then checks the
 * candidates on every document, whether one of them was promoted into
 * cross_document_primary_amount, the note, and the returned summaries. Together they cover
 * quotation/order pairs, order/acceptance pairs, master contracts, promotion order, conflicts and
 * path lookup.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/multi/cross_document_amount_resolver.hpp"

namespace orvanta {
namespace {

constexpr const char* PROMOTED_NOTE =
    "関連文書から金額候補を補完しました。ただし、当該文書自体の記載金額であるかは確認が必要です。";

// A finished result of one kind with these keys and, when given, a primary amount.
DeterminationResult doc(std::string path, std::string kind, std::optional<std::int64_t> amount = std::nullopt,
                        CrossDocKeys cross_keys = {}, std::optional<std::string> pdf_quality = std::nullopt) {
    DeterminationResult r;
    r.file_path = std::move(path);
    r.document_kind = std::move(kind);
    r.cross_doc_keys = std::move(cross_keys);
    if (amount) r.primary_amount = AmountCandidate{"total", "合計", amount, "", 0.9, AmountStatus::Known, ""};
    r.pdf_quality = std::move(pdf_quality);
    return r;
}

CrossDocKeys refers_to_quotation() {
    CrossDocKeys k;
    k.references_quotation = true;
    return k;
}

DocumentRelation relation(std::string type, const DeterminationResult& left, const DeterminationResult& right,
                          double confidence, KeyPoints matched = {}, KeyPoints conflicting = {}) {
    DocumentRelation r;
    r.relation_type = std::move(type);
    r.left_file = left.file_path;
    r.right_file = right.file_path;
    r.left_kind = left.document_kind;
    r.right_kind = right.document_kind;
    r.confidence = confidence;
    r.matched_keys = std::move(matched);
    r.conflicting_points = std::move(conflicting);
    return r;
}

// Builds the {left, right} map used as the value of a matched or conflicting key point.
RuleValue sides(RuleValue left, RuleValue right) {
    return RuleValue::map({{"left", std::move(left)}, {"right", std::move(right)}});
}

// Guards for promoting a quotation amount to the order. Confidence 0.85 or more gives Known and
// 0.75 to 0.8 gives NeedsReview, and both are promoted; 0.7 is NeedsReview and never promoted. A
// poor or unextractable PDF on either side, a missing reference phrase, or a conflicting amount
// also blocks promotion. A caution PDF does not.
TEST(CrossDocumentAmountResolver, QuotationToOrderPromotionGuards) {
    struct Case {
        const char* name;
        double confidence;
        bool order_refers;
        std::optional<std::string> quotation_quality;
        std::optional<std::string> order_quality;
        bool conflicting_amount;
        AmountStatus status;
        bool promoted;
    };
    const std::vector<Case> cases{
        {"0.9 with the reference phrase", 0.9, true, {}, {}, false, AmountStatus::Known, true},
        {"0.85 is known", 0.85, true, {}, {}, false, AmountStatus::Known, true},
        {"0.8 needs review but is promoted", 0.8, true, {}, {}, false, AmountStatus::NeedsReview, true},
        {"0.75 is still promoted", 0.75, true, {}, {}, false, AmountStatus::NeedsReview, true},
        {"0.7 is never promoted", 0.7, true, {}, {}, false, AmountStatus::NeedsReview, false},
        {"no reference phrase: a warning, no promotion", 0.9, false, {}, {}, false, AmountStatus::Known, false},
        {"a poor quotation PDF blocks", 0.9, true, "poor", {}, false, AmountStatus::Known, false},
        {"an unextractable order PDF blocks", 0.9, true, {}, "unextractable", false, AmountStatus::Known, false},
        {"caution does not block", 0.9, true, "caution", "caution", false, AmountStatus::Known, true},
        {"a conflicting amount blocks", 0.9, true, {}, {}, true, AmountStatus::Known, false},
    };
    for (const auto& c : cases) {
        // The quotation sits on the left with 1,200,000; the order has no amount of its own, so it
        // is the only possible target.
        std::vector<DeterminationResult> docs{
            doc("/in/q.xlsx", "quotation", 1200000, {}, c.quotation_quality),
            doc("/in/po.pdf", "purchase_order", std::nullopt, c.order_refers ? refers_to_quotation() : CrossDocKeys{},
                c.order_quality),
        };
        KeyPoints conflicts;
        // A conflicting "amount" point (1,200,000 against 2,000,000) lets the candidate be made
        // but blocks its promotion.
        if (c.conflicting_amount) {
            conflicts.emplace_back("amount", sides(RuleValue::integer(1200000), RuleValue::integer(2000000)));
        }
        const auto summaries = resolve_cross_document_amounts(
            docs, {relation("quotation_order_pair", docs[0], docs[1], c.confidence, {}, conflicts)});

        // A candidate and its summary are produced in every case, even when promotion is blocked;
        // the quotation itself never receives one.
        EXPECT_EQ(summaries.size(), 1U) << c.name;
        EXPECT_TRUE(docs[0].cross_document_amount_candidates.empty()) << c.name;
        ASSERT_EQ(docs[1].cross_document_amount_candidates.size(), 1U) << c.name;
        const CrossDocumentAmountCandidate& cand = docs[1].cross_document_amount_candidates[0];
        EXPECT_EQ(cand.label, "quotation_amount") << c.name;
        EXPECT_EQ(cand.amount, 1200000) << c.name;
        EXPECT_EQ(cand.amount_status, c.status) << c.name;
        // The candidate's confidence is exactly the relation's confidence, not the 0.9 of the
        // source amount.
        EXPECT_DOUBLE_EQ(cand.confidence, c.confidence) << c.name;
        EXPECT_EQ(cand.warnings.size(), c.order_refers ? 0U : 1U) << c.name;
        EXPECT_EQ(docs[1].cross_document_primary_amount.has_value(), c.promoted) << c.name;
        EXPECT_EQ(docs[1].cross_document_amount_note, c.promoted ? PROMOTED_NOTE : "") << c.name;
        if (c.promoted) {
            EXPECT_EQ(docs[1].cross_document_primary_amount->source_file, "/in/q.xlsx") << c.name;
        }
        EXPECT_FALSE(docs[1].primary_amount.has_value()) << c.name;  // the order's own amount is never set
    }
}

// Checks the wording of a quotation candidate: summary, evidence lines, reason and tax treatment.
// The order here is on the left.
TEST(CrossDocumentAmountResolver, QuotationCandidateTexts) {
    CrossDocKeys tax_excluded;
    tax_excluded.tax_treatment = "tax_excluded";
    std::vector<DeterminationResult> docs{
        doc("/in/order.pdf", "purchase_order", std::nullopt, refers_to_quotation()),
        doc("/in/見積_QU-77.xlsx", "quotation", 1320000, tax_excluded),
    };
    // The filename_id evidence line is built from the "common" list only (lowercase "qu-77"), not
    // from the left or right lists.
    const KeyPoints matched{
        {"order_no", sides(RuleValue::text("Q-77"), RuleValue::text("Q-77"))},
        {"filename_id", RuleValue::map({{"left", RuleValue::list({RuleValue::text("QU-77")})},
                                        {"right", RuleValue::list({RuleValue::text("qu-77")})},
                                        {"common", RuleValue::list({RuleValue::text("qu-77")})}})},
    };
    // The quotation stands on the right here: the source is found by its kind, not its side.
    const auto summaries =
        resolve_cross_document_amounts(docs, {relation("quotation_order_pair", docs[0], docs[1], 0.9, matched)});

    // Summary format: relation type in brackets, target base name ← source base name, the amount
    // with thousands separators in yen, then confidence to two decimals and the label.
    EXPECT_EQ(summaries, std::vector<std::string>{"[quotation_order_pair] order.pdf ← 見積_QU-77.xlsx：1,320,000 円"
                                                  "（confidence=0.90, label=quotation_amount）"});
    ASSERT_EQ(docs[0].cross_document_amount_candidates.size(), 1U);
    const auto& c = docs[0].cross_document_amount_candidates[0];
    EXPECT_EQ(c.target_file, "/in/order.pdf");
    EXPECT_EQ(c.source_file, "/in/見積_QU-77.xlsx");
    EXPECT_EQ(c.relation_type, "quotation_order_pair");
    // tax_treatment comes from the quotation's cross_doc_keys, not from the order's.
    EXPECT_EQ(c.tax_treatment, "tax_excluded");
    // Evidence order is source amount, relation and confidence, order number, filename id, and
    // then the reference-phrase line. That last line appears only when the order has
    // references_quotation set.
    EXPECT_EQ(c.evidence, (std::vector<std::string>{
                              "見積書 見積_QU-77.xlsx の記載金額 1,320,000 円",
                              "関連タイプ quotation_order_pair（confidence=0.90）",
                              "見積/注文番号一致：Q-77",
                              "ファイル名ID一致：['qu-77']",
                              "注文書本文に見積書参照表現あり（「見積書のとおり」等）",
                          }));
    EXPECT_EQ(
        c.reason,
        "見積書（見積_QU-77.xlsx）の記載金額を、関連付けられた purchase_order（order.pdf）の補完候補としました。");
    ASSERT_TRUE(docs[0].cross_document_primary_amount.has_value());
    EXPECT_EQ(docs[0].cross_document_primary_amount->evidence, c.evidence);

    // Without the phrase: the fixed warning, and no evidence line for it.
    std::vector<DeterminationResult> bare{doc("/in/q.xlsx", "quotation", 1000), doc("/in/o.txt", "order_sheet")};
    resolve_cross_document_amounts(bare, {relation("quotation_order_pair", bare[0], bare[1], 0.9)});
    ASSERT_EQ(bare[1].cross_document_amount_candidates.size(), 1U);
    EXPECT_EQ(bare[1].cross_document_amount_candidates[0].warnings,
              std::vector<std::string>{"本文上の明示的な見積書参照は未検出。引用関係を要確認。"});
    EXPECT_EQ(bare[1].cross_document_amount_candidates[0].evidence.size(), 2U);
}

// In an order_acceptance_pair the side with a Known amount supplies the side without one. An
// amount under NeedsReview counts as missing, so the order at 480,000 under review receives the
// acceptance's 500,000. When both or neither side is known, no candidate is made.
TEST(CrossDocumentAmountResolver, OrderAndAcceptanceTakeTheKnownSide) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> order_amount;
        AmountStatus order_status;
        std::optional<std::int64_t> acceptance_amount;
        const char* target;  // empty: no candidate
    };
    const std::vector<Case> cases{
        {"the acceptance takes the order's amount", 500000, AmountStatus::Known, std::nullopt, "/in/oa.txt"},
        {"the order takes the acceptance's amount", std::nullopt, AmountStatus::Known, 500000, "/in/po.txt"},
        {"an amount under review is not known", 480000, AmountStatus::NeedsReview, 500000, "/in/po.txt"},
        {"both known: none", 500000, AmountStatus::Known, 500000, ""},
        {"neither known: none", std::nullopt, AmountStatus::Known, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        std::vector<DeterminationResult> docs{doc("/in/po.txt", "purchase_order", c.order_amount),
                                              doc("/in/oa.txt", "order_acceptance", c.acceptance_amount)};
        // Overrides the Known status that doc always sets, so the under-review case can be built.
        if (docs[0].primary_amount) docs[0].primary_amount->amount_status = c.order_status;
        const auto summaries =
            resolve_cross_document_amounts(docs, {relation("order_acceptance_pair", docs[0], docs[1], 0.9)});
        // An empty target means no candidate and no summary are expected anywhere.
        const std::string target = c.target;
        EXPECT_EQ(summaries.size(), target.empty() ? 0U : 1U) << c.name;
        for (const auto& d : docs) {
            const bool is_target = d.file_path == target;
            EXPECT_EQ(d.cross_document_amount_candidates.size(), is_target ? 1U : 0U) << c.name << " " << d.file_path;
            EXPECT_EQ(d.cross_document_primary_amount.has_value(), is_target) << c.name << " " << d.file_path;
        }
    }

    // The second part runs at confidence 0.7: the candidate is NeedsReview, gets no promotion and
    // no warning, and shows the evidence rule for order_no versus filename_id.
    std::vector<DeterminationResult> docs{doc("/in/po.txt", "purchase_order"),
                                          doc("/in/oa.txt", "order_acceptance", 500000)};
    const KeyPoints matched{
        {"order_no", sides(RuleValue::text("PO-5"), RuleValue::text("PO-5"))},
        {"filename_id", RuleValue::map({{"common", RuleValue::list({RuleValue::text("po-5")})}})},
    };
    resolve_cross_document_amounts(docs, {relation("order_acceptance_pair", docs[0], docs[1], 0.7, matched)});
    ASSERT_EQ(docs[0].cross_document_amount_candidates.size(), 1U);
    const auto& c = docs[0].cross_document_amount_candidates[0];
    EXPECT_EQ(c.label, "order_acceptance_amount");
    EXPECT_EQ(c.amount_status, AmountStatus::NeedsReview);
    // The file-name line only stands in for a missing order number.
    EXPECT_EQ(c.evidence, (std::vector<std::string>{"order_acceptance（oa.txt）の記載金額 500,000 円",
                                                    "関連タイプ order_acceptance_pair（confidence=0.70）",
                                                    "注文/発注番号一致：PO-5"}));
    EXPECT_EQ(c.reason,
              "order_acceptance（oa.txt）の記載金額を、関連する purchase_order（po.txt）の補完候補としました。");
    EXPECT_TRUE(c.warnings.empty());
    EXPECT_FALSE(docs[0].cross_document_primary_amount.has_value());  // 0.7
}

// A basic_contract collects an individual_amount candidate from each related purchase_order,
// order_sheet or individual_contract that has an amount, whichever side it stands on. These are
// all NeedsReview with a fixed warning and are never promoted. An individual_sum candidate follows
// them, but it has no summary line.
TEST(CrossDocumentAmountResolver, MasterContractGetsIndividualAmountsAndTheirSum) {
    std::vector<DeterminationResult> docs{
        doc("/in/o1.txt", "purchase_order", 100000), doc("/in/master.txt", "basic_contract"),
        doc("/in/o2.txt", "order_sheet", 200000),    doc("/in/o3.txt", "individual_contract", 300000),
        doc("/in/o4.txt", "purchase_order"),  // no amount: no candidate
    };
    const auto summaries =
        resolve_cross_document_amounts(docs, {
                                                 relation("master_individual_pair", docs[1], docs[0], 0.9),
                                                 relation("master_individual_pair", docs[1], docs[2], 0.6),
                                                 relation("master_individual_pair", docs[3], docs[1], 0.8),
                                                 relation("master_individual_pair", docs[1], docs[4], 0.9),
                                             });
    EXPECT_EQ(
        summaries,
        (std::vector<std::string>{
            "[master_individual_pair] master.txt ← o1.txt：100,000 円（confidence=0.90, label=individual_amount）",
            "[master_individual_pair] master.txt ← o2.txt：200,000 円（confidence=0.60, label=individual_amount）",
            "[master_individual_pair] master.txt ← o3.txt：300,000 円（confidence=0.80, label=individual_amount）",
        }));
    const auto& cands = docs[1].cross_document_amount_candidates;
    // Four candidates: one for each of the three sources with an amount, in relation order, then
    // the sum last. o4 has no amount and adds nothing.
    ASSERT_EQ(cands.size(), 4U);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cands[i].label, "individual_amount") << i;
        EXPECT_EQ(cands[i].amount_status, AmountStatus::NeedsReview) << i;
        EXPECT_EQ(cands[i].warnings,
                  std::vector<std::string>{
                      "基本契約自体の記載金額として扱えるかは確認が必要です（第7号文書該当の可能性）。"});
    }
    EXPECT_EQ(cands[0].evidence, (std::vector<std::string>{"個別契約／発注書 o1.txt の記載金額 100,000 円",
                                                           "関連タイプ master_individual_pair（confidence=0.90）"}));
    EXPECT_EQ(cands[0].reason,
              "基本契約（master.txt）に関連する個別契約／発注書 （o1.txt）の金額を参考表示しています。"
              "基本契約自体の記載金額として扱えるかは確認が必要です。");

    // The sum is 100,000 + 200,000 + 300,000 = 600,000. Its confidence is 0.6, the lowest of the
    // three relations (0.9, 0.6, 0.8), and its source_file joins the base names.
    const auto& sum = cands[3];
    EXPECT_EQ(sum.label, "individual_sum");
    EXPECT_EQ(sum.target_file, "/in/master.txt");
    EXPECT_EQ(sum.source_file, "o1.txt, o2.txt, o3.txt");
    EXPECT_EQ(sum.relation_type, "master_individual_pair");
    EXPECT_EQ(sum.amount, 600000);
    EXPECT_EQ(sum.amount_status, AmountStatus::NeedsReview);
    EXPECT_DOUBLE_EQ(sum.confidence, 0.6);
    EXPECT_TRUE(sum.tax_treatment.empty());
    EXPECT_EQ(sum.evidence, (std::vector<std::string>{"対象：o1.txt, o2.txt, o3.txt", "合計：600,000 円"}));
    EXPECT_EQ(sum.reason,
              "関連する個別契約・発注書 3 件の金額合計を参考表示しています。"
              "ただし、基本契約書自体の記載金額として扱えるかは確認が必要です。");
    EXPECT_EQ(sum.warnings,
              std::vector<std::string>{"個別契約の合計は基本契約の記載金額に直結しません。"
                                       "基本契約本文に上限額・最低保証額・予定総額の明記があるかを確認してください。"});
    // Master-contract candidates never promote, even at 0.9, so no document gets a primary amount
    // or a note.
    for (const auto& d : docs) EXPECT_FALSE(d.cross_document_primary_amount.has_value()) << d.file_path;
    EXPECT_TRUE(docs[1].cross_document_amount_note.empty());

    // One individual amount makes no sum.
    std::vector<DeterminationResult> one{doc("/in/m.txt", "basic_contract"), doc("/in/o.txt", "purchase_order", 5)};
    resolve_cross_document_amounts(one, {relation("master_individual_pair", one[0], one[1], 0.9)});
    EXPECT_EQ(one[0].cross_document_amount_candidates.size(), 1U);
}

// The order receives two candidates, one from the quotation and one from the acceptance. Promotion
// takes the first one, in relation order, that passes the guards. At 0.9 the quotation wins; at
// 0.7 it fails the threshold and the acceptance's 1,100,000 at 0.95 is promoted instead.
TEST(CrossDocumentAmountResolver, PromotionTakesTheFirstEligibleCandidate) {
    const auto run = [](double quotation_confidence) {
        std::vector<DeterminationResult> docs{
            doc("/in/q.txt", "quotation", 1000000),
            doc("/in/po.txt", "purchase_order", std::nullopt, refers_to_quotation()),
            doc("/in/oa.txt", "order_acceptance", 1100000),
        };
        resolve_cross_document_amounts(docs, {relation("quotation_order_pair", docs[0], docs[1], quotation_confidence),
                                              relation("order_acceptance_pair", docs[1], docs[2], 0.95)});
        EXPECT_EQ(docs[1].cross_document_amount_candidates.size(), 2U);
        return docs[1].cross_document_primary_amount;
    };
    const auto both_eligible = run(0.9);
    ASSERT_TRUE(both_eligible.has_value());
    EXPECT_EQ(both_eligible->label, "quotation_amount");
    EXPECT_EQ(both_eligible->amount, 1000000);

    const auto first_too_weak = run(0.7);
    ASSERT_TRUE(first_too_weak.has_value());
    EXPECT_EQ(first_too_weak->label, "order_acceptance_amount");
    EXPECT_EQ(first_too_weak->amount, 1100000);
}

TEST(CrossDocumentAmountResolver, ConflictIsReadFromTheFirstRelationOfThePair) {
    std::vector<DeterminationResult> docs{doc("/in/q.txt", "quotation", 1000),
                                          doc("/in/po.txt", "purchase_order", std::nullopt, refers_to_quotation())};
    const KeyPoints conflict{{"order_no", sides(RuleValue::text("A"), RuleValue::text("B"))}};
    // The second relation's candidate passes every other guard, but the pair's first relation has a
    // conflicting point, in the other orientation.
    resolve_cross_document_amounts(docs, {relation("quotation_order_pair", docs[1], docs[0], 0.6, {}, conflict),
                                          relation("quotation_order_pair", docs[0], docs[1], 0.9)});
    EXPECT_EQ(docs[1].cross_document_amount_candidates.size(), 2U);
    EXPECT_FALSE(docs[1].cross_document_primary_amount.has_value());
}

TEST(CrossDocumentAmountResolver, DocumentsAreFoundByPath) {
    // A relation naming a file that is not among the documents does nothing.
    std::vector<DeterminationResult> docs{doc("/in/q.txt", "quotation", 1000), doc("/in/po.txt", "purchase_order")};
    DeterminationResult ghost = doc("/in/ghost.txt", "quotation", 9999);
    // The source path matches no input document, so there is no summary and no candidate.
    EXPECT_TRUE(resolve_cross_document_amounts(docs, {relation("quotation_order_pair", ghost, docs[1], 0.9)}).empty());
    EXPECT_TRUE(docs[1].cross_document_amount_candidates.empty());

    // Of two documents under one path, the first is the one used.
    std::vector<DeterminationResult> twice{doc("/in/q.txt", "quotation", 1000),
                                           doc("/in/po.txt", "purchase_order", std::nullopt, refers_to_quotation()),
                                           doc("/in/po.txt", "purchase_order", std::nullopt, refers_to_quotation())};
    // The lookup by path returns the first of the two documents at "/in/po.txt"; the duplicate at
    // index 2 is left untouched.
    resolve_cross_document_amounts(twice, {relation("quotation_order_pair", twice[0], twice[1], 0.9)});
    EXPECT_EQ(twice[1].cross_document_amount_candidates.size(), 1U);
    EXPECT_TRUE(twice[1].cross_document_primary_amount.has_value());
    EXPECT_TRUE(twice[2].cross_document_amount_candidates.empty());

    // Types without an amount rule make no candidate; a target with its own amount keeps it.
    std::vector<DeterminationResult> own{doc("/in/q.txt", "quotation", 1000),
                                         doc("/in/po.txt", "purchase_order", 2000, refers_to_quotation()),
                                         doc("/in/spec.txt", "attachment")};
    // A contract_attachment_pair has no amount rule, so only the quotation relation produces a
    // summary.
    const auto summaries =
        resolve_cross_document_amounts(own, {relation("quotation_order_pair", own[0], own[1], 0.9),
                                             relation("contract_attachment_pair", own[0], own[2], 0.9)});
    EXPECT_EQ(summaries.size(), 1U);
    EXPECT_EQ(own[1].cross_document_amount_candidates.size(), 1U);
    // An order that already has its own amount still receives the candidate, but it is not
    // promoted. Its primary_amount keeps its own 2000.
    EXPECT_FALSE(own[1].cross_document_primary_amount.has_value());
    EXPECT_EQ(own[1].primary_amount->value, 2000);
}

}  // namespace
}  // namespace orvanta
