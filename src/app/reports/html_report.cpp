/*
 * Renders determination results as single self-contained HTML pages with an inline style sheet:
 * one for a single document, one for a set of related documents, and one for a failed
 * determination. Each page is head() plus brand_header() followed by section functions that return
 * finished HTML fragments, or an empty string when they have nothing to show, joined in a fixed
 * order. Text from results goes through esc(), while values that already hold markup (badges,
 * lists joined with <br>) go in as they are. The save functions build the whole page before
 * creating directories and calling write_file_atomic.
 */
#include "app/reports/html_report.hpp"

#include <array>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/base/file_util.hpp"
#include "app/base/text_util.hpp"
#include "app/config.hpp"

namespace orvanta {

namespace {

// Shown after the caller's disclaimer on every successful report. With the size fixed at 4, a
// fifth note must raise the size, and a smaller list would leave empty string_views that render as
// empty list items.
constexpr std::array<std::string_view, 4> DISCLAIMER_NOTES{
    "電子契約のみの場合、紙の課税文書作成とは異なる扱いになる可能性があります。",
    "PDFの抽出品質が低い場合、判定精度が下がる可能性があります。",
    "引用文書・原契約・別紙・見積書がある場合、それらも確認してください。",
    "複数文書解析は関連候補の推定であり、最終判断ではありません。",
};

// The .HIGH_RISK, .CAUTION, .SAFE and .UNKNOWN rules are matched by risk_badge, which uses
// to_text(level) as the class name, and the .conf- rules are matched by relation_block. A new
// level text needs a rule here, or its badge gets no colour.
constexpr std::string_view STYLE_SHEET =
    "\n"
    "body{font-family:'Yu Gothic', 'Hiragino Kaku Gothic ProN', sans-serif;max-width:960px;margin:24px auto;"
    "padding:0 16px;color:#1a1a1a;line-height:1.55;}\n"
    "header.brand{border-bottom:2px solid #1f3a93;padding-bottom:10px;margin-bottom:18px;}\n"
    "header.brand .name{font-size:18px;font-weight:bold;color:#1f3a93;}\n"
    "header.brand .sub{font-size:12px;color:#666;}\n"
    "header.brand .meta{font-size:11px;color:#888;}\n"
    "h1{font-size:20px;border-bottom:2px solid #444;padding-bottom:4px;}\n"
    "h2{font-size:16px;border-left:4px solid #4682b4;padding-left:8px;margin-top:22px;}\n"
    "h3{font-size:14px;margin:14px 0 6px;color:#333;}\n"
    ".risk{display:inline-block;padding:2px 10px;border-radius:4px;color:#fff;font-weight:bold;font-size:13px;}\n"
    ".HIGH_RISK{background:#c0392b;}\n"
    ".CAUTION{background:#e67e22;}\n"
    ".SAFE{background:#27ae60;}\n"
    ".UNKNOWN{background:#7f8c8d;}\n"
    ".conf-high{color:#1e7d33;font-weight:bold;}\n"
    ".conf-medium{color:#b87900;font-weight:bold;}\n"
    ".conf-low{color:#999;}\n"
    ".conf-candidate{color:#aaa;}\n"
    "table{border-collapse:collapse;width:100%;margin:6px 0 14px;font-size:13px;}\n"
    "th, td{border:1px solid #d0d0d0;padding:6px 8px;text-align:left;vertical-align:top;}\n"
    "th{background:#f1f5fa;color:#234;}\n"
    "tr.warn td{background:#fff7ec;}\n"
    "ul{margin:4px 0 10px 22px;}\n"
    "li{margin:1px 0;}\n"
    ".disclaimer{background:#fbf7e3;padding:12px;border:1px solid #d8ca7d;font-size:12px;line-height:1.55;}\n"
    ".notes{background:#f4f6fb;padding:10px;border:1px solid #c8d3e9;font-size:12px;margin:8px 0;}\n"
    ".section{margin-top:22px;}\n"
    ".muted{color:#777;font-size:12px;}\n"
    ".kv{display:grid;grid-template-columns:180px 1fr;gap:4px 12px;font-size:13px;}\n"
    ".kv .k{color:#555;}\n";

// Appended unescaped after the change table, so it must stay valid HTML.
constexpr std::string_view CHANGE_AMOUNT_NOTE =
    "<p class='muted'>※ "
    "変更覚書チェーンの金額は参考表示です。各変更覚書が印紙税上どの文書号数に該当するか、また増額・減額変更の取扱いは、"
    "原契約および各変更覚書の記載内容ごとに確認してください。</p>";

constexpr std::string_view EM_DASH = "—";
constexpr std::string_view IDEOGRAPHIC_SPACE = "\u3000";

std::string esc(std::string_view s) {
    return html_escape(s);
}

// The title is escaped here but body is inserted raw, so every caller passes finished HTML.
std::string section(std::string_view title, const std::string& body) {
    return "<div class='section'><h2>" + esc(title) + "</h2>" + body + "</div>";
}

// Rows of (escaped key text, value already in HTML).
using KvRows = std::vector<std::pair<std::string, std::string>>;

// kv_grid escapes the key itself, so callers pass plain key text. Values are inserted unchanged
// and must already be escaped or be deliberate markup.
std::string kv_grid(const KvRows& rows) {
    std::string out = "<div class='kv'>";
    for (const auto& [k, v] : rows) out += "<div class='k'>" + esc(k) + "</div><div class='v'>" + v + "</div>";
    return out + "</div>";
}

// The level text serves both as a CSS class matching the style sheet and, escaped, as part of the
// markup, while risk_label gives the visible text.
std::string risk_badge(RiskLevel level) {
    return "<span class='risk " + esc(to_text(level)) + "'>" + esc(risk_label(level)) + "</span>";
}

std::string html_list(const std::vector<std::string>& items) {
    std::string out = "<ul>";
    for (const auto& item : items) out += "<li>" + esc(item) + "</li>";
    return out + "</ul>";
}

// Puts <br> only between items. An empty vector gives an empty string, which leaves a blank table
// cell.
std::string joined_br(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += "<br>";
        out += esc(items[i]);
    }
    return out;
}

// An empty optional gives an em dash; callers still pass the result through esc().
std::string amount_or_dash(const std::optional<std::int64_t>& v) {
    return v ? format_amount(v) : std::string(EM_DASH);
}

// title_suffix is appended without escaping, so only fixed text from this file is passed.
std::string head(std::string_view title_suffix) {
    return "<!doctype html><html lang='ja'><head><meta charset='utf-8'><title>" + esc(config::APP_NAME) +
           std::string(title_suffix) + "</title><style>" + std::string(STYLE_SHEET) + "</style></head><body>";
}

std::string brand_header(const std::string& time) {
    return "<header class='brand'><div class='name'>" + esc(config::APP_NAME) +
           "</div><div class='sub'>契約書・注文書・注文請書・変更覚書の印紙税一次判定</div><div class='meta'>v" +
           esc(config::APP_VERSION) + " (" + esc(config::APP_BUILD) + ") ／ " + esc(config::APP_VENDOR) + " ／ 生成 " +
           esc(time) + "</div></header>";
}

// The caller's disclaimer is split into lines, and each line is escaped and joined with <br>, so
// its line breaks still show on the page.
std::string disclaimer_section(const std::string& disclaimer) {
    std::string body = "<div class='disclaimer'>" + joined_br(split_lines(disclaimer)) +
                       "</div><div class='notes'><strong>注意事項</strong><ul>";
    for (const auto note : DISCLAIMER_NOTES) body += "<li>" + esc(note) + "</li>";
    body += "</ul></div>";
    return section("免責・注意事項", body);
}

// Falls back to the tag key when label is empty, so the key then appears twice, once as the label
// and once in brackets.
std::string tag_text(const Tag& t) {
    return (t.label.empty() ? t.tag : t.label) + " (" + t.tag + ") score=" + format_score(t.score);
}

// Keeps the first occurrence of each string in its original order. For example, {a, b, a, c} gives
// {a, b, c}.
std::vector<std::string> unique_in_order(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& item : items) {
        if (seen.insert(item).second) out.push_back(item);
    }
    return out;
}

