/*
 * Builds the plain-text report by appending sections, one vector element per line, and joins them
 * once at the end through join_report. add_single_report sets the fixed section order for one
 * document. multi_report first adds a document list, the relations split into pairs and amendment
 * chains, and the optional warning, summary and evidence sections, then appends each document's
 * full single report under a banner. The clock is read once per build, so every section of a multi
 * report carries the same generation time. The save functions build the whole text before writing
 * it through write_file_atomic.
 */
#include "app/reports/text_report.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/base/file_util.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

// Impact notes keyed by relation type; add_relation looks a relation up here with find_label, and
// a type with no entry gets no impact line.
constexpr std::array<ReportLabel, 6> REL_IMPACT_JP{{
    {"order_acceptance_pair",
     "発注書単独では契約成立性が弱いが、注文請書との組合せにより契約成立を証する文書に該当する可能性があります。"},
    {"amendment_pair", "変更覚書の課税関係は原契約の文書号数（第7号等）に依存します。両文書を併せた評価が必要です。"},
    {"amendment_chain",
     "変更内容が累積している可能性があります。最終的な記載金額・契約条件は最新版で確認してください。"},
    {"master_individual_pair", "基本契約は第7号文書候補、個別契約／発注書は記載金額の確定材料となります。"},
    {"quotation_order_pair", "見積書の金額が引用先として記載金額の根拠になる場合があります。"},
    {"contract_attachment_pair", "別紙・仕様書の内容により記載金額・課税区分が影響を受ける場合があります。"},
}};

// Appended once, after every change analysis; the two leading spaces match the indent of the
// section's items.
constexpr std::string_view CHANGE_AMOUNT_NOTE =
    "  ※ "
    "変更覚書チェーンの金額は参考表示です。各変更覚書が印紙税上どの文書号数に該当するか、また増額・減額変更の取扱いは、"
    "原契約および各変更覚書の記載内容ごとに確認してください。";

// U+3000 as UTF-8, the full-width gap placed between fields that share one line.
constexpr std::string_view IDEOGRAPHIC_SPACE = "\u3000";

// HEAVY frames a whole report, LIGHT opens each section, and BANNER heads each document inside a
// multi report.
const std::string HEAVY(64, '=');
const std::string LIGHT(64, '-');
const std::string BANNER(60, '#');

// One element per report line: the line feeds between them are the report's only ones.
using Lines = std::vector<std::string>;

// The one place where text from documents, file names and rules reaches the report: a control
// character in any of them is shown, not obeyed, so it can neither forge a line nor reach a terminal.
std::string join_report(const Lines& lines) {
    std::string out;
    for (const auto& line : lines) {
        // Because each element is escaped, a line feed inside a value is shown rather than obeyed,
        // and the '\n' added next stays the only break per element.
        out += escape_controls(line);
        // Every line ends with a line feed, the last one included: three lines give three '\n',
        // and an empty Lines gives an empty string.
        out += '\n';
    }
    return out;
}

// A text the report shows verbatim with its own line breaks (the disclaimer).
void add_verbatim(Lines& out, std::string_view text) {
    // The disclaimer's own breaks become separate elements here; left inside one element,
    // join_report would escape and show them instead.
    for (auto& line : split_lines(text)) out.push_back(std::move(line));
}

void add_candidate(Lines& out, const ArticleCandidate* c) {
    // A null pointer, as r.main() gives when there is no main candidate, prints a placeholder
    // instead of a candidate.
    if (!c) {
        out.push_back("（該当なし）");
        return;
    }
    out.push_back("  " + c->article_name + " (" + c->article_id + ")  score=" + format_score(c->score) +
                  "  level=" + std::string(to_text(c->level)));
    // Each reason goes on its own line, indented under its candidate.
    for (const auto& reason : c->reasons) out.push_back("    - " + reason);
}

