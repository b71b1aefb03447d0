/*
 * Checks the HTML report builders character for character against expected markup assembled from
 * the same pieces the writer emits: split_page cuts a page at its style element, kv and section
 * rebuild the key/value grid and the section wrapper, and fixed_clock pins the time shown in the
 * header. Beyond exact text, parse_tags and expect_only_writer_markup scan each page and require
 * that only known elements and attributes appear and that no attribute value carries a quote or
 * angle bracket, which is how the escaping tests show that document text cannot add markup. Other
 * tests cover fallbacks for empty results, invalid UTF-8, control characters, the promoted
 * cross-document candidate and saving to disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/base/errors.hpp"
#include "app/base/text_util.hpp"
#include "app/reports/html_report.hpp"
#include "report_fixtures.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using test::fixed_clock;
using test::TempDir;

// Compared only after all newlines are removed from the page's style sheet, so the writer may
// break lines anywhere but must otherwise match character for character.
const std::string STYLE_RULES =
    "body{font-family:'Yu Gothic', 'Hiragino Kaku Gothic ProN', sans-serif;max-width:960px;margin:24px auto;"
    "padding:0 16px;color:#1a1a1a;line-height:1.55;}"
    "header.brand{border-bottom:2px solid #1f3a93;padding-bottom:10px;margin-bottom:18px;}"
    "header.brand .name{font-size:18px;font-weight:bold;color:#1f3a93;}"
    "header.brand .sub{font-size:12px;color:#666;}"
    "header.brand .meta{font-size:11px;color:#888;}"
    "h1{font-size:20px;border-bottom:2px solid #444;padding-bottom:4px;}"
    "h2{font-size:16px;border-left:4px solid #4682b4;padding-left:8px;margin-top:22px;}"
    "h3{font-size:14px;margin:14px 0 6px;color:#333;}"
    ".risk{display:inline-block;padding:2px 10px;border-radius:4px;color:#fff;font-weight:bold;font-size:13px;}"
    ".HIGH_RISK{background:#c0392b;}"
    ".CAUTION{background:#e67e22;}"
    ".SAFE{background:#27ae60;}"
    ".UNKNOWN{background:#7f8c8d;}"
    ".conf-high{color:#1e7d33;font-weight:bold;}"
    ".conf-medium{color:#b87900;font-weight:bold;}"
    ".conf-low{color:#999;}"
    ".conf-candidate{color:#aaa;}"
    "table{border-collapse:collapse;width:100%;margin:6px 0 14px;font-size:13px;}"
    "th, td{border:1px solid #d0d0d0;padding:6px 8px;text-align:left;vertical-align:top;}"
    "th{background:#f1f5fa;color:#234;}"
    "tr.warn td{background:#fff7ec;}"
    "ul{margin:4px 0 10px 22px;}"
    "li{margin:1px 0;}"
    ".disclaimer{background:#fbf7e3;padding:12px;border:1px solid #d8ca7d;font-size:12px;line-height:1.55;}"
    ".notes{background:#f4f6fb;padding:10px;border:1px solid #c8d3e9;font-size:12px;margin:8px 0;}"
    ".section{margin-top:22px;}"
    ".muted{color:#777;font-size:12px;}"
    ".kv{display:grid;grid-template-columns:180px 1fr;gap:4px 12px;font-size:13px;}"
    ".kv .k{color:#555;}";

// The generation time comes from fixed_clock, so this header is the same in every run of both
// single and multi reports.
const std::string BRAND =
    "<header class='brand'><div class='name'>Orvanta Zelkora</div><div "
    "class='sub'>契約書・注文書・注文請書・変更覚書の印紙税"
    "一次判定</div><div class='meta'>v0.9.0 (rc1) ／ Tavisent ／ 生成 2025-04-01 09:05:07</div></header>";

// Present even for an empty result, as the last section before the end of the body.
const std::string DISCLAIMER_SECTION =
    "<div class='section'><h2>免責・注意事項</h2><div "
    "class='disclaimer'>本ソフトは、印紙税の一次判定支援を目的とするものです。"
    "<br>最終的な税務判断は、文書の原本、締結方法、引用文書、原契約、個別事情、<br>"
    "最新の法令・通達・質疑応答事例等を踏まえ、"
    "必要に応じて税理士、弁護士、<br>所轄税務署等へご確認ください。</div><div "
    "class='notes'><strong>注意事項</strong><ul>"
    "<li>電子契約のみの場合、紙の課税文書作成とは異なる扱いになる可能性があります。</li>"
    "<li>PDFの抽出品質が低い場合、判定精度が下がる可能性があります。</li>"
    "<li>引用文書・原契約・別紙・見積書がある場合、それらも確認してください。</li>"
    "<li>複数文書解析は関連候補の推定であり、最終判断ではありません。</li></ul></div></div>";

// The page split into the head up to <style>, the style sheet, and everything after it.
struct Page {
    // Everything before "<style>", the doctype, html, head, meta and title.
    std::string head;
    // The text between the style tags, without the tags themselves.
    std::string style;
    // Starts at "</style>", which is why every expected body string begins with it.
    std::string body;
};

Page split_page(const std::string& html) {
    const auto open = html.find("<style>");
    const auto close = html.find("</style>");
    EXPECT_NE(open, std::string::npos);
    EXPECT_NE(close, std::string::npos);
    // 7 is the length of "<style>", so the style text starts right after the opening tag and ends
    // just before the closing one.
    return {html.substr(0, open), html.substr(open + 7, close - open - 7), html.substr(close)};
}

// Keys and values are inserted as given, so callers pass already escaped text or markup such as
// <code> and <span>.
std::string kv(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string out = "<div class='kv'>";
    for (const auto& [k, v] : rows) out += "<div class='k'>" + k + "</div><div class='v'>" + v + "</div>";
    return out + "</div>";
}

std::string section(const std::string& title, const std::string& body) {
    return "<div class='section'><h2>" + title + "</h2>" + body + "</div>";
}

// Every tag in the page: its name (lower-cased, "/" kept for end tags) and its attributes.
struct ParsedTag {
    // For "<div class='kv'>" this is "div"; for its end tag, "/div"; for the doctype, "!doctype".
    std::string name;
    // In document order; a bare attribute such as "html" in the doctype gets an empty value.
    std::vector<std::pair<std::string, std::string>> attributes;
};

// A small tokenizer for the subset the writer emits: names, then name='value' or name="value".
// Anything it cannot read is reported as a tag named "?".
std::vector<ParsedTag> parse_tags(const std::string& html) {
    // Text between tags is never read: the scan jumps from one '<' to the next, and escaped text
    // contains only "&lt;".
    std::vector<ParsedTag> tags;
    std::size_t i = 0;
    // Inside the style sheet every '<' is skipped until "</style>", so CSS text is not mistaken
    // for tags.
    bool in_style = false;
    while ((i = html.find('<', i)) != std::string::npos) {
        if (in_style && html.compare(i, 8, "</style>") != 0) {
            ++i;
            continue;
        }
        ParsedTag tag;
        std::size_t j = i + 1;
        while (j < html.size() &&
               (std::isalnum(static_cast<unsigned char>(html[j])) || html[j] == '/' || html[j] == '!')) {
            tag.name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(html[j]))));
            ++j;
        }
        // Attributes are read until '>'; single spaces between them are skipped.
        while (j < html.size() && html[j] != '>') {
            if (html[j] == ' ') {
                ++j;
                continue;
            }
            std::string name;
            while (j < html.size() && (std::isalnum(static_cast<unsigned char>(html[j])) || html[j] == '-'))
                name += html[j++];
            // A character that starts no attribute name, such as a quote or a stray '<', marks the
            // whole tag as "?", which fails the element check.
            if (name.empty()) {
                tag.name = "?";
                break;
            }
            if (j < html.size() && html[j] == '=') {
                const char q = html[j + 1];
                // Unquoted values are outside what the writer emits and also mark the tag as "?".
                if (q != '\'' && q != '"') {
                    tag.name = "?";
                    break;
                }
                const auto end = html.find(q, j + 2);
                // The value runs to the next quote of the same kind; a quote of the other kind
                // stays inside and is caught by the value check.
                tag.attributes.emplace_back(name, html.substr(j + 2, end - j - 2));
                j = end + 1;
            } else {
                tag.attributes.emplace_back(name, "");
            }
        }
        if (tag.name == "style") in_style = true;
        if (tag.name == "/style") in_style = false;
        tags.push_back(tag);
        // Resume at the '>' just reached; the next search starts from there.
        i = j;
    }
    return tags;
}

const std::set<std::string> WRITER_TAGS{
    "!doctype", "html", "head", "meta",  "title", "style", "body", "header", "div", "h1",   "h2",     "h3",   "h4",
    "p",        "ul",   "li",   "table", "thead", "tbody", "tr",   "th",     "td",  "span", "strong", "code", "br"};
// "html" is listed because the doctype's "html" is read as a bare attribute; "lang" and "charset"
// belong to html and meta.
const std::set<std::string> WRITER_ATTRIBUTES{"html", "lang", "charset", "class", "style"};

void expect_only_writer_markup(const std::string& html) {
    for (const auto& tag : parse_tags(html)) {
        // End tags are checked under the same names as start tags.
        const std::string name = !tag.name.empty() && tag.name[0] == '/' ? tag.name.substr(1) : tag.name;
        EXPECT_TRUE(WRITER_TAGS.count(name)) << "unexpected element <" << tag.name << ">";
        for (const auto& [attr, value] : tag.attributes) {
            EXPECT_TRUE(WRITER_ATTRIBUTES.count(attr)) << "unexpected attribute " << attr << " on <" << tag.name << ">";
            // No value may hold an angle bracket or a quote, so text cannot end an attribute or
            // open a new element.
            EXPECT_EQ(value.find_first_of("<>\"'"), std::string::npos) << attr << "=" << value;
        }
    }
}

TEST(HtmlReport, FullSingleReportWordForWord) {
    const std::string html = build_html_report(test::full_result(), fixed_clock());
    const Page page = split_page(html);
    EXPECT_EQ(page.head,
              "<!doctype html><html lang='ja'><head><meta charset='utf-8'><title>Orvanta Zelkora 判定レポート</title>");
    // Newlines are stripped only from the style sheet; the head and body must match exactly.
    EXPECT_EQ(replace_all(page.style, "\n", ""), STYLE_RULES);

    // Opening div of each checklist item's detail, repeated after every bold title below.
    const std::string checklist_detail = "<div style='font-size:12px;color:#444;margin:2px 0 6px 0;'>";
    const std::string expected =
        "</style></head><body>" + BRAND + "<h1>判定レポート（単票）</h1>" +
        section("総合判定", kv({{"対象ファイル", "<code>/data/案件A/01_業務委託契約書.pdf</code>"},
                                {"ファイル種別", "pdf"},
                                {"文書種別（推定）", "contract"},
                                {"検出タイトル", "システム開発業務委託契約書"},
                                {"締結・交付方法", "紙で締結・交付"},
                                {"リスク区分", "<span class='risk HIGH_RISK'>HIGH_RISK：要印紙の可能性が高い</span>"},
                                {"推定印紙税額", "<strong>10,000 円</strong>"},
                                {"推定記載金額", "8,800,000 円"},
                                {"主候補", "第2号文書（請負に関する契約書） (article_2) score=0.750"}})) +
        section(
            "文書号数候補",
            "<table><thead><tr><th>区分</th><th>号数</th><th>score</th><th>level</th><th>理由</th></tr></thead><tbody>"
            "<tr><td>主</td><td>第2号文書（請負に関する契約書） (article_2)</td><td>0.750</td><td>HIGH</td>"
            "<td>仕事の完成を約する文言<br>成果物の納入と検収</td></tr>"
            "<tr><td>副</td><td>第7号文書（継続的取引の基本となる契約書） (article_7)</td><td>0.312</td><td>MEDIUM</td>"
            "<td>継続的な取引</td></tr>"
            "<tr><td>副</td><td>委任契約（不課税） (non_taxable_mandate)</td><td>0.100</td><td>LOW</td><td></td></tr>"
            "</tbody></table>") +
        section("記載金額（抽出根拠）", kv({{"種別", "税込金額"},
                                            {"金額", "8,800,000 円"},
                                            {"status", "known（confidence=0.90）"},
                                            {"抽出元", "金8,800,000円"}})) +
        section("警告・要確認論点",
                "<h3>警告</h3><ul><li>消費税額が区分記載されています。</li></ul>"
                "<h3>要確認論点</h3><ul><li>別紙仕様書の内容を確認してください。</li></ul>") +
        section("根拠・抽出情報",
                "<h3>抽出タグ</h3><ul><li>請負（仕事の完成） (construction_work) score=0.500 — 開発, 納入</li>"
                "<li>electronic_contract (electronic_contract) score=0.250</li></ul>"
                "<h3>根拠文言</h3><ul><li>第2条（成果物の完成及び納入）</li><li>金8,800,000円</li></ul>"
                "<h3>PDF抽出品質</h3><p>pages=3 chars=5400 short_line_ratio=0.12</p>") +
        section("関連文書（複数文書解析）",
                "<ul><li>発注書・注文請書ペア：02_注文請書.pdf（信頼度 0.85）</li>"
                "<li>関連ファイル：/data/案件A/02_注文請書.pdf</li></ul>") +
        section("関連文書による金額補完",
                "<h3>primary 昇格あり</h3>" +
                    kv({{"金額", "8,800,000 円"},
                        {"補完元", "02_注文請書.pdf"},
                        {"関連タイプ", "order_acceptance_pair"},
                        {"confidence", "0.85"},
                        {"税表記", "税込"},
                        {"理由", "注文請書の記載金額"}}) +
                    "<h3>候補一覧</h3><table><thead><tr><th>#</th><th>補完元</th><th>金額</th><th>confidence</th>"
                    "<th>label</th><th>理由</th><th>注意</th></tr></thead><tbody>"
                    "<tr><td>1</td><td>02_注文請書.pdf</td><td>8,800,000 円</td><td>0.85</td><td>total</td>"
                    "<td>注文請書の記載金額</td><td>—</td></tr>"
                    "<tr class='warn'><td>2</td><td>03_見積書.pdf</td><td>9,000,000 円</td><td>0.55</td>"
                    "<td>quotation_total</td><td></td><td>見積金額と注文金額が異なります</td></tr>"
                    "</tbody></table><p class='muted'>関連文書の金額を候補として表示しています。</p>") +
        section(
            "変更覚書の金額変更",
            "<table><thead><tr><th>#</th><th>変更前</th><th>変更後</th><th>差額</th><th>方向</th><th>根拠</th></tr>"
            "</thead><tbody><tr><td>1</td><td>1,000,000 円</td><td>1,200,000 円</td><td>200,000 円</td>"
            "<td>increase</td><td>変更前 1,000,000円<br>変更後 1,200,000円</td></tr>"
            "<tr><td>2</td><td>—</td><td>—</td><td>50,000 円</td><td>decrease</td><td></td></tr></tbody></table>"
            "<p class='muted'>※ 変更覚書チェーンの金額は参考表示です。各変更覚書が印紙税上どの文書号数に該当するか、"
            "また増額・減額変更の取扱いは、原契約および各変更覚書の記載内容ごとに確認してください。</p>") +
        section("実務確認チェックリスト",
                "<div class='meta'>重要 2 件・要確認 1 件</div><h3 style='margin-top:10px;'>重要（2 件）</h3><ul>"
                "<li><strong>紙の原本の有無</strong>" +
                    checklist_detail +
                    "紙で締結する場合は原本に印紙を貼付します。</div></li>"
                    "<li><strong>注文請書の確認</strong>" +
                    checklist_detail +
                    "注文請書の記載内容も確認します。</div></li></ul>"
                    "<h3 style='margin-top:10px;'>要確認（1 件）</h3><ul>"
                    "<li><strong>消費税の区分記載</strong>" +
                    checklist_detail + "税抜金額で判定できるか確認します。</div></li></ul>") +
        DISCLAIMER_SECTION + "</body></html>";
    // Whole-body equality: any change in section order, wording or escaping shows up here.
    EXPECT_EQ(page.body, expected);
    // The full report also uses only the known elements and attributes.
    expect_only_writer_markup(html);
}

TEST(HtmlReport, EmptyResultShowsFallbacksAndOmitsOptionalSections) {
    // A default-constructed result: every field empty or unset.
    const std::string html = build_html_report(DeterminationResult{}, fixed_clock());
    // Shows the fallbacks for empty fields, keeps the candidate table with an empty tbody and the
    // amount section with a muted note, and omits every optional section between them and the
    // disclaimer.
    const std::string expected =
        "</style></head><body>" + BRAND + "<h1>判定レポート（単票）</h1>" +
        section("総合判定", kv({{"対象ファイル", "<code></code>"},
                                {"ファイル種別", ""},
                                {"文書種別（推定）", ""},
                                {"検出タイトル", ""},
                                {"締結・交付方法", "未定"},
                                {"リスク区分", "<span class='risk UNKNOWN'>UNKNOWN：判定不能</span>"},
                                {"推定印紙税額", "<strong>算定保留</strong>"},
                                {"推定記載金額", "（不明）"},
                                {"主候補", "（該当なし）"}})) +
        section(
            "文書号数候補",
            "<table><thead><tr><th>区分</th><th>号数</th><th>score</th><th>level</th><th>理由</th></tr></thead><tbody>"
            "</tbody></table>") +
        section("記載金額（抽出根拠）", "<p class='muted'>記載金額の抽出はありません。</p>") + DISCLAIMER_SECTION +
        "</body></html>";
    EXPECT_EQ(split_page(html).body, expected);
}

TEST(HtmlReport, SummaryAmountAndEvidenceVariants) {
    DeterminationResult r;
    // A status of NeedsReview adds the review mark after the formatted amount "1,000 円".
    r.primary_amount = AmountCandidate{"total", "合計", 1000, "1,000円", 0.4, AmountStatus::NeedsReview, ""};
    EXPECT_NE(build_html_report(r, fixed_clock())
                  .find("<div class='k'>推定記載金額</div><div class='v'>1,000 円（要確認）</div>"),
              std::string::npos);
    // With no value the amount falls back to "（不明）", but the review mark from the status stays.
    r.primary_amount->value.reset();
    EXPECT_NE(build_html_report(r, fixed_clock())
                  .find("<div class='k'>推定記載金額</div><div class='v'>（不明）（要確認）</div>"),
              std::string::npos);

    // Tags without evidence still show the notes; without tags and evidence there is no section.
    DeterminationResult t;
    t.pdf_quality_note = "pages=1";
    t.excel_structure_note = "B4 を採用";
    // PDF and Excel notes alone do not make the evidence section.
    EXPECT_EQ(build_html_report(t, fixed_clock()).find("根拠・抽出情報"), std::string::npos);
    // One tag and no evidence: the section holds the tag list and both notes but no evidence
    // heading; the score 0.9 is shown with three decimals.
    t.tags = {Tag{"receipt", 0.9, {}, {}, ""}};
    EXPECT_NE(build_html_report(t, fixed_clock())
                  .find(section("根拠・抽出情報",
                                "<h3>抽出タグ</h3><ul><li>receipt (receipt) score=0.900</li></ul>"
                                "<h3>PDF抽出品質</h3><p>pages=1</p><h3>Excel 表構造</h3><p>B4 を採用</p>")),
              std::string::npos);

    // Review points alone make the section, without the warning heading.
    DeterminationResult w;
    // Review points without warnings make the section with only the review heading.
    w.needs_review_points = {"原契約を確認"};
    EXPECT_NE(build_html_report(w, fixed_clock())
                  .find(section("警告・要確認論点", "<h3>要確認論点</h3><ul><li>原契約を確認</li></ul>")),
              std::string::npos);
}

TEST(HtmlReport, TextFromDocumentsAndFileNamesIsShownAsText) {
    // Holds every character the writer escapes: <, >, ", & and '.
    const std::string hostile = "<script>alert(\"x\")</script> & 'q' </td>";
    // The single quote becomes the numeric reference &#x27;, not a named entity.
    const std::string escaped = "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#x27;q&#x27; &lt;/td&gt;";
    // A file name cannot hold "/": the same characters without it.
    const std::string hostile_name = "<script>alert(\"x\") & 'q' <td>.pdf";
    const std::string escaped_name = "&lt;script&gt;alert(&quot;x&quot;) &amp; &#x27;q&#x27; &lt;td&gt;.pdf";
    DeterminationResult r = test::full_result();
    // Every text field that reaches the page is set to the hostile text below, including list
    // entries, nested candidates and the disclaimer.
    r.file_path = "/in/" + hostile + ".txt";
    r.file_type = hostile;
    r.document_title = hostile;
    r.document_kind = hostile;
    r.delivery_mode = hostile;
    r.warnings = {hostile};
    r.needs_review_points = {hostile};
    r.evidence = {hostile};
    r.tags = {Tag{hostile, 0.5, {hostile}, {hostile}, hostile}};
    r.article_candidates[0].article_name = hostile;
    r.article_candidates[0].reasons = {hostile, hostile};
    r.primary_amount->display = hostile;
    r.primary_amount->raw_text = hostile;
    r.primary_amount->note = hostile;
    r.pdf_quality_note = hostile;
    r.related_documents = {hostile};
    r.relation_summaries = {hostile};
    for (auto& c : r.cross_document_amount_candidates) {
        c.source_file = "/in/" + hostile_name;
        c.reason = hostile;
        c.label = hostile;
        c.warnings = {hostile};
    }
    // Promote the first cross-document candidate so the promoted block with its own tax and
    // relation fields is rendered too.
    r.cross_document_primary_amount = r.cross_document_amount_candidates[0];
    r.cross_document_primary_amount->tax_treatment = hostile;
    r.cross_document_primary_amount->relation_type = hostile;
    r.cross_document_amount_note = hostile;
    r.change_amount_analyses[0].evidence = {hostile};
    r.change_amount_analyses[0].change_direction = hostile;
    r.practical_checklist->summary = hostile;
    r.practical_checklist->items[0].title = hostile;
    r.practical_checklist->items[0].detail = hostile;
    r.disclaimer = hostile + "\n" + hostile;

    const std::string html = build_html_report(r, fixed_clock());
    // Escaped text adds no element and no attribute to the page.
    expect_only_writer_markup(html);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("<code>/in/" + escaped + ".txt</code>"), std::string::npos);
    EXPECT_NE(html.find("<li>" + escaped + "</li>"), std::string::npos);
    // A candidate's reasons share one cell, joined by <br> after each is escaped.
    EXPECT_NE(html.find("<td>" + escaped + "<br>" + escaped + "</td>"), std::string::npos);
    // Cross-document candidates are numbered and show the source file's base name, not the "/in/"
    // directory.
    EXPECT_NE(html.find("<td>1</td><td>" + escaped_name + "</td>"), std::string::npos);
    // The disclaimer's newline becomes <br> only after the text around it is escaped.
    EXPECT_NE(html.find("<div class='disclaimer'>" + escaped + "<br>" + escaped + "</div>"), std::string::npos);
    // Exactly the document structure the writer makes: one table row per candidate and so on.
    std::size_t tds = 0;
    for (const auto& t : parse_tags(html)) tds += t.name == "td";
    // 5 cells in each of 3 article rows, 7 in each of 2 cross-document rows, 6 in each of 2 change
    // rows: 15 + 14 + 12 = 41. An extra cell from the text would change the count.
    std::size_t expected_tds = 5 * 3 + 7 * 2 + 6 * 2;  // candidates, cross-document candidates, change analyses
    EXPECT_EQ(tds, expected_tds);

    MultiDeterminationResult m = test::full_multi_result();
    m.documents[0] = r;
    m.documents[1].file_path = "/in/" + hostile_name;
    m.documents[1].warnings = {hostile};
    m.relations[0].left_file = "/in/" + hostile_name;
    m.relations[0].left_kind = hostile;
    m.relations[0].note = hostile;
    m.relations[0].score_factors.up = {hostile};
    // A matched key whose value is a map with a text and a list, rendered below in the
    // bracket-and-quote form.
    m.relations[0].matched_keys.push_back(
        {hostile,
         RuleValue::map({{"left", RuleValue::text(hostile)}, {"right", RuleValue::list({RuleValue::text(hostile)})}})});
    m.relations[0].relation_type = hostile;
    m.amount_resolution_summaries = {hostile};
    m.disclaimer = hostile;
    const std::string multi = build_multi_html_report(m, fixed_clock());
    expect_only_writer_markup(multi);
    EXPECT_EQ(multi.find("<script"), std::string::npos);
    EXPECT_NE(multi.find("<h3>" + escaped_name + "</h3>"), std::string::npos);
    EXPECT_NE(multi.find("<td>2</td><td>" + escaped_name + "</td>"), std::string::npos);
    // The relation target line: the left file's base name, its kind in full-width parentheses,
    // then the arrow.
    EXPECT_NE(multi.find("<div class='v'>" + escaped_name + "（" + escaped + "） ⇔ "), std::string::npos);
    // Inside the list the string is single-quoted and its own quotes get a backslash before HTML
    // escaping, giving \&#x27;.
    EXPECT_NE(multi.find("<li>" + escaped + ": 左=" + escaped +
                         " 右=[&#x27;&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; "
                         "\\&#x27;q\\&#x27; &lt;/td&gt;&#x27;]</li>"),
              std::string::npos);
}

TEST(HtmlReport, InvalidUtf8BecomesReplacementCharacters) {
    DeterminationResult r;
    // A lone continuation byte, a truncated sequence and an overlong "<" (C0 BC).
    r.file_path = std::string("/in/a\x80") + "b\xE3\x81" + "c\xC0\xBC" + "script>.txt";
    const std::string html = build_html_report(r, fixed_clock());
    // The whole page must come out as valid UTF-8, not only the escaped path.
    EXPECT_TRUE(is_valid_utf8(html));
    // One U+FFFD for the lone byte, one for each byte of the truncated sequence, and one for each
    // byte of the overlong pair, so no '<' appears and the '>' after "script" is escaped normally.
    EXPECT_NE(html.find("<code>/in/a\uFFFDb\uFFFD\uFFFDc\uFFFD\uFFFDscript&gt;.txt</code>"), std::string::npos);
    expect_only_writer_markup(html);
}

// A page printed to a terminal must not carry an escape sequence; the disclaimer's own line
// breaks still become <br>.
TEST(HtmlReport, ControlCharactersAreShownAsPictures) {
    DeterminationResult r;
    // Newline, escape, carriage return and bell inside a file path.
    r.file_path = "/in/a\nb\x1b[2J\r\x07.txt";
    // Escape, bell and DEL, then a two-byte C1 control that comes out as U+FFFD rather than a
    // picture.
    r.document_title = "契約書\x1b]0;title\x07\x7f\xC2\x9B";
    r.disclaimer = "一行目\n二行目\x1b[0m";
    const std::string html = build_html_report(r, fixed_clock());
    // Each control character becomes its Control Pictures symbol, so the CSI sequence can no
    // longer act on a terminal.
    EXPECT_NE(html.find("<code>/in/a␊b␛[2J␍␇.txt</code>"), std::string::npos);
    EXPECT_NE(html.find("契約書␛]0;title␇␡\uFFFD"), std::string::npos);
    // Only the disclaimer turns a newline into <br>; the escape byte after it still becomes a
    // picture.
    EXPECT_NE(html.find("<div class='disclaimer'>一行目<br>二行目␛[0m</div>"), std::string::npos);
    // No byte below 0x20 except newline, and no DEL, anywhere in the page; newline is allowed
    // because the style sheet carries line breaks.
    EXPECT_TRUE(std::none_of(html.begin(), html.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && c != '\n') || b == 0x7F;
    }));
}

TEST(MultiHtmlReport, FullReportWordForWord) {
    // Two documents and their relations, with the same fixed clock as the single report.
    const std::string html = build_multi_html_report(test::full_multi_result(), fixed_clock());
    const Page page = split_page(html);
    EXPECT_EQ(page.head,
              "<!doctype html><html lang='ja'><head><meta charset='utf-8'><title>Orvanta Zelkora "
              "複数文書解析レポート</title>");
    EXPECT_EQ(replace_all(page.style, "\n", ""), STYLE_RULES);
    // Each relation is wrapped in this indented block with a left border.
    const std::string block = "<div style='margin:8px 0 14px 0;padding-left:8px;border-left:3px solid #ccd;'>";
    // The second document has no primary candidate, amount or tax, so those cells show "—" or
    // "保留". Relations appear under one heading per type. Confidence 0.85 gets the high class and
    // 0.55 the low one. Matched values use a bracket-and-quote form with True and None. Only the
    // promoted candidate says はい, and a candidate with warnings gets the warn row class.
    const std::string expected =
        "</style></head><body>" + BRAND + "<h1>判定レポート（複数文書：2 文書）</h1>" +
        section("総合判定（複数文書）",
                "<table><thead><tr><th>#</th><th>ファイル</th><th>種別</th><th>主候補</th><th>リスク</th><th>税額</th>"
                "<th>記載金額</th></tr></thead><tbody>"
                "<tr><td>1</td><td>01_業務委託契約書.pdf</td><td>contract</td><td>第2号文書（請負に関する契約書） "
                "(article_2)</td>"
                "<td><span class='risk HIGH_RISK'>HIGH_RISK：要印紙の可能性が高い</span></td><td>10,000 円</td>"
                "<td>8,800,000 円</td></tr>"
                "<tr><td>2</td><td>02_注文請書.pdf</td><td>order_acceptance</td><td>—</td>"
                "<td><span class='risk CAUTION'>CAUTION：要確認</span></td><td>保留</td><td>—</td></tr>"
                "</tbody></table>") +
        section(
            "関連文書解析",
            "<h3>ペア関係</h3>" + block +
                kv({{"関係タイプ", "発注書・注文請書ペア"},
                    {"信頼度", "<span class='conf-high'>0.85（高）</span>"},
                    {"対象", "01_業務委託契約書.pdf（contract） ⇔ 02_注文請書.pdf（order_acceptance）"}}) +
                "<h3>一致項目</h3><ul><li>order_no: 左=PO-2024-001 右=PO-2024-001</li>"
                "<li>parties: 左=[&#x27;みなと商事&#x27;, &#x27;ソフトテック&#x27;] 右=[&#x27;みなと商事&#x27;]</li>"
                "<li>references_original_contract: {&#x27;value&#x27;: True}</li></ul>"
                "<h3>相違項目（要確認）</h3><ul><li>amount: 左=8800000 右=9000000</li></ul>"
                "<h3>信頼度の根拠</h3><p><strong>上げ要素：</strong> 注文番号一致, 当事者一致</p>"
                "<p><strong>下げ要素：</strong> 金額相違</p><p class='muted'>注文番号が一致</p></div>"
                "<h3>変更覚書チェーン</h3>" +
                block +
                kv({{"関係タイプ", "変更覚書チェーン"},
                    {"信頼度", "<span class='conf-low'>0.55（低）</span>"},
                    {"対象", "01_業務委託契約書.pdf（） ⇔ 02_注文請書.pdf（）"}}) +
                "<h3>一致項目</h3><ul><li>chain_order: {&#x27;left_round&#x27;: 1, &#x27;right_round&#x27;: None}</li>"
                "</ul></div>") +
        section(
            "関連文書による金額補完",
            "<table><thead><tr><th>対象</th><th>補完元</th><th>金額</th><th>税表記</th><th>relation</th><th>conf</th>"
            "<th>primary昇格</th><th>理由</th><th>注意</th></tr></thead><tbody>"
            "<tr><td>01_業務委託契約書.pdf</td><td>02_注文請書.pdf</td><td>8,800,000 円</td><td>税込</td>"
            "<td>order_acceptance_pair</td><td>0.85</td><td>はい</td><td>注文請書の記載金額</td><td>—</td></tr>"
            "<tr class='warn'><td>01_業務委託契約書.pdf</td><td>03_見積書.pdf</td><td>9,000,000 円</td><td>—</td>"
            "<td>quotation_order_pair</td><td>0.55</td><td>いいえ</td><td></td><td>見積金額と注文金額が異なります</"
            "td></tr>"
            "</tbody></table><h3>サマリ</h3><ul><li>01_業務委託契約書.pdf ← 02_注文請書.pdf：8,800,000 円</li></ul>") +
        section("根拠・警告",
                "<h3>01_業務委託契約書.pdf</h3><h4>警告</h4><ul><li>消費税額が区分記載されています。</li></ul>"
                "<h4>要確認論点</h4><ul><li>別紙仕様書の内容を確認してください。</li></ul>"
                "<h4>抽出タグ</h4><ul><li>請負（仕事の完成） (construction_work) score=0.500</li>"
                "<li>electronic_contract (electronic_contract) score=0.250</li></ul>"
                "<p><strong>PDF品質：</strong>pages=3 chars=5400 short_line_ratio=0.12</p>"
                "<h4>変更覚書の金額変更</h4><p>1,000,000 円 → 1,200,000 円（increase　差額 200,000 円）</p>"
                "<p>— → —（decrease　差額 50,000 円）</p>") +
        DISCLAIMER_SECTION + "</body></html>";
    EXPECT_EQ(page.body, expected);
    expect_only_writer_markup(html);
}

TEST(MultiHtmlReport, EmptySetShowsTheMutedParagraphs) {
    MultiDeterminationResult m;
    // Two documents with only a path: no relations, no candidates, no evidence.
    m.documents.resize(2);
    m.documents[0].file_path = "/in/a.txt";
    m.documents[1].file_path = "/in/b.txt";
    // Summaries without any candidate are not shown: they belong to the amount table.
    m.amount_resolution_summaries = {"補完なし"};
    const std::string body = split_page(build_multi_html_report(m, fixed_clock())).body;
    EXPECT_NE(body.find(section("関連文書解析", "<p class='muted'>関連は検出されませんでした。</p>")),
              std::string::npos);
    EXPECT_NE(body.find(section("関連文書による金額補完", "<p class='muted'>関連文書による金額補完はありません。</p>")),
              std::string::npos);
    EXPECT_NE(body.find(section("根拠・警告", "<p class='muted'>根拠・警告はありません。</p>")), std::string::npos);
    // Summaries appear only alongside the amount table, so with no candidates their text is absent
    // from the page.
    EXPECT_EQ(body.find("補完なし"), std::string::npos);
}

TEST(MultiHtmlReport, OnlyThePromotedCandidateSaysYes) {
    MultiDeterminationResult m;
    DeterminationResult d;
    d.file_path = "/in/a.txt";
    // Three candidates that differ only in amount: the third is 200, the others 100.
    CrossDocumentAmountCandidate c{
        "/in/a.txt", "/in/b.txt", "amendment_pair", 100, AmountStatus::Known, "", 0.6, "", {}, {}, "x"};
    d.cross_document_amount_candidates = {c, c, c};
    d.cross_document_amount_candidates[2].amount = 200;
    // The promoted value is a copy of the third candidate, not a reference into the list.
    d.cross_document_primary_amount = d.cross_document_amount_candidates[2];
    m.documents = {d};
    const std::string html = build_multi_html_report(m, fixed_clock());
    std::vector<std::string> answers;
    // Walks every cell boundary and records a cell holding exactly はい or いいえ.
    for (std::size_t at = 0; (at = html.find("</td><td>", at)) != std::string::npos; at += 9) {
        for (const char* a : {"はい", "いいえ"}) {
            // The compared length is the answer plus 5, the length of "</td>".
            if (html.compare(at + 9, std::strlen(a) + 5, std::string(a) + "</td>") == 0) answers.emplace_back(a);
        }
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"いいえ", "いいえ", "はい"}));

    // Two equal candidates: the stored copy marks only the first as promoted.
    m.documents[0].cross_document_primary_amount = c;
    const std::string twice = build_multi_html_report(m, fixed_clock());
    std::size_t yes = 0;
    // Advancing by one counts every occurrence of the exact cell text.
    for (std::size_t at = 0; (at = twice.find("<td>はい</td>", at)) != std::string::npos; ++at) ++yes;
    // Only one row is marked, though two candidates equal the promoted copy.
    EXPECT_EQ(yes, 1u);
}

TEST(HtmlReportSave, WritesCreatesDirectoriesAndReportsFailures) {
    TempDir dir;
    const auto r = test::full_result();
    const auto single = dir / "a/b/report.html";
    // Missing parent folders "a/b" are created, and the saved path is returned.
    EXPECT_EQ(save_html_report(r, single, fixed_clock()), single);
    EXPECT_EQ(test::read_file(single), build_html_report(r, fixed_clock()));
    const auto multi = dir / "c/multi.html";
    EXPECT_EQ(save_multi_html_report(test::full_multi_result(), multi, fixed_clock()), multi);
    EXPECT_EQ(test::read_file(multi), build_multi_html_report(test::full_multi_result(), fixed_clock()));

    // A regular file where a folder is needed, so creating the target's parent folder fails.
    const auto blocker = dir.write("file", "x");
    const auto target = blocker / "r.html";
    try {
        save_multi_html_report({}, target, fixed_clock());
        // Reached only if the save did not throw.
        ADD_FAILURE() << "no error";
    } catch (const ReportWriteError& e) {
        // The folder-creation failure wraps the ENOTDIR reason in full-width parentheses after its
        // own text.
        EXPECT_EQ(std::string(e.what()),
                  "ファイルを書き込めませんでした: " + target.string() +
                      ": 保存先のフォルダを作成できません（保存先のパスの途中にフォルダでないものがあります）");
    }
    // The earlier page stays when the target turns out to be a directory.
    std::filesystem::create_directories(dir / "page.html");
    // A directory already at the target path makes the save throw.
    EXPECT_THROW(save_html_report(r, dir / "page.html", fixed_clock()), ReportWriteError);
    // The failed save leaves the blocking directory in place.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "page.html"));
    // The earlier single report still holds exactly what it was saved with.
    EXPECT_EQ(test::read_file(single), build_html_report(r, fixed_clock()));
}

}  // namespace
}  // namespace orvanta