// --- single-document sections ----------------------------------------------------------------

std::string summary_section(const DeterminationResult& r) {
    // The amount reads as unknown when there is no primary amount or it has no value. The
    // needs-review marker is still appended when the status asks for it, so a valueless
    // NeedsReview amount shows both markers.
    std::string amount = "（不明）";
    if (r.primary_amount && r.primary_amount->value) amount = format_amount(r.primary_amount->value);
    if (r.primary_amount && r.primary_amount->amount_status == AmountStatus::NeedsReview) amount += "（要確認）";
    const ArticleCandidate* main = r.main();
    // Every value is escaped here except the badge and the tax cell, which are markup built around
    // formatted numbers.
    const KvRows rows{
        {"対象ファイル", "<code>" + esc(r.file_path) + "</code>"},
        {"ファイル種別", esc(r.file_type)},
        {"文書種別（推定）", esc(r.document_kind)},
        {"検出タイトル", esc(r.document_title)},
        {"締結・交付方法", esc(r.delivery_mode)},
        {"リスク区分", risk_badge(r.risk_level)},
        {"推定印紙税額", r.estimated_tax ? "<strong>" + format_yen(*r.estimated_tax) + " 円</strong>"
                                         : std::string("<strong>算定保留</strong>")},
        {"推定記載金額", esc(amount)},
        {"主候補", main ? esc(main->article_name + " (" + main->article_id + ") score=" + format_score(main->score))
                        : esc("（該当なし）")},
    };
    return section("総合判定", kv_grid(rows));
}