void add_amount_source(Lines& out, const std::optional<AmountCandidate>& amount) {
    // An absent amount prints a placeholder, so the section never goes empty.
    if (!amount) {
        out.push_back("  （取得できず）");
        return;
    }
    out.push_back("  種別：" + amount->display);
    out.push_back("  金額：" + format_amount(amount->value));
    out.push_back("  status：" + std::string(to_text(amount->amount_status)) + std::string(IDEOGRAPHIC_SPACE) +
                  "confidence=" + format_confidence(amount->confidence));
    // The source text and the note are optional and print only when non-empty.
    if (!amount->raw_text.empty()) out.push_back("  抽出元：" + amount->raw_text);
    if (!amount->note.empty()) out.push_back("  備考：" + amount->note);
}

void add_why_block(Lines& out, const DeterminationResult& r) {
    // For HIGH_RISK, the heading is followed by up to two reasons, the main candidate if any and a
    // Known primary amount; either one may be missing.
    if (r.risk_level == RiskLevel::HighRisk) {
        out.push_back("  リスク区分が HIGH_RISK である主な理由：");
        if (const ArticleCandidate* main = r.main()) {
            out.push_back("   - 主候補 " + main->article_name + " の確信度が高い（level=" +
                          std::string(to_text(main->level)) + ", score=" + format_score(main->score) + "）");
        }
        if (r.primary_amount && r.primary_amount->amount_status == AmountStatus::Known) {
            out.push_back("   - 記載金額が確定（" + format_amount(r.primary_amount->value) + "）");
        }
    } else if (r.risk_level == RiskLevel::Caution || r.risk_level == RiskLevel::Safe) {
        out.push_back("  リスク区分が " + std::string(to_text(r.risk_level)) + " である主な理由：");
        // CAUTION and SAFE list the result's warnings as their reasons.
        for (const auto& w : r.warnings) out.push_back("   - " + w);
        if (r.warnings.empty()) {
            // With no warnings, a fixed sentence is chosen by risk level so the heading never
            // stands alone.
            out.push_back(
                r.risk_level == RiskLevel::Caution
                    ? "   - "
                      "候補スコア・記載金額・引用・原契約・電子契約等を勘案し、判定を断定できないため要確認としました。"
                    : "   - 課税要件を満たす要素が乏しく、不課税の可能性が高いと判断しました。");
        }
    } else {
        // UNKNOWN always gets the same fixed explanation.
        out.push_back("  リスク区分が UNKNOWN である主な理由：");
        out.push_back(
            "   - 明確な課税要件・契約成立要素が抽出できませんでした。スキャン精度や文書内容を確認してください。");
    }
}

std::string pdf_extraction_text(const DeterminationResult& r) {
    // `pdf_extractable` has three states: absent means not judged, false means no text could be
    // extracted, and true goes on to the quality.
    if (!r.pdf_extractable) return "テキスト抽出：未判定";
    if (!*r.pdf_extractable) return "テキスト抽出：不能（スキャン/画像 PDF の可能性、OCR 未対応）";
    // An absent or empty quality counts as "good"; a quality other than good, caution or poor
    // reaches the last line and is reported without a grade.
    const std::string quality = r.pdf_quality && !r.pdf_quality->empty() ? *r.pdf_quality : "good";
    if (quality == "good") return "テキスト抽出：可能（品質：良好）";
    if (quality == "caution") return "テキスト抽出：可能（品質：要注意・段組み等の可能性）";
    if (quality == "poor") return "テキスト抽出：可能（品質：低・短行分断が多い）";
    return "テキスト抽出：可能";
}

std::string direction_jp(const std::string& direction) {
    if (direction == "increase") return "増額";
    if (direction == "decrease") return "減額";
    if (direction == "unknown") return "不明";
    // Any other direction is shown as it stands.
    return direction;
}

