/*
 * Turns determination results into the text of the six result tabs and into the summary bar.
 * panel_content packs one result or a set into a PanelContent holding the documents, the set (if
 * any), the disclaimer and one checklist slot per document. render_result_tab picks one render_*
 * function per tab, and each writes lines through StyledText with class names such as "h1",
 * "muted", "warn" or a risk level's text. head_document picks the riskiest document by risk_rank;
 * both the overview tab and summary_bar show that one document, while the other tabs walk every
 * document in order.
 */
#include "app/ui/result_renderers.hpp"

#include <QTextDocument>
#include <algorithm>
#include <set>
#include <utility>

#include "app/base/file_util.hpp"
#include "app/base/text_util.hpp"
#include "app/base/vocabulary.hpp"
#include "app/reports/report_format.hpp"
#include "app/ui/styled_text.hpp"

namespace orvanta {
namespace {

using Documents = std::span<const DeterminationResult>;

constexpr std::string_view IDEOGRAPHIC_SPACE = "　";
constexpr std::string_view NO_RESULTS = "（結果はありません）";

// These notes are written in this order at the end of every disclaimer tab, whatever the result.
constexpr std::array<std::string_view, 4> ADDITIONAL_NOTES{
    "電子契約のみの場合、紙の課税文書作成とは異なる扱いになる可能性があります。",
    "PDFの抽出品質が低い場合、判定精度が下がる可能性があります。",
    "引用文書・原契約・別紙・見積書がある場合、それらも確認してください。",
    "複数文書解析は関連候補の推定であり、最終判断ではありません。",
};

// The overview, the document list and the summary bar all format tax through this, so the three
// read alike.
std::string tax_yen(std::int64_t tax) {
    return format_yen(tax) + " 円";
}

// A tag as the tabs name it: its label, or the tag name when the label is empty.
const std::string& tag_label(const Tag& tag) {
    return tag.label.empty() ? tag.tag : tag.label;
}

// An absent amount prints a dash so the surrounding line keeps its shape.
std::string amount_or_dash(const std::optional<std::int64_t>& amount) {
    return amount ? format_amount(amount) : "—";
}

// --- Tab 1 ---

void write_top_five(StyledText& out, std::string_view heading, const std::vector<std::string>& items) {
    // An empty list writes nothing, not even its heading; a longer list is cut to its first five,
    // so eight warnings show items 0 to 4.
    if (items.empty()) return;
    out.line(heading, {"h2"});
    const std::size_t shown = std::min<std::size_t>(items.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) out.line("  - " + items[i]);
    out.newline();
}

// Shows only the riskiest document in detail; the other tabs cover the rest.
void render_overview(StyledText& out, Documents documents) {
    if (documents.empty()) {
        out.line(NO_RESULTS, {"muted"});
        return;
    }
    // head_document returns nothing only for an empty span, which was handled above, so
    // value_or(0) does not change the choice.
    const DeterminationResult& d = documents[head_document(documents).value_or(0)];
    out.line("総合判定", {"h1"});
    out.write("  リスク区分：");
    // The level's label is padded with spaces and styled with the level's text as its class, so
    // the styled span covers the padding too.
    out.line(" " + std::string(risk_label(d.risk_level)) + " ", {to_text(d.risk_level)});
    if (const auto* main = d.main()) {
        out.line("  主候補：" + main->article_name + " (" + main->article_id + ")  score=" + format_score(main->score));
    }
    // A missing tax shows the pending wording instead of a number; summary_bar uses the same
    // wording.
    out.line("  推定印紙税額：" + (d.estimated_tax ? tax_yen(*d.estimated_tax) : std::string("算定保留")));
    // Both the amount record and its value must be present; a record without a value falls to the
    // unknown line.
    if (d.primary_amount && d.primary_amount->value) {
        out.line("  推定記載金額：" + format_amount(d.primary_amount->value) + "（" + d.primary_amount->display + "）");
    } else {
        out.line("  推定記載金額：不明・要確認");
    }
    out.newline();
    if (!d.estimated_tax_note.empty()) {
        out.line("判定の補足", {"h2"});
        out.line("  " + d.estimated_tax_note);
        out.newline();
    }
    write_top_five(out, "なぜこの判定になったか（上位5件）", d.warnings);
    write_top_five(out, "要確認論点（上位5件）", d.needs_review_points);
    // With several documents this note tells the reader how many were analysed and that only the
    // riskiest is shown above.
    if (documents.size() > 1) {
        out.line("（複数文書解析中：" + std::to_string(documents.size()) + " 件のうち、最もリスクの高い文書を表示）",
                 {"muted"});
    }
}

// --- Tab 2 ---

void render_document(StyledText& out, const DeterminationResult& d, std::size_t n) {
    // n is the 1-based position passed by render_documents, not an index into the set.
    out.line("(" + std::to_string(n) + ") " + file_name_of(d.file_path), {"h2"});
    out.line("  種別：" + d.document_kind + std::string(IDEOGRAPHIC_SPACE) + "タイトル：" + d.document_title);
    out.write("  リスク：");
    // Unlike the overview, the level's text itself is shown, and it is also the style class.
    out.write(" " + std::string(to_text(d.risk_level)) + " ", {to_text(d.risk_level)});
    const auto* main = d.main();
    out.line(std::string(IDEOGRAPHIC_SPACE) + "主候補：" +
             (main ? main->article_name + " (" + main->article_id + ")" : std::string("—")) +
             std::string(IDEOGRAPHIC_SPACE) + "税額：" +
             (d.estimated_tax ? tax_yen(*d.estimated_tax) : std::string("保留")));
    // A document with no primary amount and one whose amount has no value both print a dash.
    out.line("  記載金額：" + (d.primary_amount ? amount_or_dash(d.primary_amount->value) : std::string("—")));
    if (d.contract_formation) {
        out.line("  契約成立性：level=" + std::string(to_text(d.contract_formation->level)) +
                 std::string(IDEOGRAPHIC_SPACE) + "score=" + format_score(d.contract_formation->score));
    }
    out.line("  タグ数：" + std::to_string(d.tags.size()) + std::string(IDEOGRAPHIC_SPACE) + "警告数：" +
             std::to_string(d.warnings.size()) + std::string(IDEOGRAPHIC_SPACE) + "要確認数：" +
             std::to_string(d.needs_review_points.size()));
    if (!d.tags.empty()) {
        std::string labels;
        // At most three tags, joined by the Japanese comma: tags A, B, C and D give "A、B、C".
        const std::size_t shown = std::min<std::size_t>(d.tags.size(), 3);
        for (std::size_t i = 0; i < shown; ++i) labels += (i ? "、" : "") + tag_label(d.tags[i]);
        out.line("  主要タグ：" + labels);
    }
    out.newline();
}

// Lists every document in set order, numbered from 1.
void render_documents(StyledText& out, Documents documents) {
    if (documents.empty()) {
        out.line(NO_RESULTS, {"muted"});
        return;
    }
    out.line("文書別結果（全 " + std::to_string(documents.size()) + " 文書）", {"h1"});
    out.newline();
    for (std::size_t i = 0; i < documents.size(); ++i) render_document(out, documents[i], i + 1);
}

// --- Tab 3 ---

// The `left` or `right` entry of a key's details; None when missing.
const RuleValue& side(const RuleValue& details, std::string_view which) {
    const RuleValue* v = details.find(which);
    return v ? *v : RuleValue::null_value();
}

std::string left_right(const std::string& key, const RuleValue& details) {
    return "    - " + key + ": 左=" + render_key_value(side(details, "left")) +
           " 右=" + render_key_value(side(details, "right"));
}

void render_relation_keys(StyledText& out, const DocumentRelation& rel) {
    if (!rel.matched_keys.empty()) {
        out.line("  一致項目：");
        for (const auto& [key, details] : rel.matched_keys) {
            // A matched key prints as left and right only when its details are a map holding both;
            // any other shape is printed whole by render_key_value.
            if (details.is_map() && details.has("left") && details.has("right")) {
                out.line(left_right(key, details));
            } else {
                out.line("    - " + key + ": " + render_key_value(details));
            }
        }
    }
    if (!rel.conflicting_points.empty()) {
        out.line("  相違項目（要確認）：", {"warn"});
        // Conflicts are always printed as left and right; a missing side prints whatever
        // render_key_value gives for the null value returned by side.
        for (const auto& [key, details] : rel.conflicting_points) out.line(left_right(key, details), {"warn"});
    }
}

void render_relation(StyledText& out, const DocumentRelation& rel, std::size_t n) {
    out.line("(" + std::to_string(n) + ") " + label_or_key(RELATION_TYPE_LABELS, rel.relation_type), {"h2"});
    // The level string drives both the label lookup and the style class, so a level L is styled as
    // "conf-L".
    const std::string level = rel.confidence_level();
    out.line(
        "  信頼度：" + format_confidence(rel.confidence) + "（" + label_or_key(CONFIDENCE_LEVEL_LABELS, level) + "）  ",
        {"conf-" + level});
    out.line("  対象A：" + file_name_of(rel.left_file) + "（" + rel.left_kind + "）");
    out.line("  対象B：" + file_name_of(rel.right_file) + "（" + rel.right_kind + "）");
    render_relation_keys(out, rel);
    if (!rel.score_factors.up.empty()) {
        out.line("  信頼度を上げた要素：");
        for (const auto& factor : rel.score_factors.up) out.line("    + " + factor, {"good"});
    }
    if (!rel.score_factors.down.empty()) {
        out.line("  信頼度を下げた要素：");
        for (const auto& factor : rel.score_factors.down) out.line("    - " + factor, {"warn"});
    }
    if (!rel.note.empty()) out.line("  備考：" + rel.note, {"muted"});
    out.newline();
}

// A single result has no set, so multi is null and only the notice is written.
void render_relations(StyledText& out, const MultiDeterminationResult* multi) {
    if (!multi || multi->relations.empty()) {
        out.line("（関連文書解析の対象はありません。複数文書を選択すると表示されます）", {"muted"});
        return;
    }
    out.line("関連文書解析（全 " + std::to_string(multi->relations.size()) + " 関連）", {"h1"});
    out.newline();
    std::vector<const DocumentRelation*> pairs;
    std::vector<const DocumentRelation*> chains;
    // amendment_chain relations are listed after all other kinds; n runs on across both groups, so
    // with three pairs the first chain is numbered 4.
    for (const auto& rel : multi->relations) (rel.relation_type == "amendment_chain" ? chains : pairs).push_back(&rel);
    std::size_t n = 0;
    if (!pairs.empty()) {
        out.line("【ペア関係】", {"h2"});
        for (const auto* rel : pairs) render_relation(out, *rel, ++n);
    }
    if (!chains.empty()) {
        out.line("【変更覚書チェーン】", {"h2"});
        for (const auto* rel : chains) render_relation(out, *rel, ++n);
    }
}

// --- Tab 4 ---

void render_amount_candidates(StyledText& out, const DeterminationResult& d) {
    out.line("対象文書：" + file_name_of(d.file_path), {"h2"});
    // A candidate is marked promoted only when its index equals what promoted_candidate returns.
    const auto promoted_index = d.promoted_candidate();
    for (std::size_t i = 0; i < d.cross_document_amount_candidates.size(); ++i) {
        const auto& c = d.cross_document_amount_candidates[i];
        const bool promoted = promoted_index == i;
        const std::string gap(IDEOGRAPHIC_SPACE);
        out.line("  (" + std::to_string(i + 1) + ") 補完元：" + file_name_of(c.source_file) + gap + "金額：" +
                 format_amount(c.amount) + gap + "confidence=" + format_confidence(c.confidence) + gap +
                 "label=" + c.label + gap + "primary昇格=" + (promoted ? "はい" : "いいえ"));
        if (!c.tax_treatment.empty()) out.line("      税表記：" + c.tax_treatment);
        if (!c.reason.empty()) out.line("      理由：" + c.reason);
        for (const auto& entry : c.evidence) out.line("      根拠：" + entry, {"muted"});
        for (const auto& warning : c.warnings) out.line("      注意：" + warning, {"warn"});
    }
    if (!d.cross_document_amount_note.empty()) out.line("  備考：" + d.cross_document_amount_note, {"muted"});
    out.newline();
}

void render_amount_complement(StyledText& out, Documents documents, const MultiDeterminationResult* multi) {
    // The whole tab is the notice unless at least one document has candidates; documents without
    // any are skipped in the listing below.
    const bool any = std::any_of(documents.begin(), documents.end(),
                                 [](const auto& d) { return !d.cross_document_amount_candidates.empty(); });
    if (!any) {
        out.line("（関連文書による金額補完候補はありません）", {"muted"});
        return;
    }
    out.line("関連文書による金額補完", {"h1"});
    out.newline();
    for (const auto& d : documents) {
        if (!d.cross_document_amount_candidates.empty()) render_amount_candidates(out, d);
    }
    // Summaries exist only for a set; for a single result multi is null and this section is left
    // out.
    if (multi && !multi->amount_resolution_summaries.empty()) {
        out.line("サマリ", {"h2"});
        for (const auto& summary : multi->amount_resolution_summaries) out.line("  - " + summary);
    }
}

// --- Tab 5 ---

void render_document_evidence(StyledText& out, const DeterminationResult& d) {
    if (!d.evidence.empty()) {
        out.line("  根拠文言：");
        // seen holds views into d.evidence, which outlives the loop; a repeated evidence line is
        // printed once, at its first position.
        std::set<std::string_view> seen;
        for (const auto& line : d.evidence) {
            if (seen.insert(line).second) out.line("    - " + line, {"muted"});
        }
    }
    if (!d.pdf_quality_note.empty()) out.line("  PDF品質：" + d.pdf_quality_note);
    if (!d.excel_structure_note.empty()) out.line("  Excel構造：" + d.excel_structure_note);
    if (!d.change_amount_analyses.empty()) {
        out.line("  変更覚書の金額変更：");
        for (const auto& a : d.change_amount_analyses) {
            // Each change prints before → after with its direction and delta; any absent figure
            // becomes a dash.
            out.line("    " + amount_or_dash(a.before_amount) + " → " + amount_or_dash(a.after_amount) + "（" +
                     a.change_direction + std::string(IDEOGRAPHIC_SPACE) + "差額 " + amount_or_dash(a.delta_amount) +
                     "）");
        }
    }
}

void render_evidence(StyledText& out, Documents documents) {
    if (documents.empty()) {
        out.line(NO_RESULTS, {"muted"});
        return;
    }
    out.line("根拠・警告（文書別）", {"h1"});
    out.newline();
    // Unlike the overview, every document gets a section here, in set order.
    for (const auto& d : documents) {
        out.line("■ " + file_name_of(d.file_path), {"h2"});
        if (!d.warnings.empty()) {
            out.line("  警告：");
            for (const auto& warning : d.warnings) out.line("    ! " + warning, {"warn"});
        }
        if (!d.needs_review_points.empty()) {
            out.line("  要確認論点：");
            for (const auto& point : d.needs_review_points) out.line("    ? " + point);
        }
        if (!d.tags.empty()) {
            out.line("  抽出タグ：");
            for (const auto& tag : d.tags) {
                out.line("    - " + tag_label(tag) + " (" + tag.tag + ") score=" + format_score(tag.score));
            }
        }
        render_document_evidence(out, d);
        out.newline();
    }
}

// --- Tab 6 ---

void render_checklist(StyledText& out, const PracticalChecklist& checklist) {
    if (!checklist.summary.empty()) out.line("  " + checklist.summary, {"muted"});
    // Items are grouped in SEVERITY_LABELS order, not the checklist's own order, so only items
    // whose severity appears there are listed.
    for (const auto& severity_label : SEVERITY_LABELS) {
        const std::string_view severity = severity_label.first;
        const std::string_view label = severity_label.second;
        // Counted first so that a severity with no items writes no heading at all.
        const auto count = std::count_if(checklist.items.begin(), checklist.items.end(),
                                         [severity](const auto& item) { return item.severity == severity; });
        if (count == 0) continue;
        out.newline();
        out.line("■ " + std::string(label) + "（" + std::to_string(count) + " 件）", {"h2"});
        for (const auto& item : checklist.items) {
            if (item.severity != severity) continue;
            out.line("  □ " + item.title);
            out.line("     " + item.detail, {"muted"});
        }
    }
}

void render_disclaimer(StyledText& out, std::string_view disclaimer,
                       const std::vector<const PracticalChecklist*>& checklists) {
    // checklists holds one slot per document, null where a document has none; skipped slots still
    // use their number, so the second document stays "[文書 2]" even when the first is skipped.
    if (!checklists.empty()) {
        out.line("実務確認チェックリスト", {"h1"});
        for (std::size_t i = 0; i < checklists.size(); ++i) {
            const PracticalChecklist* checklist = checklists[i];
            if (!checklist || checklist->items.empty()) continue;
            if (checklists.size() > 1) out.line("[文書 " + std::to_string(i + 1) + "]", {"h2"});
            render_checklist(out, *checklist);
        }
        // Two blank lines separate the checklists from the disclaimer; without checklists the
        // disclaimer starts the tab.
        out.newline(2);
    }
    out.line("免責", {"h1"});
    out.write(strip(disclaimer));
    out.newline(2);
    out.line("追加注意事項", {"h2"});
    for (const auto note : ADDITIONAL_NOTES) out.line("  - " + std::string(note));
    out.newline();
    out.line("本アプリは無料・ローカル処理・AI/API 不使用です。", {"muted"});
    out.line("外部通信は行いません。すべての判定はあなたの PC 内で完結します。", {"muted"});
}

// A lower rank means riskier; head_document keeps the lowest rank.
constexpr int risk_rank(RiskLevel level) {
    switch (level) {
        case RiskLevel::HighRisk:
            return 0;
        case RiskLevel::Caution:
            return 1;
        case RiskLevel::Unknown:
            return 2;
        case RiskLevel::Safe:
            return 3;
    }
    // Reached only for a value outside the four listed levels, which then ranks after every listed
    // one.
    return 99;
}

}  // namespace

PanelContent panel_content(const DeterminationResult& result) {
    PanelContent content;
    // A one-element span over the caller's object, valid only while that object lives; ResultPanel
    // keeps the result in a shared pointer for this reason.
    content.documents = Documents(&result, 1);
    content.disclaimer = result.disclaimer;
    // A slot is pushed even when the checklist is absent, so slot i stays aligned with document i.
    content.checklists.push_back(result.practical_checklist ? &*result.practical_checklist : nullptr);
    return content;
}

PanelContent panel_content(const MultiDeterminationResult& multi) {
    PanelContent content;
    content.documents = multi.documents;
    // Only a set sets multi; for a single result it stays null, which the relations and amount
    // tabs check.
    content.multi = &multi;
    content.disclaimer = multi.disclaimer;
    for (const auto& d : multi.documents) {
        content.checklists.push_back(d.practical_checklist ? &*d.practical_checklist : nullptr);
    }
    return content;
}

// The last case breaks to the return after the switch, so that return also serves any value
// outside the enum.
std::string_view result_tab_title(ResultTab tab) {
    switch (tab) {
        case ResultTab::Overview:
            return "① 総合判定";
        case ResultTab::Documents:
            return "② 文書別結果";
        case ResultTab::Relations:
            return "③ 関連文書解析";
        case ResultTab::AmountComplement:
            return "④ 金額補完";
        case ResultTab::Evidence:
            return "⑤ 根拠・警告";
        case ResultTab::Disclaimer:
            break;
    }
    return "⑥ 免責・注意事項";
}

// The StyledText writes into the document passed in; ResultPanel passes a fresh document for each
// render.
void render_result_tab(ResultTab tab, const PanelContent& content, QTextDocument& document) {
    StyledText out(document);
    switch (tab) {
        case ResultTab::Overview:
            render_overview(out, content.documents);
            break;
        case ResultTab::Documents:
            render_documents(out, content.documents);
            break;
        case ResultTab::Relations:
            render_relations(out, content.multi);
            break;
        case ResultTab::AmountComplement:
            render_amount_complement(out, content.documents, content.multi);
            break;
        case ResultTab::Evidence:
            render_evidence(out, content.documents);
            break;
        case ResultTab::Disclaimer:
            render_disclaimer(out, content.disclaimer, content.checklists);
            break;
    }
}

std::optional<std::size_t> head_document(std::span<const DeterminationResult> documents) {
    std::optional<std::size_t> head;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        // The strict comparison keeps the first of equally risky documents: with Caution,
        // HighRisk, HighRisk the head is index 1.
        if (!head || risk_rank(documents[i].risk_level) < risk_rank(documents[*head].risk_level)) head = i;
    }
    return head;
}

SummaryBar summary_bar(std::span<const DeterminationResult> documents) {
    SummaryBar bar;
    // The count is set before the empty check, so an empty set shows "0" while the other fields
    // keep their defaults.
    bar.count_text = std::to_string(documents.size());
    const auto head = head_document(documents);
    if (!head) return bar;
    const DeterminationResult& d = documents[*head];
    bar.risk_text = risk_label(d.risk_level);
    bar.risk_colour = risk_colour(d.risk_level);
    // The same pending wording as the overview is used when the head document has no tax.
    bar.tax_text = d.estimated_tax ? tax_yen(*d.estimated_tax) : "算定保留";
    return bar;
}

}  // namespace orvanta