std::string candidate_row(std::string_view kind, const ArticleCandidate& c) {
    return "<tr><td>" + std::string(kind) + "</td><td>" + esc(c.article_name) + " (" + esc(c.article_id) +
           ")</td><td>" + format_score(c.score) + "</td><td>" + esc(to_text(c.level)) + "</td><td>" +
           joined_br(c.reasons) + "</td></tr>";
}

std::string candidates_section(const DeterminationResult& r) {
    std::string body =
        "<table><thead><tr><th>区分</th><th>号数</th><th>score</th><th>level</th><th>理由</th></tr></thead><tbody>";
    // The main candidate comes first when present, then each sub. With neither, the table has only
    // its header row.
    if (const ArticleCandidate* main = r.main()) body += candidate_row("主", *main);
    for (const ArticleCandidate* sub : r.subs()) body += candidate_row("副", *sub);
    body += "</tbody></table>";
    return section("文書号数候補", body);
}

std::string amount_section(const DeterminationResult& r) {
    // Unlike the optional sections, this one always appears, with a muted note when no amount was
    // extracted.
    if (!r.primary_amount) return section("記載金額（抽出根拠）", "<p class='muted'>記載金額の抽出はありません。</p>");
    const AmountCandidate& a = *r.primary_amount;
    KvRows rows{
        {"種別", esc(a.display)},
        {"金額", esc(format_amount(a.value))},
        {"status",
         esc(std::string(to_text(a.amount_status)) + "（confidence=" + format_confidence(a.confidence) + "）")},
    };
    if (!a.raw_text.empty()) rows.emplace_back("抽出元", esc(a.raw_text));
    if (!a.note.empty()) rows.emplace_back("備考", esc(a.note));
    return section("記載金額（抽出根拠）", kv_grid(rows));
}

std::string warnings_section(const DeterminationResult& r) {
    // An empty string here makes single_page leave the section out, heading included.
    if (r.warnings.empty() && r.needs_review_points.empty()) return "";
    std::string body;
    if (!r.warnings.empty()) body += "<h3>警告</h3>" + html_list(r.warnings);
    if (!r.needs_review_points.empty()) body += "<h3>要確認論点</h3>" + html_list(r.needs_review_points);
    return section("警告・要確認論点", body);
}

std::string evidence_section(const DeterminationResult& r) {
    // The early return looks only at evidence and tags, so the PDF and Excel notes further down
    // appear only when one of those lists is non-empty.
    if (r.evidence.empty() && r.tags.empty()) return "";
    std::string body;
    if (!r.tags.empty()) {
        std::vector<std::string> items;
        for (const auto& t : r.tags) {
            std::string item = tag_text(t);
            if (!t.matched_terms.empty()) item += " — " + join(t.matched_terms, ", ");
            items.push_back(std::move(item));
        }
        body += "<h3>抽出タグ</h3>" + html_list(items);
    }
    if (!r.evidence.empty()) body += "<h3>根拠文言</h3>" + html_list(unique_in_order(r.evidence));
    if (!r.pdf_quality_note.empty()) body += "<h3>PDF抽出品質</h3><p>" + esc(r.pdf_quality_note) + "</p>";
    if (!r.excel_structure_note.empty()) body += "<h3>Excel 表構造</h3><p>" + esc(r.excel_structure_note) + "</p>";
    return section("根拠・抽出情報", body);
}