void add_header_and_file(Lines& out, const DeterminationResult& r, const std::string& time) {
    out.insert(out.end(), {HEAVY, "Orvanta Zelkora 判定レポート", "生成日時：" + time, HEAVY, ""});
    out.push_back("対象ファイル：" + r.file_path);
    out.push_back("ファイル種別：" + r.file_type);
    // The PDF line and its metadata appear only for PDFs; the Excel table note appears only for
    // xlsx or xlsm files that have one.
    if (r.file_type == "pdf") {
        const std::string pages =
            r.pdf_page_count ? std::to_string(*r.pdf_page_count) + " ページ" : std::string("ページ数不明");
        out.push_back("PDF情報：" + pages + std::string(IDEOGRAPHIC_SPACE) + pdf_extraction_text(r));
        if (!r.pdf_quality_note.empty()) out.push_back("PDF抽出メタ：" + r.pdf_quality_note);
    }
    if ((r.file_type == "xlsx" || r.file_type == "xlsm") && !r.excel_structure_note.empty()) {
        out.push_back("Excel表構造：" + r.excel_structure_note);
    }
    out.push_back("検出タイトル：" + (r.document_title.empty() ? std::string("（取得できず）") : r.document_title));
    out.push_back("文書種別（推定）：" + r.document_kind);
    out.push_back("締結・交付方法：" + r.delivery_mode);
    out.push_back("");
}

void add_summary(Lines& out, const DeterminationResult& r) {
    out.insert(out.end(), {LIGHT, "【1. 総合判定】"});
    out.push_back("  リスク区分：" + std::string(risk_label(r.risk_level)));
    // An absent tax estimate prints as pending, not as zero.
    out.push_back(r.estimated_tax ? "  推定印紙税額：" + format_yen(*r.estimated_tax) + " 円"
                                  : std::string("  推定印紙税額：算定保留（要確認）"));
    if (!r.estimated_tax_note.empty()) out.push_back("  ※ " + r.estimated_tax_note);
    out.push_back("");
    add_why_block(out, r);
    out.push_back("");
}

void add_candidates(Lines& out, const DeterminationResult& r) {
    out.insert(out.end(), {LIGHT, "【2. 課税文書候補】", "  ・主候補"});
    add_candidate(out, r.main());
    out.push_back("  ・副候補");
    // Kept in a local so the same list drives both the loop and the empty check.
    const auto subs = r.subs();
    for (const ArticleCandidate* sub : subs) add_candidate(out, sub);
    if (subs.empty()) out.push_back("    （なし）");
    out.push_back("");
}

void add_formation(Lines& out, const DeterminationResult& r) {
    out.insert(out.end(), {LIGHT, "【3. 契約成立性】"});
    // With no contract-formation result, the section prints a placeholder.
    if (const auto& cf = r.contract_formation) {
        out.push_back("  level=" + std::string(to_text(cf->level)) + "  score=" + format_score(cf->score));
        out.push_back("  reason: " + cf->reason);
        if (!cf->matched_positive_terms.empty()) {
            out.push_back("  反応した肯定文言：" + join(cf->matched_positive_terms, ", "));
        }
        if (!cf->matched_negative_terms.empty()) {
            out.push_back("  反応した否定文言：" + join(cf->matched_negative_terms, ", "));
        }
    } else {
        out.push_back("  （判定なし）");
    }
    out.push_back("");
}

void add_amounts(Lines& out, const DeterminationResult& r) {
    out.insert(out.end(), {LIGHT, "【4. 記載金額候補（抽出根拠つき）】"});
    add_amount_source(out, r.primary_amount);
    if (!r.amount_candidates.empty()) {
        out.push_back("  --- 抽出された金額一覧 ---");
        for (const auto& a : r.amount_candidates) {
            // The status is appended only when the amount is not Known, so a list of confirmed
            // amounts stays short.
            const std::string status =
                a.amount_status != AmountStatus::Known ? "  status=" + std::string(to_text(a.amount_status)) : "";
            out.push_back("   - " + a.display + ": " + format_amount(a.value) + "  抽出元=" + a.raw_text + status);
        }
    }
    out.push_back("");
}

