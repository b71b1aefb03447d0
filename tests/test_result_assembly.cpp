/*
 * Tests assemble_result, which combines PipelineValues with a RuleSet into a result record of
 * review points, warnings, evidence lines and copied fields. everything() raises every general
 * review-point block at once. Each test then either checks the full order or changes a single part
 * and checks where its text lands or that nothing appears. Rule sections are given to make_rules
 * as a name plus text, and only the sections a test needs are filled.
 */
#include <gtest/gtest.h>

#include "app/base/errors.hpp"
#include "app/pipeline/result_assembly.hpp"
#include "rule_set_builder.hpp"

namespace orvanta {
namespace {

using test::make_rules;
using Strings = std::vector<std::string>;

// Level and score are fixed, so only the id and evidence vary. The evidence strings reappear
// verbatim in the result's evidence list.
ArticleCandidate cand(std::string id, Strings evidence) {
    ArticleCandidate c;
    c.article_id = std::move(id);
    c.level = ArticleLevel::High;
    c.score = 0.8;
    c.evidence = std::move(evidence);
    return c;
}

Tag tag(std::string name) {
    Tag t;
    t.tag = std::move(name);
    t.score = 1.0;
    return t;
}

// Every review-point block of the general part raised at once.
PipelineValues everything() {
    PipelineValues v;
    v.file_path = "docs/a.txt";
    v.file_type = "txt";
    v.delivery_mode = "電子契約のみ";
    v.document_title = "業務委託契約書";
    v.document_kind = "contract";
    v.tags = {tag("deliverable")};
    v.candidates = {cand("article_2", {"[成果物] a2"}), cand("article_7", {"[継続] a7-1", "[継続] a7-2"}),
                    cand("non_taxable_mandate", {"[委任] m"})};
    // main and subs index into candidates: main 1 is article_7, and subs {2, 0} are
    // non_taxable_mandate then article_2. This order sets the evidence order in EvidenceInOrder
    // and the subs() order in ResultRecordFields.
    v.resolution.main = 1;
    v.resolution.subs = {2, 0};
    v.resolution.risk_level = RiskLevel::Caution;
    AmountCandidate amt;
    amt.label = "unit_price";
    amt.value = 5000;
    // A NeedsReview status raises the amount-confirmation point; a Known status raises nothing, as
    // QuietBlocks shows.
    amt.amount_status = AmountStatus::NeedsReview;
    v.primary_amount = amt;
    v.amount_candidates = {amt};
    v.flags.is_change_agreement = true;
    v.flags.change_hits = {"変更覚書", "覚書"};
    // In each triple, the first item is the matched phrase and the second is the label. The review
    // point quotes the label in 「」 with the phrase as its matched term.
    v.flags.reference_hits = {{"別紙のとおり", "別紙", "attachment"}, {"基本契約に基づき", "基本契約", ""}};
    v.flags.acceptance_columns = {"請書欄", "受注者押印欄"};
    v.flags.important_changes = {{"委託料", "委託料"}, {"納期", "納期"}};
    v.flags.order_doc_low = true;  // both order flags set only to show the order of their points
    v.flags.order_doc_with_columns = true;
    v.flags.has_electronic_only = true;
    // This flag yields both a review point and a warning, and the warning is appended after
    // warning_messages.
    v.excel_mismatch = true;
    v.warning_messages = {"警告1", "警告2"};
    v.estimated_tax = 400;
    v.tax_note = "税額メモ";
    return v;
}

TEST(ResultAssembly, ReviewPointsInBlockOrder) {
    // The review points listed in the change_agreement section come first, ahead of the
    // important-changes point built from the flags.
    const RuleSet rules = make_rules({{"change_agreement", "review_points: [原契約を確認, 変更内容を確認]\n"}});
    const auto r = assemble_result(everything(), rules);
    EXPECT_EQ(r.needs_review_points,
              (Strings{
                  "原契約を確認",
                  "変更内容を確認",
                  "変更覚書で変更が検出された重要事項：委託料, 納期（印紙税上の重要事項に該当する可能性）",
                  "引用先文書「別紙」（一致語：別紙のとおり）の内容確認",
                  "引用先文書「基本契約」（一致語：基本契約に基づき）の内容確認",
                  "記載金額の確定（個別契約・別紙見積・単価のみ等の解消）",
                  "注文書／申込書系の場合、対応する請書の有無・運用の確認",
                  "受注者側の構造要素を検出（請書欄、受注者押印欄）。請書相当の運用となっていないか実態確認が必要。",
                  "実運用で紙原本の作成・交付が一切発生しないか",
                  "継続的取引基本契約の要素と成果物完成・納品・検収の要素が併存しているため、"
                  "第2号文書と第7号文書の関係を確認してください。",
                  "Excel 推奨額と本文抽出額が食い違うため、いずれが正しい記載金額か原本確認が必要です。",
              }));
    // Supplied warnings keep their order, and the workbook-mismatch warning follows them.
    EXPECT_EQ(r.warnings,
              (Strings{"警告1", "警告2",
                       "Excel 表構造から選定した記載金額候補と、テキスト抽出による候補が大きく食い違っています。"
                       "セル位置・文中表記の両方を原本でご確認ください。"}));
}

// The receipt-title point follows the general points, before the article 7 point; the receipt block
// comes after every other block, before the PDF and workbook points.
TEST(ResultAssembly, ReceiptPointsInTheirPlaces) {
    PipelineValues v = everything();
    // Both settings are needed here: the title flag adds the receipt-title point, and a detected
    // receipt analysis adds the receipt block.
    v.resolve_flags.has_receipt_title = true;
    v.analyses.receipt.emplace();
    v.analyses.receipt->detected = true;
    const auto points = assemble_result(v, make_rules({})).needs_review_points;
    // Finds the first point that starts with the prefix, because rfind at position 0 only matches
    // there. EXPECT_NE does not stop the test, so a missing point yields the end index and the
    // checks below it fail too.
    const auto at = [&](std::string_view start) {
        const auto it =
            std::find_if(points.begin(), points.end(), [&](const std::string& p) { return p.rfind(start, 0) == 0; });
        EXPECT_NE(it, points.end()) << start;
        return it - points.begin();
    };
    const auto electronic = at("実運用で紙原本");
    const auto receipt_title = at("領収書・受取書のタイトルが付されている一方");
    const auto article7 = at("継続的取引基本契約の要素と");
    const auto receipt_block = at("売上代金か売上代金以外");
    const auto excel = at("Excel 推奨額と本文抽出額");
    // Each point must sit directly after the previous one, which pins all five placements in a
    // single chain.
    EXPECT_EQ(receipt_title, electronic + 1);
    EXPECT_EQ(article7, receipt_title + 1);
    EXPECT_EQ(receipt_block, article7 + 1);
    EXPECT_EQ(excel, receipt_block + 1);
}

TEST(ResultAssembly, EvidenceInOrder) {
    const auto r = assemble_result(everything(), make_rules({}));
    // Candidate evidence comes first, main then subs. After it come the flag lines in a fixed
    // order: change hits, reference phrases (the first item of each triple), acceptance columns,
    // then important-change names.
    EXPECT_EQ(r.evidence, (Strings{"[継続] a7-1", "[継続] a7-2", "[委任] m", "[成果物] a2",
                                   "[変更覚書検出] 変更覚書, 覚書", "[引用検出] 別紙のとおり, 基本契約に基づき",
                                   "[受注者構造要素] 請書欄, 受注者押印欄", "[重要事項変更] 委託料, 納期"}));
}

TEST(ResultAssembly, ReviewPointTemplateFromTheRules) {
    // The template fills {label} and {term}. An unknown placeholder such as {labl} does not fail
    // in make_rules; it throws RuleLoadError only when assemble_result formats the point.
    const RuleSet rules = make_rules({{"reference_rules", "review_point_template: \"{label}（{term}）を確認\"\n"}});
    PipelineValues v;
    v.flags.reference_hits = {{"別紙のとおり", "別紙", ""}};
    EXPECT_EQ(assemble_result(v, rules).needs_review_points, Strings{"別紙（別紙のとおり）を確認"});
    const RuleSet bad = make_rules({{"reference_rules", "review_point_template: \"{labl}\"\n"}});
    EXPECT_THROW(assemble_result(v, bad), RuleLoadError);
}

TEST(ResultAssembly, QuietBlocks) {
    PipelineValues v;
    // One detection term, too few for an amendment: no amendment review point, but the evidence line.
    v.flags.change_hits = {"覚書"};
    // An amendment without review points in the rules and without important changes adds nothing.
    PipelineValues amendment;
    amendment.flags.is_change_agreement = true;
    amendment.flags.change_hits = {"変更覚書", "覚書"};
    // A known primary amount and an absent one add nothing.
    AmountCandidate known;
    known.value = 1;
    known.amount_status = AmountStatus::Known;
    PipelineValues with_known;
    with_known.primary_amount = known;
    // Article 7 with completion tags only matters as the main candidate.
    PipelineValues art7_sub;
    art7_sub.tags = {tag("construction_work")};
    art7_sub.candidates = {cand("article_2", {}), cand("article_7", {})};
    // Here article_2 is main and article_7 only a sub, so the tagged article 7 point stays silent,
    // unlike everything(), where article_7 is main.
    art7_sub.resolution.main = 0;
    art7_sub.resolution.subs = {1};

    const RuleSet rules = make_rules({});
    const auto r = assemble_result(v, rules);
    EXPECT_TRUE(r.needs_review_points.empty());
    // A single change hit still produces its evidence line, even though it raises no review point.
    EXPECT_EQ(r.evidence, Strings{"[変更覚書検出] 覚書"});
    EXPECT_TRUE(assemble_result(amendment, rules).needs_review_points.empty());
    EXPECT_EQ(assemble_result(amendment, rules).evidence, Strings{"[変更覚書検出] 変更覚書, 覚書"});
    EXPECT_TRUE(assemble_result(with_known, rules).needs_review_points.empty());
    EXPECT_TRUE(assemble_result(PipelineValues{}, rules).needs_review_points.empty());
    EXPECT_TRUE(assemble_result(art7_sub, rules).needs_review_points.empty());
}

// The reduced-rate texts are appended after the result's own texts. Repeats are dropped whether
// they repeat each other or a text already present.
TEST(ResultAssembly, ReducedRateTextsMergedWithoutRepeats) {
    PipelineValues v = everything();
    ReducedTaxAnalysis reduced;
    reduced.is_candidate = true;
    reduced.warnings = {"警告2", "軽減候補です", "軽減候補です"};
    reduced.needs_review_points = {"実運用で紙原本の作成・交付が一切発生しないか", "契約日を確認"};
    reduced.evidence = {"[成果物] a2", "[軽減確定] 規則"};
    v.reduced_tax_analysis = reduced;
    const auto r = assemble_result(v, make_rules({}));
    // The last two warnings are the mismatch warning and a single "軽減候補です". So "警告2", already
    // present, is not added again, and the doubled text collapses to one.
    EXPECT_EQ(Strings(r.warnings.end() - 2, r.warnings.end()),
              (Strings{"Excel 表構造から選定した記載金額候補と、テキスト抽出による候補が大きく食い違っています。"
                       "セル位置・文中表記の両方を原本でご確認ください。",
                       "軽減候補です"}));
    // The new review point "契約日を確認" lands at the end, while the already-present point keeps its
    // single earlier place.
    EXPECT_EQ(r.needs_review_points.back(), "契約日を確認");
    EXPECT_EQ(std::count(r.needs_review_points.begin(), r.needs_review_points.end(),
                         "実運用で紙原本の作成・交付が一切発生しないか"),
              1);
    EXPECT_EQ(r.evidence.back(), "[軽減確定] 規則");
    EXPECT_EQ(std::count(r.evidence.begin(), r.evidence.end(), "[成果物] a2"), 1);
}

// Checks the copied fields. main() and subs() resolve the stored indexes. The single change
// analysis becomes a one-element list. The date model fills contract_date_analysis. Fields the
// input never set stay empty.
TEST(ResultAssembly, ResultRecordFields) {
    PipelineValues v = everything();
    ChangeAmountAnalysis change;
    change.after_amount = 10;
    v.change_amount = change;
    ContractDateAnalysisModel date;
    date.date_iso = "2024-04-01";
    v.contract_date_model = date;
    const auto r = assemble_result(v, make_rules({}));
    EXPECT_EQ(r.file_path, "docs/a.txt");
    EXPECT_EQ(r.file_type, "txt");
    EXPECT_EQ(r.document_title, "業務委託契約書");
    EXPECT_EQ(r.document_kind, "contract");
    EXPECT_EQ(r.delivery_mode, "電子契約のみ");
    ASSERT_NE(r.main(), nullptr);
    EXPECT_EQ(r.main()->article_id, "article_7");
    ASSERT_EQ(r.subs().size(), 2u);
    EXPECT_EQ(r.subs()[0]->article_id, "non_taxable_mandate");
    EXPECT_EQ(r.subs()[1]->article_id, "article_2");
    EXPECT_EQ(r.risk_level, RiskLevel::Caution);
    EXPECT_EQ(r.estimated_tax, std::optional<std::int64_t>(400));
    EXPECT_EQ(r.estimated_tax_note, "税額メモ");
    ASSERT_EQ(r.change_amount_analyses.size(), 1u);
    EXPECT_EQ(r.change_amount_analyses[0].after_amount, std::optional<std::int64_t>(10));
    ASSERT_TRUE(r.contract_date_analysis);
    EXPECT_EQ(r.contract_date_analysis->date_iso, "2024-04-01");
    EXPECT_FALSE(r.reduced_tax_analysis);
    EXPECT_FALSE(r.pdf_page_count);
    EXPECT_FALSE(r.pdf_extractable);
    EXPECT_FALSE(r.pdf_quality);
    EXPECT_FALSE(r.practical_checklist);
}

}  // namespace
}  // namespace orvanta