std::string related_section(const DeterminationResult& r) {
    if (r.relation_summaries.empty() && r.related_documents.empty()) return "";
    // Relation summaries come first, then one item for each related file path.
    std::vector<std::string> items = r.relation_summaries;
    for (const auto& p : r.related_documents) items.push_back("関連ファイル：" + p);
    return section("関連文書（複数文書解析）", html_list(items));
}

// A candidate with warnings gets the warn class, which the style sheet shades.
std::string warn_row_open(const CrossDocumentAmountCandidate& c) {
    return c.warnings.empty() ? "<tr>" : "<tr class='warn'>";
}

std::string warnings_cell(const CrossDocumentAmountCandidate& c) {
    return c.warnings.empty() ? std::string(EM_DASH) : joined_br(c.warnings);
}

std::string cross_amount_section(const DeterminationResult& r) {
    // The section appears if either the promoted amount or the candidate list is present, and each
    // part below is added independently.
    if (r.cross_document_amount_candidates.empty() && !r.cross_document_primary_amount) return "";
    std::string body;
    if (const auto& p = r.cross_document_primary_amount) {
        const KvRows rows{
            {"金額", esc(format_amount(p->amount))},
            {"補完元", esc(file_name_of(p->source_file))},
            {"関連タイプ", esc(p->relation_type)},
            {"confidence", format_confidence(p->confidence)},
            {"税表記", p->tax_treatment.empty() ? std::string(EM_DASH) : esc(p->tax_treatment)},
            {"理由", esc(p->reason)},
        };
        body += "<h3>primary 昇格あり</h3>" + kv_grid(rows);
    }
    if (!r.cross_document_amount_candidates.empty()) {
        body +=
            "<h3>候補一覧</h3><table><thead><tr><th>#</th><th>補完元</th><th>金額</th><th>confidence</th>"
            "<th>label</th><th>理由</th><th>注意</th></tr></thead><tbody>";
        std::size_t n = 0;
        for (const auto& c : r.cross_document_amount_candidates) {
            // Rows are numbered from 1. The warnings cell is already HTML (joined_br output or an
            // em dash), so it is not escaped again.
            body += warn_row_open(c) + "<td>" + std::to_string(++n) + "</td><td>" + esc(file_name_of(c.source_file)) +
                    "</td><td>" + esc(format_amount(c.amount)) + "</td><td>" + format_confidence(c.confidence) +
                    "</td><td>" + esc(c.label) + "</td><td>" + esc(c.reason) + "</td><td>" + warnings_cell(c) +
                    "</td></tr>";
        }
        body += "</tbody></table>";
    }
    if (!r.cross_document_amount_note.empty()) {
        body += "<p class='muted'>" + esc(r.cross_document_amount_note) + "</p>";
    }
    return section("関連文書による金額補完", body);
}

std::string change_section(const DeterminationResult& r) {
    if (r.change_amount_analyses.empty()) return "";
    std::string body =
        "<table><thead><tr><th>#</th><th>変更前</th><th>変更後</th><th>差額</th><th>方向</th>"
        "<th>根拠</th></tr></thead><tbody>";
    std::size_t n = 0;
    for (const auto& a : r.change_amount_analyses) {
        // Any missing before, after or delta amount shows as an em dash. The evidence lines are
        // escaped one by one inside joined_br.
        body += "<tr><td>" + std::to_string(++n) + "</td><td>" + esc(amount_or_dash(a.before_amount)) + "</td><td>" +
                esc(amount_or_dash(a.after_amount)) + "</td><td>" + esc(amount_or_dash(a.delta_amount)) + "</td><td>" +
                esc(a.change_direction) + "</td><td>" + joined_br(a.evidence) + "</td></tr>";
    }
    body += "</tbody></table>" + std::string(CHANGE_AMOUNT_NOTE);
    return section("変更覚書の金額変更", body);
}