void add_tags(Lines& out, const DeterminationResult& r) {
    out.insert(out.end(), {LIGHT, "【5. 抽出タグ（反応した文言と文脈）】"});
    for (const auto& t : r.tags) {
        // A tag with an empty label is named by its tag key.
        const std::string& name = t.label.empty() ? t.tag : t.label;
        out.push_back("  - " + name + " (" + t.tag + ")  score=" + format_score(t.score));
        if (!t.matched_terms.empty()) {
            // At most eight matched terms are joined: a tag with 12 terms shows its first 8.
            const std::size_t n = std::min<std::size_t>(t.matched_terms.size(), 8);
            const std::vector<std::string> first(t.matched_terms.begin(),
                                                 t.matched_terms.begin() + static_cast<std::ptrdiff_t>(n));
            out.push_back("      反応した文言：" + join(first, ", "));
        }
        // At most three context snippets are shown per tag.
        const std::size_t snippets = std::min<std::size_t>(t.evidence_snippets.size(), 3);
        for (std::size_t i = 0; i < snippets; ++i) out.push_back("      文脈：\"" + t.evidence_snippets[i] + "\"");
    }
    if (r.tags.empty()) out.push_back("  （抽出なし）");
    out.push_back("");
}

void add_warnings(Lines& out, const DeterminationResult& r) {
    out.insert(out.end(), {LIGHT, "【6. 警告】"});
    for (const auto& w : r.warnings) out.push_back("  ! " + w);
    if (r.warnings.empty()) out.push_back("  （なし）");
    out.push_back("");
}

void add_related(Lines& out, const DeterminationResult& r) {
    // The whole section, heading included, is left out when there is nothing to show.
    if (r.related_documents.empty() && r.relation_summaries.empty()) return;
    out.insert(out.end(), {LIGHT, "【関連文書（複数文書解析）】"});
    for (const auto& s : r.relation_summaries) out.push_back("  - " + s);
    // Raw related file paths appear only when there are no relation summaries to show in their
    // place.
    if (r.relation_summaries.empty()) {
        for (const auto& p : r.related_documents) out.push_back("  - 関連ファイル：" + p);
    }
    out.push_back("");
}

void add_cross_amounts(Lines& out, const DeterminationResult& r) {
    // The section appears only when there is a promoted primary amount or at least one candidate.
    if (r.cross_document_amount_candidates.empty() && !r.cross_document_primary_amount) return;
    const std::string gap(IDEOGRAPHIC_SPACE);
    out.insert(out.end(), {LIGHT, "【関連文書による金額補完】"});
    if (const auto& p = r.cross_document_primary_amount) {
        out.push_back("  primary 昇格：あり");
        out.push_back("    金額：" + format_amount(p->amount));
        out.push_back("    補完元：" + file_name_of(p->source_file));
        out.push_back("    関連タイプ：" + p->relation_type);
        out.push_back("    confidence：" + format_confidence(p->confidence));
        if (!p->tax_treatment.empty()) out.push_back("    税表記：" + p->tax_treatment);
        if (!p->reason.empty()) out.push_back("    理由：" + p->reason);
    } else {
        out.push_back("  primary 昇格：なし（candidate のみ）");
    }
    if (!r.cross_document_amount_candidates.empty()) {
        out.push_back("  候補一覧：");
        // Candidates are numbered from 1 by pre-increment: (1), (2), and so on.
        std::size_t n = 0;
        for (const auto& c : r.cross_document_amount_candidates) {
            out.push_back("    (" + std::to_string(++n) + ") 補完元 " + file_name_of(c.source_file) + gap + "金額 " +
                          format_amount(c.amount) + gap + "confidence=" + format_confidence(c.confidence) + gap +
                          "label=" + c.label);
            if (!c.reason.empty()) out.push_back("        理由：" + c.reason);
            for (const auto& e : c.evidence) out.push_back("        根拠：" + e);
            for (const auto& w : c.warnings) out.push_back("        注意：" + w);
        }
    }
    if (!r.cross_document_amount_note.empty()) out.push_back("  備考：" + r.cross_document_amount_note);
    out.push_back("");
}

