/*
 * Tests how result tabs are rendered, by building determination records by hand, turning them into
 * panel content with panel_content and rendering one ResultTab into a QTextDocument. The helpers
 * tag, item and carried fill single fields. full_document fills every field a tab reads, and
 * bare_document leaves all but path and risk at their defaults. Most tests compare the plain-text
 * lines that tab_lines returns, so each expected list ends with the empty rest after the final
 * line break. A few render directly to inspect fragment formats and colours. The last tests run
 * the shipped samples through the pipeline and check structure, such as headings, numbering and
 * counts, rather than exact text.
 */
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/multi/multi_document_engine.hpp"
#include "app/pipeline/engine.hpp"
#include "app/reports/report_format.hpp"
#include "app/rules/rule_loader.hpp"
#include "app/ui/result_renderers.hpp"
#include "app/ui/styled_text.hpp"
#include "test_support.hpp"
#include "ui/ui_test_support.hpp"

namespace orvanta {
namespace {

using Lines = std::vector<std::string>;
using test::tab_lines;

// Builds a tag with its key, display label and score. An empty label (see payment_terms below)
// makes the tabs fall back to the key, as in "payment_terms (payment_terms)".
Tag tag(std::string name, std::string label, double score) {
    Tag t;
    t.tag = std::move(name);
    t.label = std::move(label);
    t.score = score;
    return t;
}

// Builds a checklist item whose detail is its title plus a fixed suffix, which the Disclaimer tab
// prints under the title.
PracticalChecklistItem item(std::string title, std::string severity) {
    PracticalChecklistItem i;
    // Derives the detail before the title is moved on the next line, since a moved-from title
    // would leave the detail without its text.
    i.detail = title + "の詳細";
    i.title = std::move(title);
    i.severity = std::move(severity);
    return i;
}

// Builds an amount candidate carried into the order document, with fixed target, confidence and
// label, so tests vary only the source file and amount. A confidence of 0.9 renders as
// "confidence=0.90".
CrossDocumentAmountCandidate carried(std::string source, std::int64_t amount) {
    CrossDocumentAmountCandidate c;
    c.target_file = "/in/注文書.txt";
    c.source_file = std::move(source);
    c.amount = amount;
    c.confidence = 0.9;
    c.label = "注文請書金額";
    return c;
}

// A document with every field the tabs show filled in.
DeterminationResult full_document() {
    DeterminationResult d;
    d.file_path = "/in/工事請負契約書.txt";
    d.document_kind = "contract";
    d.document_title = "工事請負契約書";
    d.risk_level = RiskLevel::HighRisk;
    d.contract_formation = ContractFormation{0.75, ArticleLevel::High, {}, {}, ""};
    // Four tags: the Documents tab lists only the first three labels under 主要タグ but counts all
    // four, while the Evidence tab lists all four.
    d.tags = {tag("contract_for_work", "請負", 0.9), tag("amount", "金額", 0.5), tag("payment_terms", "", 0.25),
              tag("signature", "署名", 0.125)};
    ArticleCandidate main;
    main.article_id = "article_2";
    main.article_name = "請負に関する契約書";
    // Printed with three decimals, so 0.8204 shows as "score=0.820" in the overview's
    // main-candidate line.
    main.score = 0.8204;
    d.article_candidates = {main};
    // Index into article_candidates naming the main candidate that the Overview and Documents tabs
    // print.
    d.main_candidate = 0;
    AmountCandidate amount;
    amount.value = 5500000;
    amount.display = "5,500,000円";
    amount.amount_status = AmountStatus::Known;
    d.primary_amount = amount;
    // Shown with thousands separators as "2,000 円" in the overview, the Documents block and the
    // summary bar.
    d.estimated_tax = 2000;
    d.estimated_tax_note = "軽減税率を適用";
    // Six warnings: the Overview caps its list at five, while the Evidence tab prints all six and
    // Documents shows "警告数：6".
    d.warnings = {"w1", "w2", "w3", "w4", "w5", "w6"};
    d.needs_review_points = {"p1", "p2"};
    // The first line appears twice so the Evidence test can check that a repeated evidence line is
    // printed once.
    d.evidence = {"第1条 請負", "金額 5,500,000円", "第1条 請負"};
    d.pdf_quality_note = "抽出品質：高";
    d.excel_structure_note = "表 1 件";
    // Only the after-amount is set, so the Evidence tab prints the missing before-amount as "—",
    // giving "— → 1,200,000 円".
    ChangeAmountAnalysis change;
    change.after_amount = 1200000;
    change.delta_amount = 200000;
    change.change_direction = "increase";
    d.change_amount_analyses = {change};
    // One must_check item sits between two should_check ones, so the Disclaimer test can see items
    // regrouped by severity rather than kept in list order.
    d.practical_checklist = PracticalChecklist{
        {item("原本の確認", "should_check"), item("印紙の貼付", "must_check"), item("控えの保管", "should_check")},
        "3 件の確認事項"};
    return d;
}

// A document with nothing but its path and risk.
DeterminationResult bare_document(std::string path, RiskLevel risk) {
    // The optional fields stay empty, which drives the placeholder texts such as "—", "保留" and
    // "算定保留" in the tabs.
    DeterminationResult d;
    d.file_path = std::move(path);
    d.risk_level = risk;
    return d;
}

TEST(ResultTabs, OverviewOfOneDocument) {
    const auto d = full_document();
    // The evidence, tags and checklist do not appear here: this tab shows the verdict, the tax
    // note, the first five warnings and the review points.
    EXPECT_EQ(tab_lines(ResultTab::Overview, panel_content(d)),
              (Lines{"総合判定",
                     "  リスク区分： HIGH_RISK：要印紙の可能性が高い ",
                     "  主候補：請負に関する契約書 (article_2)  score=0.820",
                     "  推定印紙税額：2,000 円",
                     "  推定記載金額：5,500,000 円（5,500,000円）",
                     "",
                     "判定の補足",
                     "  軽減税率を適用",
                     "",
                     "なぜこの判定になったか（上位5件）",
                     "  - w1",
                     "  - w2",
                     "  - w3",
                     "  - w4",
                     "  - w5",
                     "",
                     "要確認論点（上位5件）",
                     "  - p1",
                     "  - p2",
                     "",
                     ""}));

    // No candidate, no tax, an amount without a value; a set adds the note on the head document.
    MultiDeterminationResult set;
    // Unknown ranks above Safe when choosing the head document, so the overview shows b.txt's
    // UNKNOWN verdict and appends the note naming the set size 2.
    set.documents = {bare_document("a.txt", RiskLevel::Safe), bare_document("b.txt", RiskLevel::Unknown)};
    // An amount candidate with no value prints "不明・要確認", while the absent tax prints "算定保留" and
    // the absent main candidate drops that line.
    set.documents[1].primary_amount = AmountCandidate{};
    EXPECT_EQ(
        tab_lines(ResultTab::Overview, panel_content(set)),
        (Lines{"総合判定", "  リスク区分： UNKNOWN：判定不能 ", "  推定印紙税額：算定保留",
               "  推定記載金額：不明・要確認", "", "（複数文書解析中：2 件のうち、最もリスクの高い文書を表示）", ""}));
}

// Each block is numbered and headed by the file name without its directory, so "/in/sub/覚書.txt"
// becomes "覚書.txt".
TEST(ResultTabs, DocumentsOneBlockEach) {
    MultiDeterminationResult set;
    set.documents = {full_document(), bare_document("/in/sub/覚書.txt", RiskLevel::Unknown)};
    // The bare document has no contract formation and no tags, so its block has neither the 契約成立性
    // line nor the 主要タグ line, and prints "—" and "保留" for the missing values.
    set.documents[1].primary_amount = AmountCandidate{};  // present without a value
    EXPECT_EQ(
        tab_lines(ResultTab::Documents, panel_content(set)),
        (Lines{"文書別結果（全 2 文書）", "", "(1) 工事請負契約書.txt", "  種別：contract　タイトル：工事請負契約書",
               "  リスク： HIGH_RISK 　主候補：請負に関する契約書 (article_2)　税額：2,000 円",
               "  記載金額：5,500,000 円", "  契約成立性：level=HIGH　score=0.750",
               "  タグ数：4　警告数：6　要確認数：2", "  主要タグ：請負、金額、payment_terms", "", "(2) 覚書.txt",
               "  種別：　タイトル：", "  リスク： UNKNOWN 　主候補：—　税額：保留", "  記載金額：—",
               "  タグ数：0　警告数：0　要確認数：0", "", ""}));
}

// The chain is listed first in the input, yet the tab prints pair relations under 【ペア関係】 first,
// then chains, and numbers them with one counter, so the chain becomes (3).
TEST(ResultTabs, RelationsPairsBeforeChainsWithOneRunningNumber) {
    DocumentRelation chain;
    chain.relation_type = "amendment_chain";
    chain.left_file = "/in/覚書1.txt";
    chain.right_file = "/in/覚書2.txt";
    chain.left_kind = chain.right_kind = "change_agreement";
    chain.confidence = 0.8;
    DocumentRelation pair;
    pair.relation_type = "order_acceptance_pair";
    pair.left_file = "/in/po.txt";
    pair.right_file = "/in/acc.txt";
    pair.left_kind = "purchase_order";
    pair.right_kind = "order_acceptance";
    pair.confidence = 0.65;
    pair.matched_keys = {
        {"order_no", RuleValue::map({{"left", RuleValue::text("A-1")}, {"right", RuleValue::text("A-1")}})},
        {"subject_similarity", RuleValue::real(0.9)}};
    // Only a left value is given, so the right side prints as "None".
    pair.conflicting_points = {{"amount", RuleValue::map({{"left", RuleValue::integer(1000)}})}};
    // Per the expected lines, the first list feeds 信頼度を上げた要素 and the second feeds 信頼度を下げた要素.
    pair.score_factors = {{"注文番号が一致"}, {"金額が相違"}};
    pair.note = "原本と突合";
    DocumentRelation other;
    // A relation type missing from the label table is shown by its raw key, as the heading "(2)
    // custom_pair" shows.
    other.relation_type = "custom_pair";
    other.left_file = "x.txt";
    other.right_file = "y.txt";
    other.left_kind = other.right_kind = "other";
    other.confidence = 0.3;
    MultiDeterminationResult set;
    set.relations = {chain, pair, other};

    QTextDocument document;
    // Renders directly rather than through tab_lines, because the colour checks below need the
    // document itself.
    render_result_tab(ResultTab::Relations, panel_content(set), document);
    EXPECT_EQ(test::lines_of(document.toPlainText()), (Lines{"関連文書解析（全 3 関連）",
                                                             "",
                                                             "【ペア関係】",
                                                             "(1) 発注書・注文請書ペア",
                                                             "  信頼度：0.65（中）  ",
                                                             "  対象A：po.txt（purchase_order）",
                                                             "  対象B：acc.txt（order_acceptance）",
                                                             "  一致項目：",
                                                             "    - order_no: 左=A-1 右=A-1",
                                                             "    - subject_similarity: 0.9",
                                                             "  相違項目（要確認）：",
                                                             "    - amount: 左=1000 右=None",
                                                             "  信頼度を上げた要素：",
                                                             "    + 注文番号が一致",
                                                             "  信頼度を下げた要素：",
                                                             "    - 金額が相違",
                                                             "  備考：原本と突合",
                                                             "",
                                                             "(2) custom_pair",
                                                             "  信頼度：0.30（候補）  ",
                                                             "  対象A：x.txt（other）",
                                                             "  対象B：y.txt（other）",
                                                             "",
                                                             "【変更覚書チェーン】",
                                                             "(3) 変更覚書チェーン",
                                                             "  信頼度：0.80（高）  ",
                                                             "  対象A：覚書1.txt（change_agreement）",
                                                             "  対象B：覚書2.txt（change_agreement）",
                                                             "",
                                                             ""}));
    // The confidence line takes its level's colour, the conflicts and lowering factors the warning one.
    const auto colour_of_line = [&](int block) {
        // Reads the text colour of the first fragment in the given block; block numbers count from
        // 0 and match indexes in the expected lines.
        return document.findBlockByNumber(block).begin().fragment().charFormat().foreground().color().name();
    };
    // Block 4 is the pair's "0.65（中）" confidence line, 11 the conflicting amount, 13 the raising
    // factor and 19 the "0.30（候補）" confidence of the custom pair.
    EXPECT_EQ(colour_of_line(4), "#b87900");
    EXPECT_EQ(colour_of_line(11), "#b03030");
    EXPECT_EQ(colour_of_line(13), "#1e7d33");
    EXPECT_EQ(colour_of_line(19), "#aaaaaa");

    // One document: nothing to relate.
    const auto one = full_document();
    // A single document has no relations, so the tab shows only the placeholder sentence.
    EXPECT_EQ(tab_lines(ResultTab::Relations, panel_content(one)),
              (Lines{"（関連文書解析の対象はありません。複数文書を選択すると表示されます）", ""}));
}

TEST(ResultTabs, AmountComplementMarksTheFirstCandidateEqualToThePromotedCopy) {
    MultiDeterminationResult set;
    // Only the order document carries candidates, so the tab prints one target block and skips the
    // quotation entirely.
    set.documents = {bare_document("/in/見積書.txt", RiskLevel::Safe),
                     bare_document("/in/注文書.txt", RiskLevel::Caution)};
    auto& order = set.documents[1];
    auto first = carried("/in/請書.txt", 1100000);
    first.tax_treatment = "税込";
    first.reason = "注文請書の金額";
    first.evidence = {"請書 1,100,000円"};
    first.warnings = {"税込表記"};
    auto other = carried("/in/見積書.txt", 1000000);
    // A candidate without an amount prints "（不明・要確認）" in place of the yen figure.
    other.amount.reset();
    // The promoted copy equals both later entries, but only the first equal one, (2), is marked
    // "primary昇格=はい", and the duplicate (3) reads "いいえ".
    order.cross_document_amount_candidates = {other, first, first};
    order.cross_document_primary_amount = first;
    order.cross_document_amount_note = "補完済み";
    set.amount_resolution_summaries = {"注文書.txt: 1,100,000 円を採用"};
    // The detail lines for tax, reason, evidence and warnings appear only for candidates that have
    // those fields, so candidate (1) has none.
    EXPECT_EQ(
        tab_lines(ResultTab::AmountComplement, panel_content(set)),
        (Lines{
            "関連文書による金額補完", "", "対象文書：注文書.txt",
            "  (1) 補完元：見積書.txt　金額：（不明・要確認）　confidence=0.90　label=注文請書金額　primary昇格=いいえ",
            "  (2) 補完元：請書.txt　金額：1,100,000 円　confidence=0.90　label=注文請書金額　primary昇格=はい",
            "      税表記：税込", "      理由：注文請書の金額", "      根拠：請書 1,100,000円", "      注意：税込表記",
            "  (3) 補完元：請書.txt　金額：1,100,000 円　confidence=0.90　label=注文請書金額　primary昇格=いいえ",
            "      税表記：税込", "      理由：注文請書の金額", "      根拠：請書 1,100,000円", "      注意：税込表記",
            "  備考：補完済み", "", "サマリ", "  - 注文書.txt: 1,100,000 円を採用", ""}));

    const auto none = full_document();
    // A document with no carried candidates yields just the placeholder line.
    EXPECT_EQ(tab_lines(ResultTab::AmountComplement, panel_content(none)),
              (Lines{"（関連文書による金額補完候補はありません）", ""}));
}

TEST(ResultTabs, EvidenceShowsRepeatedLinesOnce) {
    const auto d = full_document();
    // Unlike the Overview, warnings are not capped at five, and the duplicated evidence line shows
    // once.
    EXPECT_EQ(tab_lines(ResultTab::Evidence, panel_content(d)),
              (Lines{"根拠・警告（文書別）",
                     "",
                     "■ 工事請負契約書.txt",
                     "  警告：",
                     "    ! w1",
                     "    ! w2",
                     "    ! w3",
                     "    ! w4",
                     "    ! w5",
                     "    ! w6",
                     "  要確認論点：",
                     "    ? p1",
                     "    ? p2",
                     "  抽出タグ：",
                     "    - 請負 (contract_for_work) score=0.900",
                     "    - 金額 (amount) score=0.500",
                     "    - payment_terms (payment_terms) score=0.250",
                     "    - 署名 (signature) score=0.125",
                     "  根拠文言：",
                     "    - 第1条 請負",
                     "    - 金額 5,500,000円",
                     "  PDF品質：抽出品質：高",
                     "  Excel構造：表 1 件",
                     "  変更覚書の金額変更：",
                     "    — → 1,200,000 円（increase　差額 200,000 円）",
                     "",
                     ""}));
}

TEST(ResultTabs, ChecklistAndDisclaimer) {
    // The closing notes come after the disclaimer in every case below, so both tests append them
    // to their expected head.
    const Lines closing{"追加注意事項",
                        "  - 電子契約のみの場合、紙の課税文書作成とは異なる扱いになる可能性があります。",
                        "  - PDFの抽出品質が低い場合、判定精度が下がる可能性があります。",
                        "  - 引用文書・原契約・別紙・見積書がある場合、それらも確認してください。",
                        "  - 複数文書解析は関連候補の推定であり、最終判断ではありません。",
                        "",
                        "本アプリは無料・ローカル処理・AI/API 不使用です。",
                        "外部通信は行いません。すべての判定はあなたの PC 内で完結します。",
                        ""};
    const auto with_closing = [&](Lines head) {
        head.insert(head.end(), closing.begin(), closing.end());
        return head;
    };

    // One document with an empty checklist: the heading stays, the block goes.
    auto single = bare_document("a.txt", RiskLevel::Safe);
    // An empty checklist keeps the heading but prints no block, leaving only blank lines before
    // 免責.
    single.practical_checklist = PracticalChecklist{};
    // Per the expected lines, the leading spaces of the first line and the trailing blank lines
    // are trimmed, while the second line keeps its single leading space.
    single.disclaimer = "  一次判定です。\n 原本を確認してください。\n\n";
    EXPECT_EQ(
        tab_lines(ResultTab::Disclaimer, panel_content(single)),
        with_closing({"実務確認チェックリスト", "", "", "免責", "一次判定です。", " 原本を確認してください。", ""}));

    // A set: the document without a checklist is skipped but counted; severities in their order.
    MultiDeterminationResult set;
    // a.txt has no checklist, so it prints no block, yet the numbering still counts it, and
    // full_document appears as "[文書 2]".
    set.documents = {bare_document("a.txt", RiskLevel::Safe), full_document()};
    // The set's own disclaimer is the one printed for a set.
    set.disclaimer = "免責文";
    EXPECT_EQ(
        tab_lines(ResultTab::Disclaimer, panel_content(set)),
        with_closing({"実務確認チェックリスト", "[文書 2]", "  3 件の確認事項", "", "■ 重要（1 件）", "  □ 印紙の貼付",
                      "     印紙の貼付の詳細", "", "■ 要確認（2 件）", "  □ 原本の確認", "     原本の確認の詳細",
                      "  □ 控えの保管", "     控えの保管の詳細", "", "", "免責", "免責文", ""}));
}

TEST(ResultTabs, EmptySetSaysThereAreNoResults) {
    const MultiDeterminationResult empty;
    const auto content = panel_content(empty);
    // Only these three tabs are checked for the placeholder; for the Disclaimer tab, only that it
    // still begins at 免責 with no checklist heading.
    for (const auto tab : {ResultTab::Overview, ResultTab::Documents, ResultTab::Evidence}) {
        EXPECT_EQ(tab_lines(tab, content), (Lines{"（結果はありません）", ""}));
    }
    EXPECT_EQ(tab_lines(ResultTab::Disclaimer, content).front(), "免責");
}

TEST(ResultTabs, HeadingsAndBadgesCarryTheirStyles) {
    const auto d = full_document();
    QTextDocument document;
    // Renders the overview to check character and block formats rather than text.
    render_result_tab(ResultTab::Overview, panel_content(d), document);

    // The first block is the heading: bold at 17 points, with top and bottom margins of 6 and 8.
    const QTextBlock heading = document.begin();
    const QTextCharFormat h1 = heading.begin().fragment().charFormat();
    EXPECT_EQ(h1.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(h1.fontPointSize(), 17);
    EXPECT_DOUBLE_EQ(heading.blockFormat().topMargin(), 6);
    EXPECT_DOUBLE_EQ(heading.blockFormat().bottomMargin(), 8);
    // The line after a heading is back to plain spacing.
    EXPECT_DOUBLE_EQ(heading.next().blockFormat().topMargin(), 3);

    // "  リスク区分：" plain, then the badge: white on the risk colour.
    QTextBlock::iterator part = heading.next().begin();
    // The block's first fragment is the plain label with no background, and the second is the
    // badge, whose text is padded with a space on each side.
    EXPECT_FALSE(part.fragment().charFormat().hasProperty(QTextFormat::BackgroundBrush));
    ++part;
    const QTextCharFormat badge = part.fragment().charFormat();
    EXPECT_EQ(part.fragment().text().toStdString(), " HIGH_RISK：要印紙の可能性が高い ");
    EXPECT_EQ(badge.foreground().color(), QColor(Qt::white));
    EXPECT_EQ(badge.background().color(), QColor("#c0392b"));

    // A confidence level outside the table names a style with no look of its own.
    EXPECT_TRUE(text_style_char_format("conf-unheard").properties().isEmpty());
    EXPECT_EQ(text_style_char_format("UNKNOWN").background().color(), QColor("#7f8c8d"));
}

TEST(SummaryBar, HeadIsTheRiskiestThenTheEarliest) {
    // Builds one bare document per risk and returns head_document's index into that list.
    const auto head_of = [](std::vector<RiskLevel> risks) {
        std::vector<DeterminationResult> docs;
        for (const auto risk : risks) docs.push_back(bare_document("x.txt", risk));
        return head_document(docs);
    };
    // Unknown ranks above Safe, equal risks pick the earliest index, the first HighRisk wins among
    // two, and an empty list gives no head.
    EXPECT_EQ(head_of({RiskLevel::Safe, RiskLevel::Unknown}), 1U);
    EXPECT_EQ(head_of({RiskLevel::Caution, RiskLevel::Caution}), 0U);
    EXPECT_EQ(head_of({RiskLevel::Safe, RiskLevel::Caution, RiskLevel::HighRisk, RiskLevel::HighRisk}), 2U);
    EXPECT_EQ(head_of({}), std::nullopt);

    std::vector<DeterminationResult> docs{bare_document("a.txt", RiskLevel::Safe), full_document()};
    // Per the checks below, the bar takes its risk and tax from the head document, here
    // full_document, and its count from all documents.
    const auto bar = summary_bar(docs);
    EXPECT_EQ(bar.risk_text, "HIGH_RISK：要印紙の可能性が高い");
    EXPECT_EQ(bar.risk_colour, QColor("#c0392b"));
    EXPECT_EQ(bar.tax_text, "2,000 円");
    EXPECT_EQ(bar.count_text, "2");
    docs.pop_back();
    // Without full_document, the head is a.txt, which has no tax estimate, so the tax reads
    // "算定保留".
    EXPECT_EQ(summary_bar(docs).tax_text, "算定保留");
    // With no documents, the bar shows dashes, the UNKNOWN badge colour and a count of "0".
    const auto none = summary_bar({});
    EXPECT_EQ(none.risk_text, "—");
    EXPECT_EQ(none.risk_colour, QColor("#7f8c8d"));
    EXPECT_EQ(none.tax_text, "—");
    EXPECT_EQ(none.count_text, "0");
}

const RuleSet& shipped() {
    // A function-local static, so the shipped rules load once, on first use, and every sample test
    // shares them.
    static const RuleSet rules = load_rules(test::shipped_rules_dir());
    return rules;
}

std::filesystem::path sample(std::string_view name) {
    return test::source_dir() / "samples" / name;
}

// Every text sample through the pipeline and every tab: each tab names the document as the record does.
TEST(ResultTabsOnSamples, EveryTextSampleRenders) {
    // Iterates over the samples directory and tests each .txt sample in turn.
    for (const auto& entry : std::filesystem::directory_iterator(test::source_dir() / "samples")) {
        if (entry.path().extension() != ".txt") continue;
        // Puts the sample's file name into every failure message from this iteration.
        SCOPED_TRACE(entry.path().filename().string());
        const auto result = run_determination(entry.path(), shipped());
        const auto content = panel_content(result);
        const auto overview = tab_lines(ResultTab::Overview, content);
        // Stops this sample before overview[1] is read, if the tab gave fewer than two lines.
        ASSERT_GE(overview.size(), 2U);
        EXPECT_EQ(overview[1], "  リスク区分： " + std::string(risk_label(result.risk_level)) + " ");
        // Index 2 is the first document block's heading, after the title line and a blank line.
        EXPECT_EQ(tab_lines(ResultTab::Documents, content)[2], "(1) " + entry.path().filename().string());
        EXPECT_EQ(tab_lines(ResultTab::Evidence, content)[2], "■ " + entry.path().filename().string());
        const auto disclaimer = tab_lines(ResultTab::Disclaimer, content);
        EXPECT_EQ(disclaimer.front(), "実務確認チェックリスト");
        EXPECT_NE(std::find(disclaimer.begin(), disclaimer.end(), "免責"), disclaimer.end());
    }
}

TEST(ResultTabsOnSamples, QuotationOrderAndAcceptanceAsOneSet) {
    // Runs the three files as one set with the shipped rules.
    const auto set = run_multi_determination(
        {sample("08_quotation.txt"), sample("05_purchase_order.txt"), sample("07_order_acceptance.txt")}, shipped());
    // Stops the test if the set has no relations, since the numbering checks need at least one.
    ASSERT_FALSE(set.relations.empty());
    const auto content = panel_content(set);

    const auto relations = tab_lines(ResultTab::Relations, content);
    EXPECT_EQ(relations[0], "関連文書解析（全 " + std::to_string(set.relations.size()) + " 関連）");
    Lines headings;
    for (const auto& line : relations) {
        // Relation headings are the only lines of this tab that begin with "(", because detail
        // lines are indented.
        if (line.starts_with("(")) headings.push_back(line);
    }
    Lines expected;
    // Rebuilds the expected order: every non-chain relation first, then each amendment_chain,
    // numbered from one running count.
    for (const bool chains : {false, true}) {
        for (const auto& rel : set.relations) {
            if ((rel.relation_type == "amendment_chain") != chains) continue;
            expected.push_back("(" + std::to_string(expected.size() + 1) + ") " +
                               label_or_key(RELATION_TYPE_LABELS, rel.relation_type));
        }
    }
    EXPECT_EQ(headings, expected);

    // Each document whose amount was carried over shows exactly one promoted candidate.
    const auto amounts = tab_lines(ResultTab::AmountComplement, content);
    // Counts lines marked as promoted, one per promoted candidate line.
    const auto promoted = std::count_if(amounts.begin(), amounts.end(),
                                        [](const std::string& l) { return l.ends_with("primary昇格=はい"); });
    const auto carried_docs = std::count_if(set.documents.begin(), set.documents.end(),
                                            [](const auto& d) { return d.cross_document_primary_amount.has_value(); });
    // Each document with a carried primary amount must have exactly one candidate marked as
    // promoted.
    EXPECT_EQ(promoted, carried_docs);

    const auto overview = tab_lines(ResultTab::Overview, content);
    EXPECT_NE(std::find(overview.begin(), overview.end(), "（複数文書解析中：3 件のうち、最もリスクの高い文書を表示）"),
              overview.end());
    EXPECT_EQ(summary_bar(content.documents).count_text, "3");
    // One numbered block per document with checklist items.
    const auto checklists = tab_lines(ResultTab::Disclaimer, content);
    const auto blocks = std::count_if(checklists.begin(), checklists.end(),
                                      [](const std::string& l) { return l.starts_with("[文書 "); });
    // Only documents with a checklist that holds items get a "[文書 n]" block; those without one are
    // skipped.
    const auto with_items = std::count_if(set.documents.begin(), set.documents.end(), [](const auto& d) {
        return d.practical_checklist && !d.practical_checklist->items.empty();
    });
    EXPECT_EQ(blocks, with_items);
}

}  // namespace
}  // namespace orvanta