std::string checklist_section(const DeterminationResult& r) {
    // Hidden when there is no checklist or it has no items, even if a summary is set.
    if (!r.practical_checklist || r.practical_checklist->items.empty()) return "";
    const PracticalChecklist& list = *r.practical_checklist;
    std::string body;
    if (!list.summary.empty()) body += "<div class='meta'>" + esc(list.summary) + "</div>";
    // Groups follow the order of SEVERITY_LABELS, and a group with no items gets no heading. An
    // item whose severity is not listed there appears nowhere.
    for (const auto& [severity, label] : SEVERITY_LABELS) {
        std::vector<const PracticalChecklistItem*> items;
        for (const auto& item : list.items) {
            if (item.severity == severity) items.push_back(&item);
        }
        if (items.empty()) continue;
        body += "<h3 style='margin-top:10px;'>" + esc(label) + "（" + std::to_string(items.size()) + " 件）</h3><ul>";
        for (const auto* item : items) {
            body += "<li><strong>" + esc(item->title) +
                    "</strong><div style='font-size:12px;color:#444;margin:2px 0 6px 0;'>" + esc(item->detail) +
                    "</div></li>";
        }
        body += "</ul>";
    }
    return section("実務確認チェックリスト", body);
}

std::string single_page(const DeterminationResult& r, const std::string& time) {
    // The order of the sections here is their order on the page. A section that returns an empty
    // string leaves no heading behind.
    return head(" 判定レポート") + brand_header(time) + "<h1>判定レポート（単票）</h1>" + summary_section(r) +
           candidates_section(r) + amount_section(r) + warnings_section(r) + evidence_section(r) + related_section(r) +
           cross_amount_section(r) + change_section(r) + checklist_section(r) + disclaimer_section(r.disclaimer) +
           "</body></html>";
}

// --- multi-document sections -----------------------------------------------------------------

std::string overview_section(const MultiDeterminationResult& m) {
    std::string body =
        "<table><thead><tr><th>#</th><th>ファイル</th><th>種別</th><th>主候補</th><th>リスク</th>"
        "<th>税額</th><th>記載金額</th></tr></thead><tbody>";
    std::size_t n = 0;
    for (const auto& d : m.documents) {
        const ArticleCandidate* main = d.main();
        const std::string candidate =
            main ? esc(main->article_name + " (" + main->article_id + ")") : std::string(EM_DASH);
        // A missing estimated tax shows as pending instead of an amount.
        const std::string tax = d.estimated_tax ? format_yen(*d.estimated_tax) + " 円" : std::string("保留");
        const std::string amount =
            d.primary_amount ? esc(format_amount(d.primary_amount->value)) : std::string(EM_DASH);
        body += "<tr><td>" + std::to_string(++n) + "</td><td>" + esc(file_name_of(d.file_path)) + "</td><td>" +
                esc(d.document_kind) + "</td><td>" + candidate + "</td><td>" + risk_badge(d.risk_level) + "</td><td>" +
                tax + "</td><td>" + amount + "</td></tr>";
    }
    body += "</tbody></table>";
    return section("総合判定（複数文書）", body);
}

// A missing key yields the shared RuleValue::null_value(), so callers can render a side without
// checking for it.
const RuleValue& side(const RuleValue& details, std::string_view which) {
    const RuleValue* v = details.find(which);
    return v ? *v : RuleValue::null_value();
}

// Each side is rendered through side(), so a missing left or right is rendered as the null value,
// not skipped.
std::string sides_text(const std::string& key, const RuleValue& details) {
    return key + ": 左=" + render_key_value(side(details, "left")) + " 右=" + render_key_value(side(details, "right"));
}

