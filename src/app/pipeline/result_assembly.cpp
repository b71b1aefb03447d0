/*
 * Builds the final DeterminationResult of one run from its PipelineValues. Review points, warnings
 * and evidence lines are worked out first, while `v` still holds everything. Then scalar fields
 * are copied into the record and the long lists are moved in. The workbook and PDF assemblies add
 * their title, notes and evidence after the flag evidence. The reduced-rate analysis's texts are
 * merged last. The order matters: review_points and evidence read `v.candidates` (through
 * main_candidate and the resolution indices) and `v.tags`, so they must run before those lists are
 * moved out.
 */
#include "app/pipeline/result_assembly.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/articles/article13_classifier.hpp"
#include "app/articles/article14_classifier.hpp"
#include "app/articles/article15_classifier.hpp"
#include "app/articles/article18_classifier.hpp"
#include "app/articles/article1_classifier.hpp"
#include "app/articles/article5_classifier.hpp"
#include "app/articles/article8_classifier.hpp"
#include "app/articles/article_hooks.hpp"
#include "app/articles/receipt_classifier.hpp"
#include "app/base/text_util.hpp"
#include "app/decision/risk_adjustments.hpp"
#include "app/decision/tax_estimate.hpp"
#include "app/decision/warning_generator.hpp"
#include "app/pipeline/document_extracts.hpp"

