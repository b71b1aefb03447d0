/*
 * Checks the steps that carry PDF and workbook extracts into a determination: how a workbook's
 * recommended amount replaces the text amount, how PDF quality raises risk and adds messages, and
 * which evidence lines and fields are assembled from each extract. The unit tests build PdfExtract
 * and ExcelExtract values by hand and call each step directly. The Pipeline tests read fixture
 * files through read_any or run_determination with the shipped rules, so they cover the same steps
 * end to end. They also cover the early return for a PDF with no extractable text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/analysis/normalizer.hpp"
#include "app/pipeline/document_extracts.hpp"
#include "app/pipeline/engine.hpp"
#include "app/rules/rule_loader.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using test::fixture;
using test::TempDir;

// The single warning a text-less one-page PDF yields; PdfPipeline.PdfWithoutTextEndsEarly expects
// exactly this list.
const std::string SCANNED_NOTE =
    "このPDFはテキスト抽出できませんでした。（全1ページ、抽出文字数 0 文字）スキャンPDF・画像PDFの可能性があります。"
    "OCR未対応のため判定できません。";

// A text-extracted candidate to stand as the previous primary amount; only value and status vary
// between cases.
AmountCandidate amount(std::optional<std::int64_t> value, AmountStatus status = AmountStatus::Known) {
    AmountCandidate a;
    a.label = "contract_amount";
    a.display = "契約金額";
    a.value = value;
    a.amount_status = std::move(status);
    return a;
}

// A workbook extract whose recommendation carries a source cell on sheet 注文書 at F14, so raw_text
// can be checked as "注文書!F14".
ExcelExtract recommending(std::int64_t value, AmountStatus status = AmountStatus::Known) {
    ExcelExtract ex;
    ex.recommended_primary_label = "小計（税抜）";
    ex.recommended_primary_value = value;
    ex.recommended_primary_source = CellRef{"注文書", "F14", CellValue(value), "小計"};
    ex.recommended_primary_status = status;
    ex.recommended_primary_note = "小計（税抜）の説明";
    return ex;
}

TEST(ExcelOverride, NewPrimaryAndDisplacedAmount) {
    // An extract with no recommended value gives no override, even when a text amount exists.
    EXPECT_FALSE(excel_structure_override(ExcelExtract{}, amount(5000)).has_value());

    // With no previous amount there is nothing to displace and nothing to compare, so
    // excel_mismatch stays false.
    const auto o = excel_structure_override(recommending(1730000), std::nullopt);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->primary.label, "excel_structure");
    EXPECT_EQ(o->primary.display, "記載金額（Excel 表構造：小計（税抜））");
    EXPECT_EQ(o->primary.value, 1730000);
    EXPECT_EQ(o->primary.raw_text, "注文書!F14");
    EXPECT_DOUBLE_EQ(o->primary.confidence, 0.9);
    EXPECT_EQ(o->primary.amount_status, AmountStatus::Known);
    EXPECT_EQ(o->primary.note, "小計（税抜）の説明");
    EXPECT_EQ(o->excel_primary_note, "小計（税抜）の説明");
    EXPECT_FALSE(o->displaced.has_value());
    EXPECT_FALSE(o->excel_mismatch);

    // A NeedsReview recommendation with its source cell removed gets confidence 0.5 instead of 0.9
    // and an empty raw_text.
    ExcelExtract unit = recommending(8000, AmountStatus::NeedsReview);
    unit.recommended_primary_source.reset();
    const auto u = excel_structure_override(unit, std::nullopt);
    EXPECT_DOUBLE_EQ(u->primary.confidence, 0.5);
    EXPECT_EQ(u->primary.amount_status, AmountStatus::NeedsReview);
    EXPECT_EQ(u->primary.raw_text, "");
}

// A mismatch needs the absolute difference over 100,000 and the ratio to the recommendation over a
// tenth, both strictly.
TEST(ExcelOverride, MismatchNeedsBothLimitsExceeded) {
    struct Case {
        std::string name;
        std::int64_t recommended;
        std::optional<AmountCandidate> previous;
        bool displaced;
        bool mismatch;
    };
    // Worked limits: 200,000 against 300,001 differs by 100,001, half the recommendation, so it is
    // a mismatch; 300,000 differs by exactly 100,000 and is not. 2,000,000 against 2,200,000
    // differs by 200,000, but that is exactly a tenth, so no mismatch. 2,200,001 is a mismatch. A
    // previous amount below the recommendation counts the same way. A previous amount that needs
    // review or has no value is still displaced but never flagged. An equal value is dropped
    // rather than displaced.
    const std::vector<Case> cases{
        {"same value: dropped", 200000, amount(200000), false, false},
        {"difference 100,001 and half", 200000, amount(300001), true, true},
        {"difference exactly 100,000", 200000, amount(300000), true, false},
        {"ratio exactly a tenth", 2000000, amount(2200000), true, false},
        {"ratio just over a tenth", 2000000, amount(2200001), true, true},
        {"below the recommendation", 2000000, amount(1000000), true, true},
        {"previous needs review", 100, amount(5000000, AmountStatus::NeedsReview), true, false},
        {"previous without value", 100, amount(std::nullopt, AmountStatus::Unknown), true, false},
        {"recommendation zero", 0, amount(100001), true, true},
        {"no previous", 100, std::nullopt, false, false},
    };
    // When displaced is set, the displaced candidate keeps the previous value unchanged.
    for (const auto& c : cases) {
        const auto o = excel_structure_override(recommending(c.recommended), c.previous);
        ASSERT_TRUE(o.has_value()) << c.name;
        EXPECT_EQ(o->displaced.has_value(), c.displaced) << c.name;
        if (o->displaced) {
            EXPECT_EQ(o->displaced->value, c.previous->value) << c.name;
        }
        EXPECT_EQ(o->excel_mismatch, c.mismatch) << c.name;
    }
}

// Poor and caution quality each lift Safe to Caution but never lower HighRisk, and leave Unknown
// alone. Good, unextractable and no PDF change nothing and return false.
TEST(RiskAdjustments, PdfQuality) {
    struct Case {
        std::string quality;  // empty: no PDF
        RiskLevel level;
        bool warn;
        RiskLevel after;
    };
    const std::vector<Case> cases{
        {"poor", RiskLevel::Safe, true, RiskLevel::Caution},
        {"caution", RiskLevel::Safe, true, RiskLevel::Caution},
        {"caution", RiskLevel::HighRisk, true, RiskLevel::HighRisk},
        {"poor", RiskLevel::Unknown, true, RiskLevel::Unknown},
        {"good", RiskLevel::Safe, false, RiskLevel::Safe},
        {"unextractable", RiskLevel::Safe, false, RiskLevel::Safe},
        {"", RiskLevel::Safe, false, RiskLevel::Safe},
    };
    for (const auto& c : cases) {
        PdfExtract pdf;
        pdf.quality = c.quality;
        RiskLevel level = c.level;
        // The return value says whether a warning is due; the level is changed in place through
        // the reference.
        EXPECT_EQ(adjust_risk_for_pdf_quality(c.quality.empty() ? nullptr : &pdf, level), c.warn) << c.quality;
        EXPECT_EQ(level, c.after) << c.quality << " " << c.level;
    }
}

// Caution and poor give different wordings. Each is filled with the quality name and the
// short-line ratio as a whole percent. Good quality gives no message.
TEST(ExtractMessages, PdfQuality) {
    PdfExtract pdf;
    pdf.quality = "caution";
    pdf.short_line_ratio = 0.35;
    auto m = pdf_quality_message(pdf);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->warning,
              "PDFのレイアウトに段組み・表形式の可能性があります（quality=caution、短行比率 35%）。"
              "読取り内容の正確性は原本でご確認ください。");
    EXPECT_EQ(m->review_point, "PDFレイアウトの読取り精度を原本で確認してください。");

    pdf.quality = "poor";
    // 0.456 is 45.6 percent and shows as 46%.
    pdf.short_line_ratio = 0.456;
    m = pdf_quality_message(pdf);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(
        m->warning,
        "PDFの抽出品質が低い可能性があります（quality=poor、短行比率 46%）。スキャン/画像PDFや段組み・表形式により"
        "語が分断されている可能性があります。判定結果は要確認です。");
    EXPECT_EQ(m->review_point, "PDF抽出品質が低いため、原本での再確認を推奨します。");

    pdf.quality = "good";
    EXPECT_FALSE(pdf_quality_message(pdf).has_value());

    // Halves go to the even neighbour.
    EXPECT_EQ(ratio_percent(0.125), "12%");
    // 12.5 rounds down to 12 and 37.5 rounds up to 38, because a half goes to the even neighbour.
    EXPECT_EQ(ratio_percent(0.375), "38%");
    EXPECT_EQ(ratio_percent(0.0), "0%");
}

// A nonzero char_count makes the PDF extractable. The note shows the ratio 0.3125 as 31% and the
// average of 433.5 characters as 434.
TEST(Assembly, PdfFieldsAndEvidence) {
    PdfExtract pdf;
    pdf.page_count = 3;
    pdf.char_count = 1301;
    pdf.quality = "caution";
    pdf.short_line_ratio = 0.3125;
    pdf.avg_chars_per_page = 433.5;
    const PdfAssembly a = pdf_assembly(pdf);
    EXPECT_EQ(a.pdf_page_count, 3);
    EXPECT_TRUE(a.pdf_extractable);
    EXPECT_EQ(a.pdf_quality, "caution");
    EXPECT_EQ(a.pdf_quality_note, "quality=caution, 短行比率=31%, 平均434文字/ページ");
    EXPECT_EQ(a.evidence, "[PDF] 全3ページ、1301 文字抽出（品質=caution）");
}

// The recommendation's note is passed in, so the evidence ends with a recommended-amount line and
// a reason line. With an empty detected title the first title candidate becomes document_title.
TEST(Assembly, ExcelEvidenceOfAnOrderForm) {
    const ExcelExtract ex = read_excel(fixture("xlsx") / "subtotal_and_tax.xlsx");
    const auto o = excel_structure_override(ex, std::nullopt);
    const ExcelAssembly a = excel_assembly(ex, "", o->excel_primary_note);
    EXPECT_EQ(a.document_title, "注文書");
    EXPECT_EQ(a.excel_structure_note, "小計（税抜）100,000 円を記載金額候補としました（注文書!B3、消費税額が別記）。");
    EXPECT_EQ(a.evidence,
              (std::vector<std::string>{
                  "[Excel 帳票タイトル候補] 注文書",
                  "[Excel 帳票タイトル候補] 注文書 No.123",
                  "[Excel 合計候補] 合計 110000 (注文書!B5)",
                  "[Excel 小計候補] 小計 100000 (注文書!B3)",
                  "[Excel 消費税候補] 消費税 10000 (注文書!B4)",
                  "[Excel 承諾・押印欄] 受注者承諾欄 (注文書!A7)",
                  "[Excel 承諾・押印欄] 印 (注文書!C7)",
                  "[Excel 推奨記載金額] 小計（税抜） 100,000 円 (注文書!B3)",
                  "[Excel 推奨理由] 小計（税抜）100,000 円を記載金額候補としました（注文書!B3、消費税額が別記）。",
              }));

    // A detected title is kept.
    EXPECT_EQ(excel_assembly(ex, "発注書", "").document_title, "発注書");
}

// Four of every kind and six totals, to show the cap on each evidence group: three for titles,
// tables, subtotals, tax and acceptance cells, and five for totals. The groups come out in a fixed
// order.
TEST(Assembly, ExcelEvidenceLimitsAndDefaults) {
    ExcelExtract ex;
    for (int i = 1; i <= 4; ++i) {
        ex.title_candidates.push_back("候補" + std::to_string(i));
        ex.detected_tables.push_back({"S", i, {{"品名", 1}, {"金額", 3}}, {i + 1, i + 2}});
        ex.subtotal_cells.push_back({"S", "B" + std::to_string(i), CellValue(std::int64_t{i}), "小計"});
        ex.tax_amount_cells.push_back({"S", "C" + std::to_string(i), CellValue(std::int64_t{i}), "消費税"});
        ex.acceptance_cells.push_back({"S", "D" + std::to_string(i), CellValue(std::string("印")), "印"});
    }
    // The first total has no label, and its evidence line falls back to 金額.
    for (int i = 1; i <= 6; ++i) {
        ex.total_amount_cells.push_back({"S", "E" + std::to_string(i), CellValue(1234.5), i == 1 ? "" : "合計"});
    }
    // With no recommended value and an empty note, no recommended-amount or reason line is added
    // and excel_structure_note stays empty.
    const ExcelAssembly a = excel_assembly(ex, "", "");
    EXPECT_EQ(a.document_title, "候補1");
    EXPECT_EQ(a.excel_structure_note, "");
    const std::vector<std::string> expected{
        "[Excel 帳票タイトル候補] 候補1",
        "[Excel 帳票タイトル候補] 候補2",
        "[Excel 帳票タイトル候補] 候補3",
        "[Excel 表構造] シート「S」のヘッダ行=1 (品名=列1, 金額=列3)、明細行 2 件",
        "[Excel 表構造] シート「S」のヘッダ行=2 (品名=列1, 金額=列3)、明細行 2 件",
        "[Excel 表構造] シート「S」のヘッダ行=3 (品名=列1, 金額=列3)、明細行 2 件",
        "[Excel 合計候補] 金額 1234.5 (S!E1)",  // a total without a label
        "[Excel 合計候補] 合計 1234.5 (S!E2)",
        "[Excel 合計候補] 合計 1234.5 (S!E3)",
        "[Excel 合計候補] 合計 1234.5 (S!E4)",
        "[Excel 合計候補] 合計 1234.5 (S!E5)",
        "[Excel 小計候補] 小計 1 (S!B1)",
        "[Excel 小計候補] 小計 2 (S!B2)",
        "[Excel 小計候補] 小計 3 (S!B3)",
        "[Excel 消費税候補] 消費税 1 (S!C1)",
        "[Excel 消費税候補] 消費税 2 (S!C2)",
        "[Excel 消費税候補] 消費税 3 (S!C3)",
        "[Excel 承諾・押印欄] 印 (S!D1)",
        "[Excel 承諾・押印欄] 印 (S!D2)",
        "[Excel 承諾・押印欄] 印 (S!D3)",
    };
    EXPECT_EQ(a.evidence, expected);
}

// Upper-case extensions still dispatch, and file_type is reported in lower case.
TEST(Pipeline, ReadAnyDispatchesPdfAndWorkbooks) {
    TempDir dir;
    std::filesystem::copy_file(fixture("pdf") / "broken_words.pdf", dir / "REPORT.PDF");
    std::filesystem::copy_file(fixture("xlsx") / "macro.xlsm", dir / "order.XLSM");
    std::filesystem::copy_file(fixture("xlsx") / "subtotal_and_tax.xlsx", dir / "order.xlsx");

    const ReadResult pdf = read_any(dir / "REPORT.PDF");
    EXPECT_EQ(pdf.file_type, "pdf");
    ASSERT_TRUE(pdf.pdf.has_value());
    EXPECT_FALSE(pdf.excel.has_value());
    EXPECT_NE(pdf.text, "");
    // After read_any the extract's own text is empty, because the document text is moved into
    // ReadResult.text.
    EXPECT_EQ(pdf.pdf->text, "");  // moved out: the document's text is held once

    const ReadResult xlsm = read_any(dir / "order.XLSM");
    EXPECT_EQ(xlsm.file_type, "xlsm");
    ASSERT_TRUE(xlsm.excel.has_value());
    EXPECT_NE(xlsm.text, "");
    EXPECT_EQ(xlsm.excel->text, "");

    const ReadResult xlsx = read_any(dir / "order.xlsx");
    EXPECT_EQ(xlsx.file_type, "xlsx");
    EXPECT_EQ(xlsx.excel->recommended_primary_value, 100000);
    EXPECT_FALSE(xlsx.pdf.has_value());
}

// A PDF without extractable text returns before any analysis. Tags, articles, amounts and evidence
// stay empty, risk is Unknown, and only the page count and the delivery mode are filled.
TEST(Pipeline, PdfWithoutTextEndsEarly) {
    const RuleSet rules = load_rules(test::shipped_rules_dir());
    const auto path = fixture("pdf") / "scanned.pdf";
    // The third argument is the delivery mode, and it is copied to the result even on this early
    // path.
    const DeterminationResult r = run_determination(path, rules, "電子契約のみ");
    EXPECT_EQ(r.file_path, path.string());
    EXPECT_EQ(r.file_type, "pdf");
    EXPECT_EQ(r.document_title, "");
    EXPECT_EQ(r.document_kind, "unknown");
    EXPECT_FALSE(r.contract_formation.has_value());
    EXPECT_TRUE(r.tags.empty());
    EXPECT_TRUE(r.article_candidates.empty());
    EXPECT_FALSE(r.main_candidate.has_value());
    EXPECT_TRUE(r.amount_candidates.empty());
    EXPECT_FALSE(r.primary_amount.has_value());
    EXPECT_FALSE(r.estimated_tax.has_value());
    EXPECT_EQ(r.estimated_tax_note, "テキスト抽出不能のため税額算定を行いません。");
    EXPECT_EQ(r.risk_level, RiskLevel::Unknown);
    EXPECT_EQ(r.warnings, std::vector<std::string>{SCANNED_NOTE});
    EXPECT_EQ(
        r.needs_review_points,
        (std::vector<std::string>{"PDFをテキスト抽出可能な形で再保存するか、OCR後に再判定してください。",
                                  "原本（紙）または別形式（.docx／.txt）の文書があれば併せて確認してください。"}));
    EXPECT_TRUE(r.evidence.empty());
    EXPECT_EQ(r.delivery_mode, "電子契約のみ");
    EXPECT_EQ(r.pdf_page_count, 1);
    EXPECT_EQ(r.pdf_extractable, false);
    EXPECT_FALSE(r.pdf_quality.has_value());
    EXPECT_FALSE(r.practical_checklist.has_value());
    EXPECT_FALSE(r.cross_doc_keys.has_value());
}

// The workbook's subtotal beside its tax overrides the larger text amount, whose difference
// exceeds both mismatch limits.
TEST(Pipeline, WorkbookAmountReplacesTheTextAmount) {
    const RuleSet rules = load_rules(test::shipped_rules_dir());
    // The text states 5,500,000 yen; the sheet has a subtotal of 1,000,000 beside its tax.
    const DeterminationResult r = run_determination(fixture("xlsx") / "mismatch.xlsx", rules);
    EXPECT_EQ(r.file_type, "xlsx");
    ASSERT_TRUE(r.primary_amount.has_value());
    EXPECT_EQ(r.primary_amount->label, "excel_structure");
    EXPECT_EQ(r.primary_amount->value, 1000000);
    EXPECT_EQ(r.primary_amount->raw_text, "注文書!B4");
    // The displaced text amount is kept at the end of the candidates.
    ASSERT_FALSE(r.amount_candidates.empty());
    EXPECT_EQ(r.amount_candidates.back().value, 5500000);
    // The mismatch raises risk above Safe and appends its warning and review point last.
    EXPECT_NE(r.risk_level, RiskLevel::Safe);
    EXPECT_EQ(r.warnings.back(),
              "Excel 表構造から選定した記載金額候補と、テキスト抽出による候補が大きく食い違っています。"
              "セル位置・文中表記の両方を原本でご確認ください。");
    EXPECT_EQ(r.needs_review_points.back(),
              "Excel 推奨額と本文抽出額が食い違うため、いずれが正しい記載金額か原本確認が必要です。");
    EXPECT_EQ(r.excel_structure_note,
              "小計（税抜）1,000,000 円を記載金額候補としました（注文書!B4、消費税額が別記）。");
    // The recommended-amount and reason lines are the final two evidence entries.
    ASSERT_GE(r.evidence.size(), 2u);
    EXPECT_EQ(r.evidence[r.evidence.size() - 2], "[Excel 推奨記載金額] 小計（税抜） 1,000,000 円 (注文書!B4)");
    EXPECT_EQ(r.evidence.back(),
              "[Excel 推奨理由] 小計（税抜）1,000,000 円を記載金額候補としました（注文書!B4、消費税額が別記）。");
    EXPECT_FALSE(r.pdf_page_count.has_value());
    EXPECT_FALSE(r.pdf_quality.has_value());
}

// broken_words.pdf has four lines, and two of them are short. That gives a 50% ratio and caution
// quality, with 57 characters on its one page.
TEST(Pipeline, DoubtfulPdfExtractionIsFlagged) {
    const RuleSet rules = load_rules(test::shipped_rules_dir());
    // Half of the four lines are short: quality caution.
    const DeterminationResult r = run_determination(fixture("pdf") / "broken_words.pdf", rules);
    EXPECT_EQ(r.file_type, "pdf");
    EXPECT_EQ(r.pdf_page_count, 1);
    EXPECT_EQ(r.pdf_extractable, true);
    EXPECT_EQ(r.pdf_quality, "caution");
    EXPECT_EQ(r.pdf_quality_note, "quality=caution, 短行比率=50%, 平均57文字/ページ");
    EXPECT_NE(r.risk_level, RiskLevel::Safe);
    const std::string warning =
        "PDFのレイアウトに段組み・表形式の可能性があります（quality=caution、短行比率 50%）。"
        "読取り内容の正確性は原本でご確認ください。";
    // Counting to exactly one guards against the quality warning, review point or evidence line
    // being added twice on the way through the pipeline.
    EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), warning), 1);
    const std::string point = "PDFレイアウトの読取り精度を原本で確認してください。";
    EXPECT_EQ(std::count(r.needs_review_points.begin(), r.needs_review_points.end(), point), 1);
    EXPECT_EQ(std::count(r.evidence.begin(), r.evidence.end(), "[PDF] 全1ページ、57 文字抽出（品質=caution）"), 1);
    EXPECT_TRUE(r.excel_structure_note.empty());

    // A good extraction: no warning, no review point, but the evidence line.
    const DeterminationResult good = run_determination(fixture("pdf") / "two_pages.pdf", rules);
    EXPECT_EQ(good.pdf_quality, "good");
    // A good extraction adds no warning that mentions PDF, but the evidence line still appears
    // with the actual extracted character count.
    for (const auto& w : good.warnings) EXPECT_EQ(w.find("PDF"), std::string::npos) << w;
    const std::string line = "[PDF] 全2ページ、" +
                             std::to_string(read_pdf(fixture("pdf") / "two_pages.pdf").char_count) +
                             " 文字抽出（品質=good）";
    EXPECT_EQ(std::count(good.evidence.begin(), good.evidence.end(), line), 1);
}

// A word split across a line break in the body is added back from search_text. The search text is
// appended once, after a line feed.
TEST(Pipeline, SearchTextMergedOnceAfterALineFeed) {
    PdfExtract pdf = pdf_reader_detail::assemble_extract({"業務委\n託契約書\n甲と乙は次のとおり合意する。"});
    const std::string body = normalize(pdf.text);
    EXPECT_EQ(merge_pdf_search_text(body, &pdf), body + "\n" + normalize(pdf.search_text));

    // Already in the body: not appended again.
    const PdfExtract whole = pdf_reader_detail::assemble_extract({"業務委託契約書"});
    // Search text already contained in the body is not appended, so the body comes back unchanged.
    EXPECT_EQ(merge_pdf_search_text(normalize(whole.text), &whole), normalize(whole.text));

    PdfExtract empty;
    // An empty extract or a null pointer returns the body as given.
    EXPECT_EQ(merge_pdf_search_text("本文", &empty), "本文");
    EXPECT_EQ(merge_pdf_search_text("本文", nullptr), "本文");
}

}  // namespace
}  // namespace orvanta