std::string relation_block(const DocumentRelation& rel) {
    const std::string level = rel.confidence_level();
    const KvRows rows{
        {"関係タイプ", esc(label_or_key(RELATION_TYPE_LABELS, rel.relation_type))},
        {"信頼度", "<span class='conf-" + level + "'>" + format_confidence(rel.confidence) + "（" +
                       esc(label_or_key(CONFIDENCE_LEVEL_LABELS, level)) + "）</span>"},
        {"対象", esc(file_name_of(rel.left_file) + "（" + rel.left_kind + "） ⇔ " + file_name_of(rel.right_file) +
                     "（" + rel.right_kind + "）")},
    };
    std::string out = "<div style='margin:8px 0 14px 0;padding-left:8px;border-left:3px solid #ccd;'>" + kv_grid(rows);
    if (!rel.matched_keys.empty()) {
        std::vector<std::string> items;
        for (const auto& [key, details] : rel.matched_keys) {
            // A map with both left and right shows the two sides, and any other value is rendered
            // whole after its key.
            items.push_back(details.is_map() && details.has("left") && details.has("right")
                                ? sides_text(key, details)
                                : key + ": " + render_key_value(details));
        }
        out += "<h3>一致項目</h3>" + html_list(items);
    }
    if (!rel.conflicting_points.empty()) {
        std::vector<std::string> items;
        // Conflicts are always shown as two sides, so a missing side appears as the null value.
        for (const auto& [key, details] : rel.conflicting_points) items.push_back(sides_text(key, details));
        out += "<h3>相違項目（要確認）</h3>" + html_list(items);
    }
    const auto& f = rel.score_factors;
    // The heading appears when either list has factors, and each list gets its own paragraph only
    // when it is non-empty.
    if (!f.up.empty() || !f.down.empty()) {
        out += "<h3>信頼度の根拠</h3>";
        if (!f.up.empty()) out += "<p><strong>上げ要素：</strong> " + esc(join(f.up, ", ")) + "</p>";
        if (!f.down.empty()) out += "<p><strong>下げ要素：</strong> " + esc(join(f.down, ", ")) + "</p>";
    }
    if (!rel.note.empty()) out += "<p class='muted'>" + esc(rel.note) + "</p>";
    return out + "</div>";
}

std::string relations_section(const MultiDeterminationResult& m) {
    if (m.relations.empty()) return section("関連文書解析", "<p class='muted'>関連は検出されませんでした。</p>");
    std::string pairs, chains;
    for (const auto& rel : m.relations)
        (rel.relation_type == "amendment_chain" ? chains : pairs) += relation_block(rel);
    std::string body;
    if (!pairs.empty()) body += "<h3>ペア関係</h3>" + pairs;
    if (!chains.empty()) body += "<h3>変更覚書チェーン</h3>" + chains;
    return section("関連文書解析", body);
}

std::string multi_amount_section(const MultiDeterminationResult& m) {
    std::string rows;
    for (const auto& d : m.documents) {
        const auto promoted_index = d.promoted_candidate();
        for (std::size_t i = 0; i < d.cross_document_amount_candidates.size(); ++i) {
            const auto& c = d.cross_document_amount_candidates[i];
            // Each row index is compared with promoted_candidate(), so within one document at most
            // one row is marked as promoted.
            const bool promoted = promoted_index == i;
            rows += warn_row_open(c) + "<td>" + esc(file_name_of(c.target_file)) + "</td><td>" +
                    esc(file_name_of(c.source_file)) + "</td><td>" + esc(format_amount(c.amount)) + "</td><td>" +
                    (c.tax_treatment.empty() ? std::string(EM_DASH) : esc(c.tax_treatment)) + "</td><td>" +
                    esc(c.relation_type) + "</td><td>" + format_confidence(c.confidence) + "</td><td>" +
                    (promoted ? "はい" : "いいえ") + "</td><td>" + esc(c.reason) + "</td><td>" + warnings_cell(c) +
                    "</td></tr>";
        }
    }
    // With no candidate rows the table and the summaries are both left out, even if
    // amount_resolution_summaries has entries.
    if (rows.empty())
        return section("関連文書による金額補完", "<p class='muted'>関連文書による金額補完はありません。</p>");
    std::string body =
        "<table><thead><tr><th>対象</th><th>補完元</th><th>金額</th><th>税表記</th><th>relation</th>"
        "<th>conf</th><th>primary昇格</th><th>理由</th><th>注意</th></tr></thead><tbody>" +
        rows + "</tbody></table>";
    if (!m.amount_resolution_summaries.empty()) body += "<h3>サマリ</h3>" + html_list(m.amount_resolution_summaries);
    return section("関連文書による金額補完", body);
}