void add_change_amounts(Lines& out, const DeterminationResult& r) {
    if (r.change_amount_analyses.empty()) return;
    out.insert(out.end(), {LIGHT, "【変更覚書の金額変更】"});
    std::size_t n = 0;
    for (const auto& a : r.change_amount_analyses) {
        const std::string num = "  (" + std::to_string(++n) + ") ";
        // The arrow form needs both the before and the after amounts; otherwise only the
        // translated direction and the difference are shown, with a request to check.
        if (a.before_amount && a.after_amount) {
            out.push_back(num + format_amount(a.before_amount) + " → " + format_amount(a.after_amount) + "（" +
                          a.change_direction + std::string(IDEOGRAPHIC_SPACE) + "差額 " +
                          format_amount(a.delta_amount) + "）");
        } else {
            out.push_back(num + direction_jp(a.change_direction) + "差額 " + format_amount(a.delta_amount) +
                          "（変更前後の金額は明示なし、要確認）");
        }
        for (const auto& e : a.evidence) out.push_back("      根拠：" + e);
        if (!a.note.empty()) out.push_back("      備考：" + a.note);
    }
    out.push_back(std::string(CHANGE_AMOUNT_NOTE));
    out.push_back("");
}

void add_review_points(Lines& out, const DeterminationResult& r) {
    out.insert(out.end(), {LIGHT, "【7. 要確認論点】"});
    for (const auto& p : r.needs_review_points) out.push_back("  - " + p);
    if (r.needs_review_points.empty()) out.push_back("  （特になし）");
    out.push_back("");
}

void add_evidence(Lines& out, const DeterminationResult& r) {
    out.insert(out.end(), {LIGHT, "【8. その他の根拠】"});
    std::unordered_set<std::string> seen;
    // Repeated evidence lines print once, in order of first appearance: ["a", "b", "a"] gives a,
    // b. The empty check below looks at the input, so a non-empty list never gets the placeholder.
    for (const auto& e : r.evidence) {
        if (seen.insert(e).second) out.push_back("  - " + e);
    }
    if (r.evidence.empty()) out.push_back("  （なし）");
    out.push_back("");
}

void add_checklist(Lines& out, const DeterminationResult& r) {
    // Skipped entirely when there is no checklist or it has no items.
    if (!r.practical_checklist || r.practical_checklist->items.empty()) return;
    const PracticalChecklist& list = *r.practical_checklist;
    out.insert(out.end(), {LIGHT, "【9. 実務確認チェックリスト】"});
    if (!list.summary.empty()) out.push_back(list.summary);
    out.push_back("");
    // Items are grouped in SEVERITY_LABELS order (must_check, should_check, optional); only these
    // three severities are listed, and a severity with no items gets no heading.
    for (const auto& [severity, label] : SEVERITY_LABELS) {
        std::vector<const PracticalChecklistItem*> items;
        for (const auto& item : list.items) {
            if (item.severity == severity) items.push_back(&item);
        }
        if (items.empty()) continue;
        // The heading carries the group's count, for example "■ 重要（2 件）".
        out.push_back("■ " + std::string(label) + "（" + std::to_string(items.size()) + " 件）");
        for (const auto* item : items) {
            out.push_back("□ " + item->title);
            out.push_back("   " + item->detail);
        }
        out.push_back("");
    }
}

// Numbered sections always appear. The related-document, amount-completion and change-amount
// sections appear only when they have data, and so does the checklist. The report ends with the
// verbatim disclaimer and a heavy rule.
void add_single_report(Lines& out, const DeterminationResult& r, const std::string& time) {
    add_header_and_file(out, r, time);
    add_summary(out, r);
    add_candidates(out, r);
    add_formation(out, r);
    add_amounts(out, r);
    add_tags(out, r);
    add_warnings(out, r);
    add_related(out, r);
    add_cross_amounts(out, r);
    add_change_amounts(out, r);
    add_review_points(out, r);
    add_evidence(out, r);
    add_checklist(out, r);
    out.insert(out.end(), {LIGHT, "【10. 免責】"});
    add_verbatim(out, r.disclaimer);
    out.push_back(HEAVY);
}

// The `left` or `right` entry of a key's details; None when missing.
const RuleValue& side(const RuleValue& details, std::string_view which) {
    const RuleValue* v = details.find(which);
    // Returning a reference requires a fallback that outlives the call, so the shared null value
    // is used rather than a temporary.
    return v ? *v : RuleValue::null_value();
}

