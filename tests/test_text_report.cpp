/*
 * Checks the plain-text report builders for one document and for a set of documents, the
 * Python-literal rendering of rule values, and the two save functions. Most tests build a report
 * with `fixed_clock()`, which the expected headers show as 2025-04-01 09:05:07, and compare it
 * word for word or block by block with the helpers below. `filled_with` overwrites every free text
 * of a fixture so the control-character test can reach each place a text lands. The save tests use
 * a temporary directory, with a lowered file-size limit for a write that fails part-way.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/base/errors.hpp"
#include "app/base/text_util.hpp"
#include "app/reports/text_report.hpp"
#include "report_fixtures.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using test::fixed_clock;
using test::TempDir;

// Rule lines the reports use: 64 '=' frame the header and close the report, 64 '-' open each
// numbered section, and 60 '#' frame each document inside a multi-document report.
const std::string HEAVY(64, '=');
const std::string LIGHT(64, '-');
const std::string BANNER(60, '#');

// The default disclaimer split into lines, so it can be appended to an expected line list; every
// single report ends with these lines.
std::vector<std::string> disclaimer_lines() {
    return split_lines(DEFAULT_DISCLAIMER);
}

// Compares the report line by line, so a failure names the first differing line.
void expect_lines(const std::string& report, const std::vector<std::string>& expected) {
    // The final line feed is checked on its own and cut off before splitting, so the expected
    // lists hold only the text lines and no trailing empty entry is needed.
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back(), '\n');
    const auto actual = split_lines(report.substr(0, report.size() - 1));
    // Runs to the longer of the two lists, so a report that is too short or too long fails at its
    // first extra or missing line, shown as "<missing>". ASSERT_EQ stops at that line, and the
    // message gives its 1-based number.
    for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const std::string a = i < actual.size() ? actual[i] : "<missing>";
        const std::string e = i < expected.size() ? expected[i] : "<missing>";
        ASSERT_EQ(a, e) << "line " << i + 1;
    }
}

// Flattens the parts in order, e.g. {{"a"}, {"b", "c"}} gives {"a", "b", "c"}; the parts are taken
// by value so the header lists can be written inline.
std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The closing lines every single report ends with: a light rule, the heading of section 10, the
// disclaimer lines and the heavy rule.
std::vector<std::string> tail_lines() {
    return concat({{LIGHT, "【10. 免責】"}, disclaimer_lines(), {HEAVY}});
}

// The lines of `report` between the heading line and the next empty line.
std::vector<std::string> block_after(const std::string& report, const std::string& heading) {
    // The heading itself is not collected, because `in` is set only after the two checks above it.
    // Only the first block is returned, since the loop breaks at its first empty line. A heading
    // that never appears gives an empty list.
    const auto lines = split_lines(report);
    std::vector<std::string> out;
    bool in = false;
    for (const auto& l : lines) {
        if (in && l.empty()) break;
        if (in) out.push_back(l);
        if (l == heading) in = true;
    }
    return out;
}

// The full fixture fills every section, including the optional related-document,
// amount-supplement, change-memo and checklist blocks, so this one test pins the wording and the
// order of all of them.
TEST(TextReport, FullSingleReportWordForWord) {
    const std::string report = build_text_report(test::full_result(), fixed_clock());
    expect_lines(report,
                 concat({{
                             HEAVY,
                             "Orvanta Zelkora 判定レポート",
                             "生成日時：2025-04-01 09:05:07",
                             HEAVY,
                             "",
                             "対象ファイル：/data/案件A/01_業務委託契約書.pdf",
                             "ファイル種別：pdf",
                             "PDF情報：3 ページ　テキスト抽出：可能（品質：要注意・段組み等の可能性）",
                             "PDF抽出メタ：pages=3 chars=5400 short_line_ratio=0.12",
                             "検出タイトル：システム開発業務委託契約書",
                             "文書種別（推定）：contract",
                             "締結・交付方法：紙で締結・交付",
                             "",
                             LIGHT,
                             "【1. 総合判定】",
                             "  リスク区分：HIGH_RISK：要印紙の可能性が高い",
                             "  推定印紙税額：10,000 円",
                             "  ※ 記載金額 8,800,000 円（第2号文書）",
                             "",
                             "  リスク区分が HIGH_RISK である主な理由：",
                             "   - 主候補 第2号文書（請負に関する契約書） の確信度が高い（level=HIGH, score=0.750）",
                             "   - 記載金額が確定（8,800,000 円）",
                             "",
                             LIGHT,
                             "【2. 課税文書候補】",
                             "  ・主候補",
                             "  第2号文書（請負に関する契約書） (article_2)  score=0.750  level=HIGH",
                             "    - 仕事の完成を約する文言",
                             "    - 成果物の納入と検収",
                             "  ・副候補",
                             "  第7号文書（継続的取引の基本となる契約書） (article_7)  score=0.312  level=MEDIUM",
                             "    - 継続的な取引",
                             "  委任契約（不課税） (non_taxable_mandate)  score=0.100  level=LOW",
                             "",
                             LIGHT,
                             "【3. 契約成立性】",
                             "  level=HIGH  score=0.800",
                             "  reason: 契約の成立を示す文言があります",
                             "  反応した肯定文言：締結する, 記名押印",
                             "  反応した否定文言：見積",
                             "",
                             LIGHT,
                             "【4. 記載金額候補（抽出根拠つき）】",
                             "  種別：税込金額",
                             "  金額：8,800,000 円",
                             "  status：known　confidence=0.90",
                             "  抽出元：金8,800,000円",
                             "  --- 抽出された金額一覧 ---",
                             "   - 税込金額: 8,800,000 円  抽出元=金8,800,000円",
                             "   - 税抜金額: 8,000,000 円  抽出元=8,000,000円  status=needs_review",
                             "   - 金額不明: （不明・要確認）  抽出元=  status=unknown",
                             "",
                             LIGHT,
                             "【5. 抽出タグ（反応した文言と文脈）】",
                             "  - 請負（仕事の完成） (construction_work)  score=0.500",
                             "      反応した文言：開発, 納入",
                             "      文脈：\"…販売管理システムの開発に関し…\"",
                             "      文脈：\"…甲に納入する…\"",
                             "  - electronic_contract (electronic_contract)  score=0.250",
                             "",
                             LIGHT,
                             "【6. 警告】",
                             "  ! 消費税額が区分記載されています。",
                             "",
                             LIGHT,
                             "【関連文書（複数文書解析）】",
                             "  - 発注書・注文請書ペア：02_注文請書.pdf（信頼度 0.85）",
                             "",
                             LIGHT,
                             "【関連文書による金額補完】",
                             "  primary 昇格：あり",
                             "    金額：8,800,000 円",
                             "    補完元：02_注文請書.pdf",
                             "    関連タイプ：order_acceptance_pair",
                             "    confidence：0.85",
                             "    税表記：税込",
                             "    理由：注文請書の記載金額",
                             "  候補一覧：",
                             "    (1) 補完元 02_注文請書.pdf　金額 8,800,000 円　confidence=0.85　label=total",
                             "        理由：注文請書の記載金額",
                             "        根拠：注文金額 8,800,000円",
                             "    (2) 補完元 03_見積書.pdf　金額 9,000,000 円　confidence=0.55　label=quotation_total",
                             "        注意：見積金額と注文金額が異なります",
                             "  備考：関連文書の金額を候補として表示しています。",
                             "",
                             LIGHT,
                             "【変更覚書の金額変更】",
                             "  (1) 1,000,000 円 → 1,200,000 円（increase　差額 200,000 円）",
                             "      根拠：変更前 1,000,000円",
                             "      根拠：変更後 1,200,000円",
                             "  (2) 減額差額 50,000 円（変更前後の金額は明示なし、要確認）",
                             "      備考：差額のみ記載",
                             "  ※ 変更覚書チェーンの金額は参考表示です。各変更覚書が印紙税上どの文書号数に該当するか、"
                             "また増額・減額変更の取扱いは、原契約および各変更覚書の記載内容ごとに確認してください。",
                             "",
                             LIGHT,
                             "【7. 要確認論点】",
                             "  - 別紙仕様書の内容を確認してください。",
                             "",
                             LIGHT,
                             "【8. その他の根拠】",
                             "  - 第2条（成果物の完成及び納入）",
                             "  - 金8,800,000円",
                             "",
                             LIGHT,
                             "【9. 実務確認チェックリスト】",
                             "重要 2 件・要確認 1 件",
                             "",
                             "■ 重要（2 件）",
                             "□ 紙の原本の有無",
                             "   紙で締結する場合は原本に印紙を貼付します。",
                             "□ 注文請書の確認",
                             "   注文請書の記載内容も確認します。",
                             "",
                             "■ 要確認（1 件）",
                             "□ 消費税の区分記載",
                             "   税抜金額で判定できるか確認します。",
                             "",
                         },
                         tail_lines()}));
}

// A default-constructed result shows each fallback text. It has no PDF or Excel lines, none of the
// related-document, supplement or change-memo blocks, and no checklist section, so section 8 is
// followed directly by the closing lines.
TEST(TextReport, EmptyResultUsesEveryFallbackAndOmitsOptionalBlocks) {
    expect_lines(
        build_text_report(DeterminationResult{}, fixed_clock()),
        concat(
            {{
                 HEAVY,
                 "Orvanta Zelkora 判定レポート",
                 "生成日時：2025-04-01 09:05:07",
                 HEAVY,
                 "",
                 "対象ファイル：",
                 "ファイル種別：",
                 "検出タイトル：（取得できず）",
                 "文書種別（推定）：",
                 "締結・交付方法：未定",
                 "",
                 LIGHT,
                 "【1. 総合判定】",
                 "  リスク区分：UNKNOWN：判定不能",
                 "  推定印紙税額：算定保留（要確認）",
                 "",
                 "  リスク区分が UNKNOWN である主な理由：",
                 "   - 明確な課税要件・契約成立要素が抽出できませんでした。スキャン精度や文書内容を確認してください。",
                 "",
                 LIGHT,
                 "【2. 課税文書候補】",
                 "  ・主候補",
                 "（該当なし）",
                 "  ・副候補",
                 "    （なし）",
                 "",
                 LIGHT,
                 "【3. 契約成立性】",
                 "  （判定なし）",
                 "",
                 LIGHT,
                 "【4. 記載金額候補（抽出根拠つき）】",
                 "  （取得できず）",
                 "",
                 LIGHT,
                 "【5. 抽出タグ（反応した文言と文脈）】",
                 "  （抽出なし）",
                 "",
                 LIGHT,
                 "【6. 警告】",
                 "  （なし）",
                 "",
                 LIGHT,
                 "【7. 要確認論点】",
                 "  （特になし）",
                 "",
                 LIGHT,
                 "【8. その他の根拠】",
                 "  （なし）",
                 "",
             },
             tail_lines()}));
}

TEST(TextReport, GenerationTimeIsZeroPadded) {
    // The minute 0 and the second 9 must come out as "00" and "09", and month and day as two
    // digits.
    const ReportClock clock = [] { return LocalTime{2026, 12, 31, 23, 0, 9}; };
    EXPECT_NE(build_text_report(DeterminationResult{}, clock).find("\n生成日時：2026-12-31 23:00:09\n"),
              std::string::npos);
}

// The PDF line depends on three optional fields. A missing or empty quality reads as good. "poor"
// gets its own note. "unextractable" adds no parenthesis while extraction is possible. Extraction
// false shows the scan note with no quality. Missing page count and extraction state each show
// their fallback.
TEST(TextReport, PdfInformationLine) {
    struct Case {
        std::optional<std::int64_t> pages;
        std::optional<bool> extractable;
        std::optional<std::string> quality;
        std::string line;
    };
    const std::vector<Case> cases{
        {2, true, std::nullopt, "PDF情報：2 ページ　テキスト抽出：可能（品質：良好）"},
        {2, true, "", "PDF情報：2 ページ　テキスト抽出：可能（品質：良好）"},
        {2, true, "poor", "PDF情報：2 ページ　テキスト抽出：可能（品質：低・短行分断が多い）"},
        {2, true, "unextractable", "PDF情報：2 ページ　テキスト抽出：可能"},
        {1, false, std::nullopt, "PDF情報：1 ページ　テキスト抽出：不能（スキャン/画像 PDF の可能性、OCR 未対応）"},
        {std::nullopt, std::nullopt, "good", "PDF情報：ページ数不明　テキスト抽出：未判定"},
    };
    for (const auto& c : cases) {
        DeterminationResult r;
        r.file_type = "pdf";
        r.pdf_page_count = c.pages;
        r.pdf_extractable = c.extractable;
        r.pdf_quality = c.quality;
        const auto lines = split_lines(build_text_report(r, fixed_clock()));
        EXPECT_EQ(lines.at(7), c.line);
        // No PDF quality note is set, so the extraction meta line is skipped and the title line
        // comes straight after the PDF line.
        EXPECT_EQ(lines.at(8), "検出タイトル：（取得できず）") << "no PDF meta line without a note";
    }
}

// The same note is set for four file types; it must appear only for "xlsx" and "xlsm" and be
// dropped silently for the others.
TEST(TextReport, ExcelNoteOnlyForWorkbooks) {
    for (const std::string type : {"xlsx", "xlsm", "txt", "pdf"}) {
        DeterminationResult r;
        r.file_type = type;
        r.excel_structure_note = "Sheet1!D12 の合計欄を採用";
        const std::string report = build_text_report(r, fixed_clock());
        const bool shown = report.find("\nExcel表構造：Sheet1!D12 の合計欄を採用\n") != std::string::npos;
        EXPECT_EQ(shown, type == "xlsx" || type == "xlsm") << type;
    }
}

// The reasons block lists the warnings when there are any, and otherwise a fixed sentence for the
// risk level. HIGH_RISK draws its reasons from the main candidate and a known amount, so with
// neither it shows only its heading.
TEST(TextReport, ReasonsBlockFollowsTheRiskLevel) {
    struct Case {
        RiskLevel risk;
        std::vector<std::string> warnings;
        std::vector<std::string> block;
    };
    const std::vector<Case> cases{
        {RiskLevel::Caution,
         {"原契約を確認してください。", "電子契約の可能性があります。"},
         {"  リスク区分が CAUTION である主な理由：", "   - 原契約を確認してください。",
          "   - 電子契約の可能性があります。"}},
        {RiskLevel::Caution,
         {},
         {"  リスク区分が CAUTION である主な理由：",
          "   - 候補スコア・記載金額・引用・原契約・電子契約等を勘案し、判定を断定できないため要確認としました。"}},
        {RiskLevel::Safe,
         {},
         {"  リスク区分が SAFE である主な理由：",
          "   - 課税要件を満たす要素が乏しく、不課税の可能性が高いと判断しました。"}},
        {RiskLevel::Safe,
         {"委任契約の可能性があります。"},
         {"  リスク区分が SAFE である主な理由：", "   - 委任契約の可能性があります。"}},
        {RiskLevel::Unknown,
         {},
         {"  リスク区分が UNKNOWN である主な理由：",
          "   - 明確な課税要件・契約成立要素が抽出できませんでした。スキャン精度や文書内容を確認してください。"}},
        // HIGH_RISK without a main candidate and with an amount that is not known: the heading only.
        {RiskLevel::HighRisk, {}, {"  リスク区分が HIGH_RISK である主な理由："}},
    };
    for (const auto& c : cases) {
        DeterminationResult r;
        r.risk_level = c.risk;
        r.warnings = c.warnings;
        // The primary amount is needs_review, so it is never given as a HIGH_RISK reason. With it
        // set, the reasons heading sits four lines below the section label, as in the full report:
        // risk, tax, amount note, empty line.
        r.primary_amount = AmountCandidate{"total", "合計", 1000, "1,000円", 0.5, AmountStatus::NeedsReview, ""};
        const std::string report = build_text_report(r, fixed_clock());
        const auto lines = split_lines(report);
        const auto label = std::find(lines.begin(), lines.end(), "【1. 総合判定】");
        ASSERT_NE(label, lines.end());
        const std::vector<std::string> block(label + 4, label + 4 + static_cast<long>(c.block.size()));
        EXPECT_EQ(block, c.block) << c.risk;
        // The line right after the expected block must be empty, which proves the report adds no
        // further reason lines.
        EXPECT_EQ(*(label + 4 + static_cast<long>(c.block.size())), "") << c.risk;
    }
}

// From 10 matched terms only the first 8 are shown, and from 5 snippets only the first 3, each in
// its original order. A tag with no display label shows its key in both places.
TEST(TextReport, TagShowsAtMostEightTermsAndThreeSnippets) {
    DeterminationResult r;
    Tag t{"loan", 0.4, {}, {}, ""};
    for (int i = 1; i <= 10; ++i) t.matched_terms.push_back("語" + std::to_string(i));
    for (int i = 1; i <= 5; ++i) t.evidence_snippets.push_back("文脈" + std::to_string(i));
    r.tags = {t};
    EXPECT_EQ(block_after(build_text_report(r, fixed_clock()), "【5. 抽出タグ（反応した文言と文脈）】"),
              (std::vector<std::string>{
                  "  - loan (loan)  score=0.400",
                  "      反応した文言：語1, 語2, 語3, 語4, 語5, 語6, 語7, 語8",
                  "      文脈：\"文脈1\"",
                  "      文脈：\"文脈2\"",
                  "      文脈：\"文脈3\"",
              }));
}

TEST(TextReport, EvidenceRepeatsAreDroppedInFirstOccurrenceOrder) {
    DeterminationResult r;
    // A, B, A, C, B comes out as A, B, C: later repeats are dropped and the first position of each
    // value is kept.
    r.evidence = {"A", "B", "A", "C", "B"};
    EXPECT_EQ(block_after(build_text_report(r, fixed_clock()), "【8. その他の根拠】"),
              (std::vector<std::string>{"  - A", "  - B", "  - C"}));
}

// Without relation summaries, related files are listed by full path. A supplement candidate with
// no promoted primary shows the "none" line, and its source file appears by file name only. A
// change without explicit amounts falls back to a difference-only line: "increase" is translated,
// while an unknown direction such as "sideways" is shown as it stands.
TEST(TextReport, OptionalBlocksAndTheirFallbackLines) {
    DeterminationResult r;
    r.related_documents = {"/x/親契約.docx", "/x/別紙.xlsx"};
    r.cross_document_amount_candidates = {CrossDocumentAmountCandidate{
        "/x/a.txt", "/x/親契約.docx", "amendment_pair", 500000, AmountStatus::Known, "", 0.7, "", {}, {}, "total"}};
    r.change_amount_analyses = {ChangeAmountAnalysis{std::nullopt, std::nullopt, 30000, "increase", {}, false, ""},
                                ChangeAmountAnalysis{std::nullopt, 100, 7, "sideways", {}, false, ""}};
    const std::string report = build_text_report(r, fixed_clock());
    EXPECT_EQ(block_after(report, "【関連文書（複数文書解析）】"),
              (std::vector<std::string>{"  - 関連ファイル：/x/親契約.docx", "  - 関連ファイル：/x/別紙.xlsx"}));
    EXPECT_EQ(block_after(report, "【関連文書による金額補完】"),
              (std::vector<std::string>{"  primary 昇格：なし（candidate のみ）", "  候補一覧：",
                                        "    (1) 補完元 親契約.docx　金額 500,000 円　confidence=0.70　label=total"}));
    const auto change = block_after(report, "【変更覚書の金額変更】");
    // Two change entries plus the closing reference note that always follows the list.
    ASSERT_EQ(change.size(), 3u);
    EXPECT_EQ(change[0], "  (1) 増額差額 30,000 円（変更前後の金額は明示なし、要確認）");
    EXPECT_EQ(change[1], "  (2) sideways差額 7 円（変更前後の金額は明示なし、要確認）");

    // Summaries replace the plain list of related files.
    r.relation_summaries = {"原契約・変更覚書ペア：親契約.docx"};
    EXPECT_EQ(block_after(build_text_report(r, fixed_clock()), "【関連文書（複数文書解析）】"),
              (std::vector<std::string>{"  - 原契約・変更覚書ペア：親契約.docx"}));
}

// Both items are "optional", so only that group is printed, with its count. Groups with no items
// leave no heading. An empty item list drops section 9 entirely, and the light rule of section 10
// follows section 8.
TEST(TextReport, ChecklistShowsOnlySeveritiesThatHaveItems) {
    DeterminationResult r;
    r.practical_checklist = PracticalChecklist{{PracticalChecklistItem{"a", "題A", "詳細A", "optional", "general"},
                                                PracticalChecklistItem{"b", "題B", "詳細B", "optional", "general"}},
                                               ""};
    const std::string report = build_text_report(r, fixed_clock());
    const std::string expected =
        LIGHT + "\n【9. 実務確認チェックリスト】\n\n■ 補足（2 件）\n□ 題A\n   詳細A\n□ 題B\n   詳細B\n\n" + LIGHT +
        "\n【10. 免責】\n";
    EXPECT_NE(report.find(expected), std::string::npos) << report;

    r.practical_checklist->items.clear();
    EXPECT_EQ(build_text_report(r, fixed_clock()).find("【9. 実務確認チェックリスト】"), std::string::npos);
}

// Rule values render in the form of Python literals: True, False and None, strings quoted with
// single quotes inside lists and maps, and map entries in the order they were given.
TEST(TextReport, KeyValueRendering) {
    struct Case {
        RuleValue value;
        std::string text;
    };
    const std::vector<Case> cases{
        {RuleValue::text("PO-1"), "PO-1"},
        {RuleValue::integer(8800000), "8800000"},
        {RuleValue::boolean(true), "True"},
        {RuleValue::boolean(false), "False"},
        {RuleValue(), "None"},
        {RuleValue::list({}), "[]"},
        {RuleValue::list({RuleValue::text("甲"), RuleValue::text("乙")}), "['甲', '乙']"},
        {RuleValue::map({{"value", RuleValue::boolean(true)}}), "{'value': True}"},
        {RuleValue::map({{"left_round", RuleValue::integer(1)}, {"right_round", RuleValue()}}),
         "{'left_round': 1, 'right_round': None}"},
    };
    for (const auto& c : cases) EXPECT_EQ(render_key_value(c.value), c.text);
}

// The multi report is its own header and relation sections, then each document's single report
// framed by banners, then the set's disclaimer and a heavy rule. Confidence 0.85 is labelled high
// and 0.55 low. The per-document parts are built with `build_text_report`, so this test pins only
// how they are joined.
TEST(MultiTextReport, FullReportWordForWord) {
    const auto m = test::full_multi_result();
    const std::string report = build_multi_text_report(m, fixed_clock());
    const std::vector<std::string> head{
        HEAVY,
        "Orvanta Zelkora 複数文書解析レポート",
        "生成日時：2025-04-01 09:05:07",
        "対象文書数：2",
        "検出された関連数：2",
        HEAVY,
        "",
        "【0. 対象文書一覧】",
        "  (1) 01_業務委託契約書.pdf  種別=contract  risk=HIGH_RISK  税額=10,000 円",
        "  (2) 02_注文請書.pdf  種別=order_acceptance  risk=CAUTION  税額=保留",
        "",
        LIGHT,
        "【関連文書解析：ペア関係】",
        "  (1) 関係タイプ：発注書・注文請書ペア",
        "       信頼度：0.85（高）",
        "       対象：01_業務委託契約書.pdf（contract）  ⇔  02_注文請書.pdf（order_acceptance）",
        "       一致項目：",
        "         - order_no: 左=PO-2024-001  右=PO-2024-001",
        "         - parties: 左=['みなと商事', 'ソフトテック']  右=['みなと商事']",
        "         - references_original_contract: {'value': True}",
        "       相違項目（要確認）：",
        "         - amount: 左=8800000  右=9000000",
        "       信頼度を上げた要素：",
        "         + 注文番号一致",
        "         + 当事者一致",
        "       信頼度を下げた要素：",
        "         - 金額相違",
        "       "
        "判定への影響：発注書単独では契約成立性が弱いが、注文請書との組合せにより契約成立を証する文書に該当する可能性が"
        "あります。",
        "       備考：注文番号が一致",
        "",
        LIGHT,
        "【関連文書解析：変更覚書チェーン】",
        "  (1) 関係タイプ：変更覚書チェーン",
        "       信頼度：0.55（低）",
        "       対象：01_業務委託契約書.pdf（）  ⇔  02_注文請書.pdf（）",
        "       一致項目：",
        "         - chain_order: {'left_round': 1, 'right_round': None}",
        "       "
        "判定への影響：変更内容が累積している可能性があります。最終的な記載金額・契約条件は最新版で確認してください。",
        "",
        LIGHT,
        "【関連 warning】",
        "  ! 金額が一致しません。",
        "",
        LIGHT,
        "【関連文書による金額補完サマリ】",
        "  - 01_業務委託契約書.pdf ← 02_注文請書.pdf：8,800,000 円",
        "",
        LIGHT,
        "【cross_document_evidence】",
        "  - order_acceptance_pair  order_no: 01_業務委託契約書.pdf=PO-2024-001  ⇔  02_注文請書.pdf=PO-2024-001",
        "  - order_acceptance_pair  conflict:amount: 01_業務委託契約書.pdf=8800000  ⇔  02_注文請書.pdf=None",
        "",
        LIGHT,
        "【各文書の判定詳細】",
        "",
        BANNER,
        "# 01_業務委託契約書.pdf",
        BANNER,
    };
    // Each single report already ends with a line feed, so the "\n\n" after the first one leaves
    // two empty lines before the next banner, and the "\n" after the last leaves one before the
    // disclaimer.
    std::string expected = join(head, "\n") + "\n" + build_text_report(m.documents[0], fixed_clock()) + "\n\n" +
                           BANNER + "\n# 02_注文請書.pdf\n" + BANNER + "\n" +
                           build_text_report(m.documents[1], fixed_clock()) + "\n" + std::string(DEFAULT_DISCLAIMER) +
                           "\n" + HEAVY + "\n";
    // A whole-string comparison catches a difference in the final line feed, which the
    // line-by-line view below drops before splitting.
    EXPECT_EQ(report, expected);
    // The line-by-line view of the same text, for a readable failure.
    expect_lines(report, split_lines(expected.substr(0, expected.size() - 1)));
}

// With no relations, only the pair section is printed, with its "none detected" line, and the
// other four relation sections are left out. Documents are listed by file name, with unknown risk
// and the tax shown as pending. A custom disclaimer keeps its embedded line break.
TEST(MultiTextReport, TwoDocumentsWithoutRelations) {
    MultiDeterminationResult m;
    m.documents.resize(2);
    m.documents[0].file_path = "/in/a.txt";
    m.documents[1].file_path = "/in/b.txt";
    m.disclaimer = "免責A\n免責B";
    const std::string report = build_multi_text_report(m, fixed_clock());
    const std::string head =
        HEAVY +
        "\nOrvanta Zelkora 複数文書解析レポート\n生成日時：2025-04-01 09:05:07\n対象文書数：2\n"
        "検出された関連数：0\n" +
        HEAVY +
        "\n\n【0. 対象文書一覧】\n"
        "  (1) a.txt  種別=  risk=UNKNOWN  税額=保留\n  (2) b.txt  種別=  risk=UNKNOWN  税額=保留\n\n" +
        LIGHT + "\n【関連文書解析：ペア関係】\n  （ペア関係は検出されませんでした）\n\n" + LIGHT +
        "\n【各文書の判定詳細】\n\n" + BANNER + "\n# a.txt\n" + BANNER + "\n";
    ASSERT_EQ(report.substr(0, head.size()), head);
    for (const char* absent : {"【関連文書解析：変更覚書チェーン】", "【関連 warning】",
                               "【関連文書による金額補完サマリ】", "【cross_document_evidence】"}) {
        EXPECT_EQ(report.find(absent), std::string::npos) << absent;
    }
    // Each single report ends with its own line feed: two empty lines before the next banner,
    // one before the set's disclaimer.
    EXPECT_NE(report.find(HEAVY + "\n\n\n" + BANNER + "\n# b.txt\n"), std::string::npos);
    EXPECT_TRUE(report.ends_with(HEAVY + "\n\n免責A\n免責B\n" + HEAVY + "\n"));
}

// Every text of a result that a document, a file name or a rule can fill, set to `v`.
DeterminationResult filled_with(DeterminationResult r, const std::string& v) {
    // Only the free texts are overwritten; numbers, statuses and list lengths of the fixture stay,
    // so the same sections appear as in the full report.
    for (std::string* f :
         {&r.file_path, &r.file_type, &r.document_title, &r.document_kind, &r.delivery_mode, &r.estimated_tax_note,
          &r.pdf_quality_note, &r.excel_structure_note, &r.cross_document_amount_note}) {
        *f = v;
    }
    for (auto* list : {&r.warnings, &r.evidence, &r.needs_review_points, &r.related_documents, &r.relation_summaries}) {
        *list = {v, v + "2"};
    }
    // Caution makes the warnings appear a second time in the reasons block, so the same value is
    // tested in two places.
    r.risk_level = RiskLevel::Caution;  // the reasons block repeats the warnings
    // Each article candidate present in the fixture is replaced, so their count stays as the
    // fixture set it.
    for (auto& c : r.article_candidates) c = ArticleCandidate{v, v, 0.5, ArticleLevel::High, {v}, {}};
    r.contract_formation = ContractFormation{};
    r.contract_formation->reason = v;
    r.contract_formation->matched_positive_terms = {v};
    r.contract_formation->matched_negative_terms = {v};
    r.tags = {Tag{v, 0.5, {v}, {v}, v}};
    r.amount_candidates.resize(1);
    auto& a = r.amount_candidates[0];
    a.display = a.raw_text = a.note = v;
    r.primary_amount = a;
    r.cross_document_amount_candidates.resize(1);
    auto& c = r.cross_document_amount_candidates[0];
    c.source_file = c.relation_type = c.tax_treatment = c.reason = c.label = v;
    c.evidence = c.warnings = {v};
    r.cross_document_primary_amount = c;
    r.change_amount_analyses.resize(1);
    r.change_amount_analyses[0].change_direction = r.change_amount_analyses[0].note = v;
    r.change_amount_analyses[0].evidence = {v};
    r.practical_checklist = PracticalChecklist{{PracticalChecklistItem{"id", v, v, "must_check", "", ""}}, v};
    return r;
}

// Fills every document through the single-result overload, then each relation's files, kinds,
// factors and matched or conflicting keys, the warning and supplement summaries, and one evidence
// entry whose sides carry the value as both file and value.
MultiDeterminationResult filled_with(MultiDeterminationResult m, const std::string& v) {
    for (auto& d : m.documents) d = filled_with(d, v);
    for (auto& rel : m.relations) {
        rel.left_file = rel.right_file = rel.left_kind = rel.right_kind = rel.note = rel.relation_type = v;
        rel.score_factors.up = rel.score_factors.down = {v};
        rel.matched_keys = {{v, RuleValue::map({{"left", RuleValue::text(v)}, {"right", RuleValue::text(v)}})},
                            {v + "2", RuleValue::text(v)}};
        rel.conflicting_points = {{v, RuleValue::map({{"left", RuleValue::text(v)}, {"right", RuleValue::text(v)}})}};
    }
    m.relation_warnings = m.amount_resolution_summaries = {v};
    const auto side = RuleValue::map({{"file", RuleValue::text(v)}, {"value", RuleValue::text(v)}});
    m.cross_document_evidence = {
        RuleValue::map(
            {{"relation", RuleValue::text(v)}, {"left", side}, {"right", side}, {"matched_key", RuleValue::text(v)}}),
    };
    return m;
}

// A line feed in a file name or a document text would forge a report line, an escape sequence
// would reach the terminal: each control character shows as its picture, wherever the text goes.
TEST(TextReport, ControlCharactersAreShownNotObeyed) {
    // The text holds a line feed, a carriage return, an escape sequence, a delete character and a
    // two-byte UTF-8 sequence. The expected form has a visible picture for each of the first four
    // and U+FFFD for the last.
    const std::string hostile = "偽\n  ! 警告\r\x1b[2J\x7f\xC2\x9B";
    const std::string shown = "偽␊  ! 警告␍␛[2J␡\uFFFD";
    // The check is byte-wise: any byte below 0x20 other than the line feed, or 0x7F, fails it.
    auto only_line_feeds = [](const std::string& report) {
        return std::none_of(report.begin(), report.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return (b < 0x20 && c != '\n') || b == 0x7F;
        });
    };
    const std::string single = build_text_report(filled_with(test::full_result(), hostile), fixed_clock());
    // A report built from the raw text must equal one built from the already-shown text, so each
    // control character is replaced before the text is placed and no line layout changes.
    EXPECT_EQ(single, build_text_report(filled_with(test::full_result(), shown), fixed_clock()));
    EXPECT_TRUE(only_line_feeds(single));
    EXPECT_NE(single.find("対象ファイル：" + shown + "\n"), std::string::npos);

    const std::string multi = build_multi_text_report(filled_with(test::full_multi_result(), hostile), fixed_clock());
    EXPECT_EQ(multi, build_multi_text_report(filled_with(test::full_multi_result(), shown), fixed_clock()));
    EXPECT_TRUE(only_line_feeds(multi));
    // The disclaimer keeps its own line breaks.
    EXPECT_TRUE(multi.ends_with(HEAVY + "\n\n" + std::string(DEFAULT_DISCLAIMER) + "\n" + HEAVY + "\n"));
}

// --- saving -------------------------------------------------------------------------------------

TEST(TextReportSave, WritesTheBuiltTextAndReturnsThePath) {
    // The single save creates the missing "new/sub" directories, returns the path it was given,
    // and writes exactly what the builder returns.
    TempDir dir;
    const auto r = test::full_result();
    const auto target = dir / "new/sub/report.txt";
    EXPECT_EQ(save_text_report(r, target, fixed_clock()), target);
    EXPECT_EQ(test::read_file(target), build_text_report(r, fixed_clock()));

    const auto m = test::full_multi_result();
    const auto multi = dir / "multi.txt";
    EXPECT_EQ(save_multi_text_report(m, multi, fixed_clock()), multi);
    EXPECT_EQ(test::read_file(multi), build_multi_text_report(m, fixed_clock()));

    // Replacing an existing report leaves no temporary file beside it.
    save_multi_text_report(MultiDeterminationResult{}, multi, fixed_clock());
    EXPECT_EQ(test::read_file(multi), build_multi_text_report(MultiDeterminationResult{}, fixed_clock()));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    // Exactly the two entries the test made are left, so the replacing save left no temporary file
    // beside the report.
    EXPECT_EQ(entries, 2u);  // new/ and multi.txt
}

// Each error message is the fixed prefix, the target path and a reason. The single save creates
// parent directories, so a file in the way is reported as a failure to create the folder. The
// multi save creates none, so it reports the file in the path or the missing folder directly. A
// directory with the target's name gives its own reason.
TEST(TextReportSave, FailuresNameThePathAndKeepTheEarlierFile) {
    TempDir dir;
    const auto r = test::full_result();
    const auto blocker = dir.write("not-a-dir", "x");
    struct Case {
        std::string name;
        std::function<void()> save;
        std::string message;
    };
    const auto under_file = blocker / "report.txt";
    const auto missing = dir / "missing/report.txt";
    std::filesystem::create_directories(dir / "taken.txt");
    const std::vector<Case> cases{
        {"single, parent is a file", [&] { save_text_report(r, under_file, fixed_clock()); },
         "ファイルを書き込めませんでした: " + under_file.string() +
             ": 保存先のフォルダを作成できません（保存先のパスの途中にフォルダでないものがあります）"},
        {"multi, parent is a file", [&] { save_multi_text_report({}, under_file, fixed_clock()); },
         "ファイルを書き込めませんでした: " + under_file.string() +
             ": 保存先のパスの途中にフォルダでないものがあります"},
        {"multi, missing directory", [&] { save_multi_text_report({}, missing, fixed_clock()); },
         "ファイルを書き込めませんでした: " + missing.string() + ": 保存先のフォルダがありません"},
        {"target is a directory", [&] { save_text_report(r, dir / "taken.txt", fixed_clock()); },
         "ファイルを書き込めませんでした: " + (dir / "taken.txt").string() + ": 同じ名前のフォルダがあります"},
    };
    for (const auto& c : cases) {
        try {
            c.save();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ReportWriteError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
    }
    // The missing directory must still be absent after the multi save failed there.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing")) << "the multi-document save creates no directory";
    // The file that blocked the path keeps its content.
    EXPECT_EQ(test::read_file(blocker), "x");
}

// A write that fails half-way (file size limit, which binds root too) leaves the earlier report
// as it was and no temporary file.
TEST(TextReportSave, WriteFailingHalfWayKeepsTheEarlierReport) {
    TempDir dir;
    const auto target = dir.write("report.txt", "earlier report\n");
    // The old limit is saved first so both the limit and the signal handler can be restored after
    // the save, even when it fails.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored, so exceeding the size limit makes the write fail with an error instead
    // of ending the test process.
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 1024 bytes is far below the full report, so the write fails part-way through.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        save_text_report(test::full_result(), target, fixed_clock());
    } catch (const ReportWriteError& e) {
        message = e.what();
    }
    // Restored before the checks, because a failing EXPECT must not leave the limit in force for
    // later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(message, "ファイルを書き込めませんでした: " + target.string() + ": ファイルが大きすぎます");
    EXPECT_EQ(test::read_file(target), "earlier report\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    // Only the earlier report is left in the directory, so the partly written temporary file was
    // removed.
    EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace orvanta