// Returns an empty string when the document has nothing to note, and multi_notes_section then
// skips its file heading.
std::string document_notes(const DeterminationResult& d) {
    std::string parts;
    if (!d.warnings.empty()) parts += "<h4>警告</h4>" + html_list(d.warnings);
    if (!d.needs_review_points.empty()) parts += "<h4>要確認論点</h4>" + html_list(d.needs_review_points);
    if (!d.tags.empty()) {
        std::vector<std::string> items;
        for (const auto& t : d.tags) items.push_back(tag_text(t));
        parts += "<h4>抽出タグ</h4>" + html_list(items);
    }
    if (!d.pdf_quality_note.empty()) parts += "<p><strong>PDF品質：</strong>" + esc(d.pdf_quality_note) + "</p>";
    if (!d.excel_structure_note.empty()) {
        parts += "<p><strong>Excel構造：</strong>" + esc(d.excel_structure_note) + "</p>";
    }
    if (!d.change_amount_analyses.empty()) {
        parts += "<h4>変更覚書の金額変更</h4>";
        for (const auto& a : d.change_amount_analyses) {
            // Each change is shown as before → after, followed by the direction and the difference
            // separated by an ideographic space. Missing amounts become em dashes.
            parts += "<p>" + esc(amount_or_dash(a.before_amount)) + " → " + esc(amount_or_dash(a.after_amount)) + "（" +
                     esc(a.change_direction) + std::string(IDEOGRAPHIC_SPACE) + "差額 " +
                     esc(amount_or_dash(a.delta_amount)) + "）</p>";
        }
    }
    return parts;
}

std::string multi_notes_section(const MultiDeterminationResult& m) {
    std::string body;
    for (const auto& d : m.documents) {
        const std::string parts = document_notes(d);
        if (!parts.empty()) body += "<h3>" + esc(file_name_of(d.file_path)) + "</h3>" + parts;
    }
    // Replaces the body with one muted line only when no document contributed notes.
    if (body.empty()) body = "<p class='muted'>根拠・警告はありません。</p>";
    return section("根拠・警告", body);
}

std::string multi_page(const MultiDeterminationResult& m, const std::string& time) {
    // The heading shows m.documents.size(). For example, three documents give "3 文書" in the title.
    return head(" 複数文書解析レポート") + brand_header(time) + "<h1>判定レポート（複数文書：" +
           std::to_string(m.documents.size()) + " 文書）</h1>" + overview_section(m) + relations_section(m) +
           multi_amount_section(m) + multi_notes_section(m) + disclaimer_section(m.disclaimer) + "</body></html>";
}

}  // namespace

// The text first goes through escape_controls. Then &, <, >, " and ' become entities, so the
// result fits in element text and in single- or double-quoted attributes; for example "a<b"
// becomes "a&lt;b". The reserve allows one eighth of growth, and more growth only reallocates.
std::string html_escape(std::string_view text) {
    const std::string shown = escape_controls(text);
    std::string out;
    out.reserve(shown.size() + shown.size() / 8);
    for (const char c : shown) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#x27;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// Calls clock() exactly once and formats its value for the brand header.
std::string build_html_report(const DeterminationResult& result, const ReportClock& clock) {
    return single_page(result, format_report_time(clock()));
}

std::string build_multi_html_report(const MultiDeterminationResult& result, const ReportClock& clock) {
    return multi_page(result, format_report_time(clock()));
}

// The failure page has only the brand header and two escaped rows, the path and the message, with
// no sections and no disclaimer.
std::string build_html_failure_report(std::string_view file_path, std::string_view message, const ReportClock& clock) {
    const KvRows rows{{"対象ファイル", "<code>" + esc(file_path) + "</code>"}, {"エラー", esc(message)}};
    return head(" 判定エラー") + brand_header(format_report_time(clock())) + "<h1>判定できませんでした</h1>" +
           kv_grid(rows) + "</body></html>";
}

std::filesystem::path save_html_report(const DeterminationResult& result, const std::filesystem::path& output_path,
                                       const ReportClock& clock) {
    // The page is built before touching the disk, so an exception while rendering creates no
    // directory or file. The given path is returned unchanged.
    const std::string page = build_html_report(result, clock);
    create_parent_directories(output_path);
    write_file_atomic(output_path, page);
    return output_path;
}

std::filesystem::path save_multi_html_report(const MultiDeterminationResult& result,
                                             const std::filesystem::path& output_path, const ReportClock& clock) {
    // Same order as save_html_report: build first, then create the directories, then write.
    const std::string page = build_multi_html_report(result, clock);
    create_parent_directories(output_path);
    write_file_atomic(output_path, page);
    return output_path;
}

}  // namespace orvanta