void add_relation(Lines& out, const DocumentRelation& rel, std::size_t n) {
    // Fixed indents: seven spaces for a relation's fields and nine for the entries listed under
    // them.
    const std::string item(7, ' ');
    const std::string sub(9, ' ');
    out.push_back("  (" + std::to_string(n) + ") 関係タイプ：" + label_or_key(RELATION_TYPE_LABELS, rel.relation_type));
    out.push_back(item + "信頼度：" + format_confidence(rel.confidence) + "（" +
                  label_or_key(CONFIDENCE_LEVEL_LABELS, rel.confidence_level()) + "）");
    out.push_back(item + "対象：" + file_name_of(rel.left_file) + "（" + rel.left_kind + "）  ⇔  " +
                  file_name_of(rel.right_file) + "（" + rel.right_kind + "）");
    if (!rel.matched_keys.empty()) {
        out.push_back(item + "一致項目：");
        for (const auto& [key, details] : rel.matched_keys) {
            // A matched key whose details are a map holding both "left" and "right" is shown as a
            // pair; any other value, a map missing a side included, is rendered whole.
            if (details.is_map() && details.has("left") && details.has("right")) {
                out.push_back(sub + "- " + key + ": 左=" + render_key_value(side(details, "left")) +
                              "  右=" + render_key_value(side(details, "right")));
            } else {
                out.push_back(sub + "- " + key + ": " + render_key_value(details));
            }
        }
    }
    if (!rel.conflicting_points.empty()) {
        out.push_back(item + "相違項目（要確認）：");
        for (const auto& [key, details] : rel.conflicting_points) {
            // Conflicts are always shown as left and right, and a missing side renders as None.
            out.push_back(sub + "- " + key + ": 左=" + render_key_value(side(details, "left")) +
                          "  右=" + render_key_value(side(details, "right")));
        }
    }
    if (!rel.score_factors.up.empty()) {
        out.push_back(item + "信頼度を上げた要素：");
        for (const auto& f : rel.score_factors.up) out.push_back(sub + "+ " + f);
    }
    if (!rel.score_factors.down.empty()) {
        out.push_back(item + "信頼度を下げた要素：");
        for (const auto& f : rel.score_factors.down) out.push_back(sub + "- " + f);
    }
    // Only relation types listed in REL_IMPACT_JP get an impact line.
    if (const auto* impact = find_label(REL_IMPACT_JP, rel.relation_type)) {
        out.push_back(item + "判定への影響：" + std::string(*impact));
    }
    if (!rel.note.empty()) out.push_back(item + "備考：" + rel.note);
}

std::string evidence_line(const RuleValue& entry) {
    const RuleValue& left = side(entry, "left");
    const RuleValue& right = side(entry, "right");
    std::string key;
    // An entry with "matched_key" shows that key; any other entry is labelled "conflict:" followed
    // by its conflicting_key.
    if (const RuleValue* matched = entry.find("matched_key")) {
        key = render_key_value(*matched);
    } else {
        key = "conflict:" + render_key_value(side(entry, "conflicting_key"));
    }
    const auto file = [](const RuleValue& s) {
        const RuleValue* f = s.find("file");
        // A side whose "file" is text is shown by its file name; a missing or non-text file prints
        // "None".
        return f && f->is_text() ? file_name_of(f->as_text()) : std::string("None");
    };
    return "  - " + render_key_value(side(entry, "relation")) + "  " + key + ": " + file(left) + "=" +
           render_key_value(side(left, "value")) + "  ⇔  " + file(right) + "=" + render_key_value(side(right, "value"));
}

