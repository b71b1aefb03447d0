#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "app/model/result_json.hpp"
#include "app/pipeline/engine.hpp"
#include "rule_set_builder.hpp"

namespace orvanta {
namespace {

using test::RuleFiles;
using test::TempDir;
using Strings = std::vector<std::string>;

// The detail of the checklist item `id`; empty when it is not listed.
std::string checklist_detail(const DeterminationResult& r, std::string_view id) {
    if (!r.practical_checklist) return {};
    for (const auto& item : r.practical_checklist->items) {
        if (item.id == id) return item.detail;
    }
    return {};
}

// A small but complete rule set: one title alias per kind used, a few tags, the three
// generic articles, amounts, flags and warning texts.
RuleFiles base_rules() {
    return {
        {"title_aliases", R"(
title_aliases:
  - {document_kind: construction_contract, patterns: [工事請負契約書]}
  - {document_kind: service_outsourcing_contract, patterns: [業務委託契約書]}
  - {document_kind: purchase_order, not_taxable_as_offer: 注文書, patterns: [注文書]}
  - {document_kind: change_agreement, patterns: [変更覚書]}
)"},
        {"tax_requirement_tags", R"(
tags:
  - {tag: construction_work, label: 建設工事, patterns: [建設工事]}
  - {tag: completion_obligation, label: 完成義務, patterns: [完成させ]}
  - {tag: deliverable, label: 成果物, patterns: [成果物]}
  - {tag: continuous, label: 継続取引, patterns: [継続的に]}
)"},
        {"article2", R"(
article_id: article_2
article_name: 第2号文書（請負に関する契約書）
positive_tags: [{tag: construction_work}, {tag: completion_obligation}, {tag: deliverable}]
thresholds: {high: 0.55, medium: 0.3}
)"},
        {"article7", R"(
article_id: article_7
article_name: 第7号文書
positive_tags: [{tag: continuous}]
thresholds: {high: 0.55, medium: 0.3}
)"},
        {"non_taxable_mandate", R"(
article_id: non_taxable_mandate
article_name: 準委任
positive_tags: [{tag: mandate}]
thresholds: {}
)"},
        {"amount_rules", R"(
amount_labels:
  - {label: total, display: 合計金額, keywords: [請負代金, 合計]}
)"},
        {"order_acceptance", R"(
acceptance_column_terms: [請書欄]
acceptance_column_message: 注文書に請書欄があります。
electronic_only_phrases: [本契約は電子契約により締結]
electronic_only_patterns: ['紙の原本は作成しない']
)"},
        {"change_agreement", R"(
detection_terms: [変更覚書, 原契約]
review_points: [原契約の号数と記載金額を確認]
)"},
        {"warning_rules", R"(
warnings:
  - {trigger: all_candidates_low, message: 候補がすべて低い}
  - {trigger: electronic_contract_only, message: 電子契約のみ}
  - {trigger: change_agreement_detected, message: 変更覚書}
  - {trigger: order_doc_low_formation, message: 注文書（成立度低）}
)"},
    };
}

// The base rules with `extra` added; an extra file replaces the base file of the same key.
RuleSet rules_with(RuleFiles extra = {}) {
    RuleFiles files = base_rules();
    std::erase_if(files, [&](const test::RuleText& f) {
        return std::any_of(extra.begin(), extra.end(), [&](const test::RuleText& e) { return e.key == f.key; });
    });
    for (auto& f : extra) files.push_back(std::move(f));
    return test::make_rules_with_shipped_tax(std::move(files));
}

const std::string CONSTRUCTION =
    "工事請負契約書\n"
    "発注者と受注者は、次の建設工事について請負契約を締結する。\n"
    "受注者は工事を完成させ、成果物を引き渡す。\n"
    "請負代金 3,000,000円\n"
    "契約日 2024年5月1日\n";

TEST(Engine, ConstructionContractWithTheReducedRate) {
    TempDir dir;
    const auto file = dir.write("工事.txt", CONSTRUCTION);
    const auto r = run_determination(file, rules_with());
    EXPECT_EQ(r.file_path, file.string());
    EXPECT_EQ(r.file_type, "txt");
    EXPECT_EQ(r.document_title, "工事請負契約書");
    EXPECT_EQ(r.document_kind, "construction_contract");
    ASSERT_NE(r.main(), nullptr);
    EXPECT_EQ(r.main()->article_id, "article_2");
    EXPECT_EQ(r.main()->level, ArticleLevel::High);
    ASSERT_TRUE(r.primary_amount);
    EXPECT_EQ(r.primary_amount->value, std::optional<std::int64_t>(3'000'000));
    EXPECT_EQ(r.risk_level, RiskLevel::HighRisk);
    ASSERT_TRUE(r.contract_date_analysis);
    EXPECT_EQ(r.contract_date_analysis->date_iso, "2024-05-01");
    ASSERT_TRUE(r.reduced_tax_analysis);
    EXPECT_TRUE(r.reduced_tax_analysis->is_applicable);
    EXPECT_EQ(r.estimated_tax, std::optional<std::int64_t>(500));
    EXPECT_EQ(r.estimated_tax_note, "建設工事請負契約書の軽減税率を適用。通常税額 1,000 円 → 軽減後税額 500 円。");
    EXPECT_EQ(r.warnings, Strings{"建設工事請負契約書の軽減税率：通常税額 1,000 円 → 軽減後税額 500 円"});
    EXPECT_EQ(r.evidence.back(), "[軽減確定] 建設工事請負契約書の軽減税率（適用期間 2014-04-01〜2027-03-31）");
    EXPECT_EQ(r.evidence.front().rfind("[建設工事] ", 0), 0u) << r.evidence.front();
    EXPECT_EQ(r.delivery_mode, "未定");
    // The checklist is made last, from the record with the reduced-rate texts already merged.
    ASSERT_TRUE(r.practical_checklist);
    EXPECT_EQ(checklist_detail(r, "rt_normal_vs_reduced"), "通常税額 1,000 円、軽減後税額 500 円を確認してください。");
    EXPECT_EQ(checklist_detail(r, "warn_0"), r.warnings[0]);
    EXPECT_EQ(checklist_detail(r, "a2_completion"), "成果物の完成義務があるか確認してください。");

    // Without a contract date the reduced rate is only a candidate: HIGH_RISK becomes CAUTION.
    std::string undated = CONSTRUCTION;
    undated.erase(undated.find("契約日"));
    const auto c = run_determination(dir.write("undated.txt", undated), rules_with());
    ASSERT_TRUE(c.reduced_tax_analysis);
    EXPECT_TRUE(c.reduced_tax_analysis->is_candidate);
    EXPECT_EQ(c.risk_level, RiskLevel::Caution);
    EXPECT_EQ(c.estimated_tax, std::optional<std::int64_t>(1'000));
    EXPECT_EQ(c.needs_review_points.back(), "契約日が軽減措置適用期間（2014-04-01〜2027-03-31）内かをご確認ください。");
    ASSERT_TRUE(c.practical_checklist);
    EXPECT_FALSE(checklist_detail(c, "rt_candidate_date").empty());
    EXPECT_EQ(c.practical_checklist->items.back().detail, c.needs_review_points.back());

    // Two runs give equal results.
    EXPECT_EQ(to_json(run_determination(file, rules_with())).dump(), to_json(r).dump());
}

// An amendment raising a construction price is taxed on the increase, at the reduced rate; the note
// says where the figure came from. The contract's own amount (3,000,000) is not taxed again.
TEST(Engine, AmendmentTaxedOnItsIncreaseWithTheReducedRate) {
    TempDir dir;
    const RuleSet rules = rules_with({{"change_agreement", R"(
detection_terms: [変更覚書, 原契約]
review_points: [原契約の号数と記載金額を確認]
important_change_keywords: [{keyword: 請負代金, label: 契約金額}]
change_verbs: [変更する]
no_change_phrases: [変更はない]
no_important_change_review_point: 重要な事項の変更なし
)"}});
    const auto file = dir.write(
        "変更.txt",
        "変更覚書\n原契約である工事請負契約書の請負代金を1,000,000円から3,200,000円に変更する。\n" + CONSTRUCTION);
    const auto r = run_determination(file, rules);
    ASSERT_NE(r.main(), nullptr);
    EXPECT_EQ(r.main()->article_id, "article_2");
    EXPECT_EQ(r.risk_level, RiskLevel::Caution);
    ASSERT_TRUE(r.reduced_tax_analysis);
    EXPECT_EQ(r.reduced_tax_analysis->amount, 2'200'000);
    EXPECT_EQ(r.estimated_tax, std::optional<std::int64_t>(500));
    EXPECT_EQ(r.estimated_tax_note,
              "変更前 1,000,000 円 → 変更後 3,200,000 円 の増加額 2,200,000 円を記載金額とします（基本通達第30条）。"
              "建設工事請負契約書の軽減税率を適用。通常税額 1,000 円 → 軽減後税額 500 円。");
    EXPECT_EQ(r.warnings.front(), "変更覚書");
    EXPECT_EQ(r.needs_review_points.front(), "原契約の号数と記載金額を確認");
    EXPECT_NE(std::find(r.evidence.begin(), r.evidence.end(), "[変更覚書検出] 変更覚書, 原契約"), r.evidence.end());

    // Changing only the site agent, and saying the price stays, changes no important matter.
    const auto agent = run_determination(
        dir.write("代理人.txt",
                  "変更覚書\n原契約である工事請負契約書の現場代理人を変更する。\n請負代金に変更はない。\n"),
        rules);
    EXPECT_EQ(agent.risk_level, RiskLevel::Safe);
    EXPECT_FALSE(agent.estimated_tax);
    ASSERT_GE(agent.needs_review_points.size(), 2U);
    EXPECT_EQ(agent.needs_review_points[1], "重要な事項の変更なし");
}

// The reduced rate comes after the estimate and never brings back a tax the estimate withheld:
// here an amendment that changes no important matter (the rules name none).
TEST(Engine, ReducedRateKeepsAWithheldTaxWithheld) {
    TempDir dir;
    const auto file = dir.write("変更.txt", "変更覚書\n原契約である工事請負契約書を変更する。\n" + CONSTRUCTION);
    const auto r = run_determination(file, rules_with());
    ASSERT_TRUE(r.reduced_tax_analysis);
    EXPECT_TRUE(r.reduced_tax_analysis->is_applicable);
    EXPECT_FALSE(r.estimated_tax);
    EXPECT_EQ(r.estimated_tax_note,
              "変更覚書ですが、印紙税法上の重要な事項の変更が見当たらないため、課税文書に当たらないと考えられます。"
              "推定税額は表示しません（要確認）。");
    EXPECT_EQ(r.risk_level, RiskLevel::Safe);
}

TEST(Engine, ElectronicOnlyByDeliveryModeOrBody) {
    TempDir dir;
    const auto file = dir.write("a.txt", CONSTRUCTION);
    for (const std::string mode : {"電子契約のみ", "メール送付のみ"}) {
        const auto r = run_determination(file, rules_with(), mode);
        EXPECT_EQ(r.delivery_mode, mode);
        EXPECT_EQ(r.risk_level, RiskLevel::Safe) << mode;
        // No paper, no stamp: the reduced rate does not bring a tax back.
        EXPECT_FALSE(r.estimated_tax) << mode;
        EXPECT_EQ(r.estimated_tax_note,
                  "電子契約のみで紙交付なしの想定のため、印紙税の課税対象外と考えられます（要確認）。")
            << mode;
        EXPECT_EQ(r.warnings.front(), "電子契約のみ") << mode;
        EXPECT_EQ(r.needs_review_points.front(), "実運用で紙原本の作成・交付が一切発生しないか") << mode;
    }
    std::string body = CONSTRUCTION;
    body.erase(body.find("契約日"));
    const auto undated = dir.write("b.txt", body);
    for (const std::string mode : {"紙で締結・交付", "未定"}) {
        EXPECT_EQ(run_determination(undated, rules_with(), mode).risk_level, RiskLevel::Caution) << mode;
    }
    const auto by_body =
        run_determination(dir.write("c.txt", "本契約は電子契約により締結する。\n" + body), rules_with());
    EXPECT_EQ(by_body.risk_level, RiskLevel::Safe);
    EXPECT_FALSE(by_body.estimated_tax);
    EXPECT_EQ(by_body.estimated_tax_note,
              "電子契約のみで紙交付なしの想定のため、印紙税の課税対象外と考えられます（要確認）。");
    // The closing clause after the signatures' date: the reduced rate of the dated construction
    // contract brings no tax back.
    const auto closing = run_determination(dir.write("d.txt", CONSTRUCTION + "以上のとおり、紙の原本は作成しない。\n"),
                                           rules_with(), "紙で締結・交付");
    EXPECT_EQ(closing.risk_level, RiskLevel::Safe);
    EXPECT_FALSE(closing.estimated_tax) << closing.estimated_tax_note;
    ASSERT_TRUE(closing.reduced_tax_analysis);
    EXPECT_TRUE(closing.reduced_tax_analysis->is_applicable);
}

TEST(Engine, PlaceholderMainCandidateGivesNoEstimate) {
    TempDir dir;
    const auto file = dir.write("p.txt", "成果物を納める。合計 500,000円\n");
    const auto with_weight = [](std::string_view weight) {
        // One tag of the given weight over a target of 1.0 gives that score; medium starts at 0.35.
        return rules_with(
            {{"article2", "article_id: article_2\npositive_tags: [{tag: deliverable, weight: " + std::string(weight) +
                              "}]\nthresholds: {medium: 0.35}\nsaturation: {positive_target_weight: 1.0}\n"}});
    };
    // A placeholder is no main article: it heads the sub candidates, and no kind excuses the tax.
    const auto low = run_determination(file, with_weight("0.29"));
    EXPECT_EQ(low.main(), nullptr);
    ASSERT_FALSE(low.sub_candidates.empty());
    EXPECT_EQ(low.subs().front()->article_id, "article_2");
    EXPECT_EQ(low.article_candidates.size(), 3U);
    EXPECT_FALSE(low.estimated_tax);
    EXPECT_EQ(low.estimated_tax_note, "明確な課税文書類型を抽出できませんでした。推定税額は表示しません（要確認）。");
    EXPECT_EQ(low.risk_level, RiskLevel::Unknown);
    EXPECT_EQ(low.warnings, Strings{"候補がすべて低い"});

    const auto at_bound = run_determination(file, with_weight("0.3"));
    EXPECT_EQ(at_bound.main()->level, ArticleLevel::Low);
    EXPECT_EQ(at_bound.estimated_tax, std::optional<std::int64_t>(200));
    EXPECT_EQ(at_bound.estimated_tax_note, "記載金額 500,000 円に対する第2号文書の税額です。");
}

TEST(Engine, OrderDocumentWithAcceptanceColumns) {
    TempDir dir;
    const auto rules = rules_with();
    const auto low = run_determination(dir.write("o1.txt", "注文書\n下記のとおり注文します。\n"), rules);
    EXPECT_EQ(low.document_kind, "purchase_order");
    EXPECT_EQ(low.risk_level, RiskLevel::Safe);
    EXPECT_EQ(low.warnings, Strings{"注文書（成立度低）"});
    // No amount at all: the primary amount is unknown, which asks for the stated amount first.
    // An order that is only an offer: no taxable type, 0 yen, and a point naming the kind.
    EXPECT_EQ(low.main(), nullptr);
    EXPECT_EQ(low.estimated_tax, std::optional<std::int64_t>(0));
    EXPECT_EQ(low.needs_review_points,
              (Strings{"記載金額の確定（個別契約・別紙見積・単価のみ等の解消）",
                       "注文書／申込書系の場合、対応する請書の有無・運用の確認",
                       "「注文書」はそれ自体では課税文書に当たりません。契約の成立（承諾・請書）や金銭の受取りを"
                       "証する記載がないか確認してください。"}));

    // With an acceptance column it is no mere offer: no tax is excused, and the columns ask for a check.
    const auto columns = run_determination(dir.write("o2.txt", "注文書\n下記のとおり注文します。\n請書欄\n"), rules);
    EXPECT_EQ(columns.risk_level, RiskLevel::Caution);
    EXPECT_FALSE(columns.estimated_tax);
    // The resolver saw only low candidates and no flag of its own; the columns key follows.
    EXPECT_EQ(columns.warnings, (Strings{"候補がすべて低い", "注文書に請書欄があります。"}));
    EXPECT_EQ(columns.needs_review_points,
              (Strings{"記載金額の確定（個別契約・別紙見積・単価のみ等の解消）",
                       "受注者側の構造要素を検出（請書欄）。請書相当の運用となっていないか実態確認が必要。"}));
    EXPECT_EQ(columns.evidence, Strings{"[受注者構造要素] 請書欄"});
}

const char* const RECEIPT_RULES = R"(
article17_receipt:
  title_terms: [上記正に領収いたしました]
  receipt_evidence_terms: [領収金額, 領収日]
  sales_terms: [商品代]
  non_taxable_terms: [私物]
  card_terms: [クレジットカード決済]
)";

const std::string RECEIPT =
    "領収書\n"
    "株式会社みなと商事 様\n"
    "金55,000円也（内消費税5,000円）\n"
    "但し 商品代として\n"
    "上記正に領収いたしました。\n";

ReadResult pasted_receipt(std::string text, std::optional<ExcelExtract> excel = std::nullopt) {
    ReadResult read;
    read.text = std::move(text);
    read.file_type = excel ? "xlsx" : "txt";
    read.excel = std::move(excel);
    read.file_path = "receipt";
    return read;
}

// A receipt's own amount becomes the primary amount: the total less the tax stated inside it.
TEST(Engine, ReceiptAmountOverride) {
    const auto r = determine(pasted_receipt(RECEIPT), rules_with({{"article17_receipt", RECEIPT_RULES}}));
    ASSERT_NE(r.main(), nullptr);
    EXPECT_EQ(r.main()->article_id, "article_17_sales_receipt");
    ASSERT_TRUE(r.primary_amount);
    EXPECT_EQ(r.primary_amount->label, "receipt_total");
    EXPECT_EQ(r.primary_amount->display, "領収金額");
    EXPECT_EQ(r.primary_amount->value, std::optional<std::int64_t>(50'000));
    EXPECT_EQ(r.primary_amount->raw_text, "金55000円也, 内消費税5000円");
    EXPECT_DOUBLE_EQ(r.primary_amount->confidence, 0.9);
    EXPECT_EQ(r.primary_amount->amount_status, AmountStatus::Known);
    EXPECT_EQ(r.primary_amount->note, "内消費税額の区分記載から、税抜額を記載金額として採用（合計−内消費税）");
    // First among the amounts; the general extractor's choice follows at the end.
    ASSERT_GE(r.amount_candidates.size(), 2u);
    EXPECT_EQ(r.amount_candidates.front().label, "receipt_total");
    EXPECT_NE(r.amount_candidates.back().label, "receipt_total");
    // 50,000 yen is not under the threshold.
    EXPECT_EQ(r.risk_level, RiskLevel::HighRisk);
    EXPECT_EQ(r.estimated_tax, std::optional<std::int64_t>(200));
    EXPECT_EQ(r.needs_review_points, Strings{"消費税額が区分記載されている場合、記載金額は税抜額となります。"});

    // A workbook's layout, applied after it, wins; the receipt amount it displaced is kept last.
    ExcelExtract excel;
    excel.recommended_primary_label = "合計";
    excel.recommended_primary_value = 80'000;
    excel.recommended_primary_note = "合計欄";
    const auto w = determine(pasted_receipt(RECEIPT, excel), rules_with({{"article17_receipt", RECEIPT_RULES}}));
    ASSERT_TRUE(w.primary_amount);
    EXPECT_EQ(w.primary_amount->label, "excel_structure");
    EXPECT_EQ(w.primary_amount->value, std::optional<std::int64_t>(80'000));
    EXPECT_EQ(w.amount_candidates.front().label, "receipt_total");
    EXPECT_EQ(w.amount_candidates.back().label, "receipt_total");
    EXPECT_EQ(w.estimated_tax, std::optional<std::int64_t>(200));
}

// Receipt wording too weak for the branch still brings the receipt amount and the receipt points.
TEST(Engine, LowReceiptCandidateStillReadsTheReceiptAmount) {
    const auto r = determine(pasted_receipt("受領のご報告\n領収金額：120,000円\n"),
                             rules_with({{"article17_receipt", RECEIPT_RULES}}));
    ASSERT_EQ(r.article_candidates.back().article_id, "article_17_sales_receipt");
    EXPECT_EQ(r.article_candidates.back().level, ArticleLevel::Low);
    ASSERT_TRUE(r.primary_amount);
    EXPECT_EQ(r.primary_amount->label, "receipt_total");
    EXPECT_EQ(r.primary_amount->value, std::optional<std::int64_t>(120'000));
    EXPECT_EQ(r.warnings, Strings{"候補がすべて低い"});
    EXPECT_EQ(r.needs_review_points, Strings{"売上代金か売上代金以外（敷金・保証金・借入金等）かを確認してください。"});
}

// Outside business or paid by card, a receipt is not taxed whatever its amount; under 50,000 yen
// the amount says so itself.
TEST(Engine, ReceiptWaysOutOfTheTax) {
    const auto rules = rules_with({{"article17_receipt", RECEIPT_RULES}});
    const auto run = [&](const std::string& text) { return determine(pasted_receipt(text), rules); };
    const auto private_sale = run(RECEIPT + "私物の売却\n");
    EXPECT_EQ(private_sale.risk_level, RiskLevel::Safe);
    EXPECT_EQ(private_sale.estimated_tax, std::optional<std::int64_t>(0));
    EXPECT_EQ(private_sale.estimated_tax_note,
              "営業に関しない受取書のため、受取金額にかかわらず非課税です（第17号 非課税物件）。"
              "作成者が営業者でないことを確認してください。");

    const auto card = run(RECEIPT + "クレジットカード決済\n");
    EXPECT_EQ(card.risk_level, RiskLevel::Caution);
    EXPECT_EQ(card.estimated_tax, std::optional<std::int64_t>(0));
    EXPECT_EQ(card.estimated_tax_note.rfind("クレジットカードによる支払である旨", 0), 0u) << card.estimated_tax_note;

    std::string small = RECEIPT + "クレジットカード決済\n";
    small.replace(small.find("55,000"), 6, "33,000");
    const auto under = run(small);
    EXPECT_EQ(under.risk_level, RiskLevel::Safe);
    EXPECT_EQ(under.estimated_tax, std::optional<std::int64_t>(0));
    EXPECT_EQ(under.estimated_tax_note, "受取金額が 5 万円未満のため非課税です。");

    // Issued only electronically: no document is made, so no estimate at all.
    const auto electronic = determine(pasted_receipt(RECEIPT), rules, "電子契約のみ");
    EXPECT_EQ(electronic.risk_level, RiskLevel::Safe);
    EXPECT_FALSE(electronic.estimated_tax);
}

TEST(Engine, FileTypes) {
    TempDir dir;
    const auto upper = dir.write("REPORT.TXT", "本文");
    EXPECT_EQ(run_determination(upper, rules_with()).file_type, "txt");
    const auto md = dir.write("notes.md", "本文");
    try {
        run_determination(md, rules_with());
        FAIL() << "expected std::invalid_argument";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "対応していない拡張子です: .md");
    }
}

std::string read_error(const std::filesystem::path& path) {
    try {
        read_any(path);
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Only a readable regular file reaches a reader; anything else gets that reader's own message at
// once (a FIFO would block a reader until a writer came).
TEST(Engine, OnlyRegularFilesReachAReader) {
    struct Reader {
        std::string ext;
        std::string failed;  // empty: the text reader's wording
    };
    const Reader readers[] = {{".txt", ""},
                              {".docx", "docx の読み込みに失敗しました: "},
                              {".pdf", "PDF の読み込みに失敗しました: "},
                              {".xlsx", "Excel の読み込みに失敗しました: "}};
    TempDir dir;
    for (const auto& r : readers) {
        const auto fifo = dir / ("pipe" + r.ext);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const auto folder = dir / ("folder" + r.ext);
        std::filesystem::create_directories(folder);
        const auto loop = dir / ("loop_a" + r.ext);
        std::filesystem::create_symlink("loop_b" + r.ext, loop);
        std::filesystem::create_symlink(loop.filename(), dir / ("loop_b" + r.ext));
        const std::pair<std::filesystem::path, std::string> cases[] = {
            {fifo, "通常のファイルではありません"}, {folder, "フォルダです"}, {loop, "リンクが循環しています"}};
        for (const auto& [path, reason] : cases) {
            const std::string expected = r.failed.empty()
                                             ? "ファイルを読み込めません: " + path.string() + " (" + reason + ")"
                                             : r.failed + reason;
            EXPECT_EQ(read_error(path), expected);
        }
        const auto missing = dir / ("missing" + r.ext);
        EXPECT_EQ(read_error(missing), "ファイルが見つかりません: " + missing.string());
    }
}

// Text that never was a file (pasted text, a document already read) goes through the same steps.
TEST(Engine, DetermineRunsOnTextAlone) {
    TempDir dir;
    const auto file = dir.write("工事.txt", CONSTRUCTION);
    DeterminationResult from_file = run_determination(file, rules_with(), "電子契約のみ");

    ReadResult pasted;
    pasted.text = CONSTRUCTION;
    pasted.file_type = "txt";
    pasted.file_path = "貼り付け";
    const DeterminationResult from_text = determine(pasted, rules_with(), "電子契約のみ");
    EXPECT_EQ(from_text.file_path, "貼り付け");
    from_file.file_path = from_text.file_path;
    EXPECT_EQ(to_json(from_text).dump(), to_json(from_file).dump());

    // A PDF extract without text ends early, as a file would.
    ReadResult scanned;
    scanned.file_type = "pdf";
    scanned.file_path = "scan.pdf";
    scanned.pdf = PdfExtract{};
    scanned.pdf->is_extractable = false;
    scanned.pdf->extraction_note = "テキストなし";
    const DeterminationResult early = determine(scanned, rules_with());
    EXPECT_EQ(early.risk_level, RiskLevel::Unknown);
    EXPECT_EQ(early.warnings, Strings{"テキストなし"});
    EXPECT_EQ(early.file_path, "scan.pdf");
    EXPECT_FALSE(early.practical_checklist);
    EXPECT_TRUE(from_text.practical_checklist);
}

// The keys relating a document to others of a set are made right after normalisation, with the
// file name's identifiers, the master contract's limits and the amendment's change of amount.
TEST(Engine, CrossDocumentKeysLimitsAndChange) {
    TempDir dir;
    const auto file = dir.write("PO-1234_20240401.txt",
                                "変更覚書\n"
                                "件名：本社ビル保守\n"
                                "株式会社 山田商事と原契約の委託料を1000000円から1200000円に変更する。\n"
                                "年間上限額 1000万円\n");
    const DeterminationResult r = run_determination(file, rules_with());
    ASSERT_TRUE(r.cross_doc_keys);
    EXPECT_EQ(r.cross_doc_keys->subject, "本社ビル保守");
    EXPECT_TRUE(r.cross_doc_keys->references_original_contract);
    EXPECT_EQ(r.cross_doc_keys->filename_ids, (Strings{"PO-1234", "1234"}));
    EXPECT_EQ(r.cross_doc_keys->filename_dates, Strings{"2024-04-01"});
    const std::vector<std::pair<std::string, std::int64_t>> limits{{"annual_cap", 10000000},
                                                                   {"contract_cap", 10000000}};
    EXPECT_EQ(r.cross_doc_keys->master_amount_limits, limits);
    ASSERT_EQ(r.change_amount_analyses.size(), 1U);
    EXPECT_EQ(r.change_amount_analyses[0].before_amount, 1000000);
    EXPECT_EQ(r.change_amount_analyses[0].after_amount, 1200000);
    EXPECT_EQ(r.change_amount_analyses[0].change_direction, "increase");

    // Without a stated change the list stays empty; the keys are still there.
    const DeterminationResult plain = run_determination(dir.write("工事.txt", CONSTRUCTION), rules_with());
    ASSERT_TRUE(plain.cross_doc_keys);
    EXPECT_EQ(plain.cross_doc_keys->dates, Strings{"2024-05-01"});
    EXPECT_TRUE(plain.change_amount_analyses.empty());

    // A PDF without text ends before normalisation and carries no keys at all.
    ReadResult scanned;
    scanned.file_type = "pdf";
    scanned.file_path = "PO-1234_20240401.pdf";
    scanned.pdf = PdfExtract{};
    scanned.pdf->is_extractable = false;
    const DeterminationResult early = determine(scanned, rules_with());
    EXPECT_FALSE(early.cross_doc_keys);
    EXPECT_TRUE(early.change_amount_analyses.empty());
}

}  // namespace
}  // namespace orvanta