namespace orvanta {

namespace {

// Added by warnings() whenever `v.excel_mismatch` is set. Its review-point counterpart below is
// added by review_points under the same flag.
constexpr std::string_view EXCEL_MISMATCH_WARNING =
    "Excel 表構造から選定した記載金額候補と、テキスト抽出による候補が大きく食い違っています。"
    "セル位置・文中表記の両方を原本でご確認ください。";
constexpr std::string_view EXCEL_MISMATCH_REVIEW_POINT =
    "Excel 推奨額と本文抽出額が食い違うため、いずれが正しい記載金額か原本確認が必要です。";

// Labels keep the order of `changes` and are joined with ", ". Used both for the amendment review
// point and for the evidence line.
std::string important_change_labels(const std::vector<ImportantChange>& changes) {
    std::vector<std::string> labels;
    labels.reserve(changes.size());
    for (const auto& c : changes) labels.push_back(c.label);
    return join(labels, ", ");
}

// Review points that follow from the resolver's outcome (the article 13 title points, then the
// receipt-title point), one row per article that has them.
constexpr std::array<ReviewBlock, 2> OUTCOME_REVIEW_POINTS{
    article13_title_review_points,
    receipt_title_review_point,
};

// The articles' own blocks, each added when its classifier found the document a candidate, in
// this order: articles 1, 13, 15, 8, 18, 5, 14, receipts.
constexpr std::array<ReviewBlock, 8> ARTICLE_REVIEW_BLOCKS{
    article1_review_points,  article13_review_points, article15_review_points, article8_review_points,
    article18_review_points, article5_review_points,  article14_review_points, receipt_review_points,
};

// Calls each block in array order, passing the shared context and the growing list. So the array's
// order is the order in which the blocks' points appear.
template <std::size_t N>
void add_blocks(const std::array<ReviewBlock, N>& blocks, const ReviewContext& context,
                std::vector<std::string>& points) {
    for (ReviewBlock block : blocks) block(context, points);
}

// Builds points in a fixed order: amendment, references, unsettled amount, no-amount tax,
// order/electronic points, not-taxable kind, resolver outcome blocks, article 7 overlap, article
// blocks, PDF quality, workbook mismatch.
std::vector<std::string> review_points(const PipelineValues& v, const RuleSet& rules) {
    const DocumentFlags& f = v.flags;
    // Null when the pipeline never looked for a receipt amount. The pointer refers into `v`, which
    // outlives every block call below.
    const ReceiptAmount* receipt_amount = v.receipt_amount_info ? &*v.receipt_amount_info : nullptr;
    const ReviewContext context{v.analyses,      rules,         v.main_candidate(), v.resolution.trigger_keys,
                                v.resolve_flags, receipt_amount};
    std::vector<std::string> points;

    // Amendment memorandum.
    if (f.is_change_agreement) {
        // The rule set's own amendment review points come first. The detected important changes,
        // or the configured fallback text, follow them.
        for (auto& text : term_list(rules.change_agreement(), "review_points")) points.push_back(std::move(text));
        // With no important change detected, the configured text is added only when it is present
        // and non-empty. A missing or empty setting adds nothing.
        if (!f.important_changes.empty()) {
            points.push_back("変更覚書で変更が検出された重要事項：" + important_change_labels(f.important_changes) +
                             "（印紙税上の重要事項に該当する可能性）");
        } else if (auto text = text_or(rules.change_agreement(), "no_important_change_review_point", "");
                   !text.empty()) {
            points.push_back(std::move(text));
        }
    }
    // Referenced documents.
    const std::string reference_template = text_or(rules.reference_rules(), "review_point_template", "");
    // One point per reference hit. The configured template fills in {label} and {term}; without a
    // template the built-in wording carries the same two values.
    for (const auto& hit : f.reference_hits) {
        if (!reference_template.empty()) {
            points.push_back(format_rule_template(reference_template, {{"label", hit.label}, {"term", hit.term}}));
        } else {
            points.push_back("引用先文書「" + hit.label + "」（一致語：" + hit.term + "）の内容確認");
        }
    }
    // A stated amount that is not settled.
    if (v.primary_amount && v.primary_amount->amount_status != AmountStatus::Known) {
        // Only when a primary amount exists and its status is not Known. A document with no
        // primary amount gets no point here.
        points.emplace_back("記載金額の確定（個別契約・別紙見積・単価のみ等の解消）");
    }
    // The tax of a document without a stated amount, shown in place of a figure.
    if (v.estimated_tax && owes_no_amount_tax(v.main_candidate(), v.primary_amount, f, rules)) {
        // Needs both a tax estimate and owes_no_amount_tax to hold. The estimate is formatted with
        // format_yen inside the sentence.
        points.push_back("契約金額の記載がないため、記載金額のない契約書として " + format_yen(*v.estimated_tax) +
                         " 円を表示しています。契約金額を定めた他の文書（見積書・注文書・別紙等）を引用していないか、"
                         "金額の記載漏れがないかを確認してください。");
    }
    // Order documents and electronic-only execution.
    if (f.order_doc_low) points.emplace_back("注文書／申込書系の場合、対応する請書の有無・運用の確認");
    // Lists the detected acceptance columns, joined with "、", inside the point.
    if (f.order_doc_with_columns) {
        points.push_back("受注者側の構造要素を検出（" + join(f.acceptance_columns, "、") +
                         "）。請書相当の運用となっていないか実態確認が必要。");
    }
    if (f.has_electronic_only) points.emplace_back("実運用で紙原本の作成・交付が一切発生しないか");
    // No taxable type, in a kind that is not taxable as such.
    if (!v.resolution.main && !v.not_taxable_kind.empty() && !f.is_change_agreement && !f.has_electronic_only) {
        // Skipped when a main candidate exists. It is also skipped for amendments and
        // electronic-only execution, which have their own points above.
        points.push_back("「" + v.not_taxable_kind +
                         "」はそれ自体では課税文書に当たりません。契約の成立（承諾・請書）や金銭の受取りを"
                         "証する記載がないか確認してください。");
    }
    // Outcome points follow every document-level point above and precede the article 7 overlap
    // point and the articles' own blocks.
    add_blocks(OUTCOME_REVIEW_POINTS, context, points);
    // Article 7 next to completion of work.
    if (has_article7_completion_overlap(v.main_candidate(), v.tags)) {
        points.emplace_back(
            "継続的取引基本契約の要素と成果物完成・納品・検収の要素が併存しているため、"
            "第2号文書と第7号文書の関係を確認してください。");
    }
    // Each article block decides for itself, from the context, whether to add anything.
    add_blocks(ARTICLE_REVIEW_BLOCKS, context, points);
    // PDF extraction quality.
    if (v.pdf_quality_warn && v.pdf) {
        // pdf_quality_message may give nothing. Then no point is added, even though the flag is
        // set.
        if (auto m = pdf_quality_message(*v.pdf)) points.push_back(std::move(m->review_point));
    }
    // Workbook amount disagreement.
    if (v.excel_mismatch) points.emplace_back(EXCEL_MISMATCH_REVIEW_POINT);
    return points;
}

// Starts from a copy of the pipeline's collected warnings (`v` is const here), then appends the
// PDF quality warning and the workbook mismatch warning.
std::vector<std::string> warnings(const PipelineValues& v) {
    std::vector<std::string> out = v.warning_messages;
    // The PDF quality warning comes before the workbook one.
    if (v.pdf_quality_warn && v.pdf) {
        if (auto m = pdf_quality_message(*v.pdf)) out.push_back(std::move(m->warning));
    }
    if (v.excel_mismatch) out.emplace_back(EXCEL_MISMATCH_WARNING);
    return out;
}

// Evidence of the main candidate comes first, then that of each sub candidate in resolution order.
// Both use indices into `v.candidates`, which must still be in place. The flag summaries follow.
std::vector<std::string> evidence(const PipelineValues& v) {
    const DocumentFlags& f = v.flags;
    std::vector<std::string> lines;
    const auto append_candidate = [&](std::size_t index) {
        const auto& ev = v.candidates[index].evidence;
        lines.insert(lines.end(), ev.begin(), ev.end());
    };
    if (v.resolution.main) append_candidate(*v.resolution.main);
    for (std::size_t index : v.resolution.subs) append_candidate(index);

    if (!f.change_hits.empty()) lines.push_back("[変更覚書検出] " + join(f.change_hits, ", "));
    if (!f.reference_hits.empty()) {
        std::vector<std::string> terms;
        for (const auto& hit : f.reference_hits) terms.push_back(hit.term);
        // Only the matched terms go into this line; the labels are used in the review points.
        lines.push_back("[引用検出] " + join(terms, ", "));
    }
    if (!f.acceptance_columns.empty()) lines.push_back("[受注者構造要素] " + join(f.acceptance_columns, ", "));
    if (!f.important_changes.empty()) lines.push_back("[重要事項変更] " + important_change_labels(f.important_changes));
    // The workbook structure lines come in assemble_result, with the title fallback; then the PDF line.
    return lines;
}

// Passes each text of `from` to append_unique, in order, so the reduced-rate texts land after
// everything already collected.
void merge_missing(std::vector<std::string>& into, const std::vector<std::string>& from) {
    for (const auto& text : from) append_unique(into, text);
}

}  // namespace

// The values are the caller's to give: their long lists (a long text's amounts are many thousands)
// are moved into the record, not copied.
DeterminationResult assemble_result(PipelineValues v, const RuleSet& rules) {
    // The three text lists are built before any member of `v` is moved. Moving `candidates` first
    // would leave main_candidate and the evidence indices pointing into an emptied vector.
    DeterminationResult r;
    r.needs_review_points = review_points(v, rules);
    r.warnings = warnings(v);
    r.evidence = evidence(v);

    r.file_path = v.file_path;
    r.file_type = v.file_type;
    r.document_title = v.document_title;
    if (v.excel) {
        // After resolution: the title flags never see a title taken from the workbook.
        ExcelAssembly excel = excel_assembly(*v.excel, v.document_title, v.excel_primary_note);
        // The workbook assembly may replace the title. This happens after resolution, so the title
        // flags were computed on the pipeline's own title.
        r.document_title = std::move(excel.document_title);
        // Workbook structure evidence goes after the candidate and flag lines. The PDF line is
        // appended after it.
        r.evidence.insert(r.evidence.end(), excel.evidence.begin(), excel.evidence.end());
        r.excel_structure_note = std::move(excel.excel_structure_note);
    }
    if (v.pdf) {
        PdfAssembly pdf = pdf_assembly(*v.pdf);
        r.pdf_page_count = pdf.pdf_page_count;
        r.pdf_extractable = pdf.pdf_extractable;
        r.pdf_quality = std::move(pdf.pdf_quality);
        r.pdf_quality_note = std::move(pdf.pdf_quality_note);
        // A single PDF evidence line, always last before the reduced-rate merge.
        r.evidence.push_back(std::move(pdf.evidence));
    }
    r.document_kind = v.document_kind;
    r.contract_formation = v.contract_formation;
    // Moves are safe from here on: nothing below reads `tags`, `candidates` or `amount_candidates`
    // again.
    r.tags = std::move(v.tags);
    r.article_candidates = std::move(v.candidates);
    // The main and sub indices stay valid because the whole candidate vector moved into
    // `article_candidates` in the same order.
    r.main_candidate = v.resolution.main;
    r.sub_candidates = v.resolution.subs;
    r.amount_candidates = std::move(v.amount_candidates);
    r.primary_amount = v.primary_amount;
    r.estimated_tax = v.estimated_tax;
    r.estimated_tax_note = v.tax_note;
    r.risk_level = v.resolution.risk_level;
    r.delivery_mode = v.delivery_mode;
    r.cross_doc_keys = std::move(v.cross_doc_keys);
    // The single change-amount analysis becomes a one-element list; without one, the list stays
    // empty.
    if (v.change_amount) r.change_amount_analyses.push_back(*v.change_amount);
    r.contract_date_analysis = v.contract_date_model;
    r.reduced_tax_analysis = v.reduced_tax_analysis;

    // Merged after every other source, so reduced-rate warnings, points and evidence appear at the
    // end of their lists.
    if (const auto& reduced = v.reduced_tax_analysis) {
        merge_missing(r.warnings, reduced->warnings);
        merge_missing(r.needs_review_points, reduced->needs_review_points);
        merge_missing(r.evidence, reduced->evidence);
    }
    return r;
}

}  // namespace orvanta