std::string multi_report(const MultiDeterminationResult& m, const std::string& time) {
    Lines out;
    out.insert(out.end(), {HEAVY, "Orvanta Zelkora 複数文書解析レポート", "生成日時：" + time,
                           "対象文書数：" + std::to_string(m.documents.size()),
                           "検出された関連数：" + std::to_string(m.relations.size()), HEAVY, ""});

    out.push_back("【0. 対象文書一覧】");
    std::size_t n = 0;
    for (const auto& d : m.documents) {
        // A document with no tax estimate shows 保留 in place of an amount.
        const std::string tax = d.estimated_tax ? format_amount(d.estimated_tax) : std::string("保留");
        out.push_back("  (" + std::to_string(++n) + ") " + file_name_of(d.file_path) + "  種別=" + d.document_kind +
                      "  risk=" + std::string(to_text(d.risk_level)) + "  税額=" + tax);
    }
    out.push_back("");

    std::vector<const DocumentRelation*> pairs, chains;
    // Amendment chains are separated from every other relation type; each list keeps its input
    // order and is numbered from 1 on its own.
    for (const auto& rel : m.relations) (rel.relation_type == "amendment_chain" ? chains : pairs).push_back(&rel);

    out.insert(out.end(), {LIGHT, "【関連文書解析：ペア関係】"});
    for (std::size_t i = 0; i < pairs.size(); ++i) add_relation(out, *pairs[i], i + 1);
    // The pair section always appears, with a placeholder when it is empty; the chain section and
    // the sections after it appear only when they have content.
    if (pairs.empty()) out.push_back("  （ペア関係は検出されませんでした）");
    out.push_back("");

    if (!chains.empty()) {
        out.insert(out.end(), {LIGHT, "【関連文書解析：変更覚書チェーン】"});
        for (std::size_t i = 0; i < chains.size(); ++i) add_relation(out, *chains[i], i + 1);
        out.push_back("");
    }
    if (!m.relation_warnings.empty()) {
        out.insert(out.end(), {LIGHT, "【関連 warning】"});
        for (const auto& w : m.relation_warnings) out.push_back("  ! " + w);
        out.push_back("");
    }
    if (!m.amount_resolution_summaries.empty()) {
        out.insert(out.end(), {LIGHT, "【関連文書による金額補完サマリ】"});
        for (const auto& s : m.amount_resolution_summaries) out.push_back("  - " + s);
        out.push_back("");
    }
    if (!m.cross_document_evidence.empty()) {
        out.insert(out.end(), {LIGHT, "【cross_document_evidence】"});
        for (const auto& e : m.cross_document_evidence) out.push_back(evidence_line(e));
        out.push_back("");
    }

    out.insert(out.end(), {LIGHT, "【各文書の判定詳細】"});
    for (const auto& d : m.documents) {
        // Each document is set off by a blank line, a banner and its file name. All of them
        // receive the same time string.
        out.insert(out.end(), {"", BANNER, "# " + file_name_of(d.file_path), BANNER});
        add_single_report(out, d, time);
        out.emplace_back();  // the line feed that ends the document's own report
    }
    // The multi result's own disclaimer follows the last document's report.
    add_verbatim(out, m.disclaimer);
    out.push_back(HEAVY);
    // The whole multi report goes through join_report once, so every embedded document line is
    // escaped the same way.
    return join_report(out);
}

}  // namespace

std::string build_text_report(const DeterminationResult& result, const ReportClock& clock) {
    Lines out;
    // The clock is called exactly once, and the formatted time is passed down to the header.
    add_single_report(out, result, format_report_time(clock()));
    return join_report(out);
}

std::string build_multi_text_report(const MultiDeterminationResult& result, const ReportClock& clock) {
    return multi_report(result, format_report_time(clock()));
}

std::string build_text_failure_report(std::string_view file_path, std::string_view message) {
    // Takes no clock and shows no time. The path and the message still pass through join_report,
    // so any control characters in them are escaped.
    return join_report(
        {HEAVY, "対象ファイル：" + std::string(file_path), "判定できませんでした：" + std::string(message), HEAVY});
}

std::filesystem::path save_text_report(const DeterminationResult& result, const std::filesystem::path& output_path,
                                       const ReportClock& clock) {
    // The text is built before any directory is created, so nothing touches the file system until
    // the report exists.
    const std::string text = build_text_report(result, clock);
    create_parent_directories(output_path);
    write_file_atomic(output_path, text);
    return output_path;
}

std::filesystem::path save_multi_text_report(const MultiDeterminationResult& result,
                                             const std::filesystem::path& output_path, const ReportClock& clock) {
    // Unlike save_text_report, this creates no directories, so the output's folder must already
    // exist.
    write_file_atomic(output_path, build_multi_text_report(result, clock));
    return output_path;
}

}  // namespace orvanta
