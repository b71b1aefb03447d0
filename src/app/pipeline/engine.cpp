#include "app/pipeline/engine.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/analysis/amount_extractor.hpp"
#include "app/articles/article_classifier.hpp"
#include "app/decision/conflict_resolver.hpp"
#include "app/analysis/contract_formation_detector.hpp"
#include "app/analysis/date_extractor.hpp"
#include "app/pipeline/document_extracts.hpp"
#include "app/analysis/document_flags.hpp"
#include "app/analysis/document_title_detector.hpp"
#include "app/analysis/normalizer.hpp"
#include "app/pipeline/pipeline_values.hpp"
#include "app/decision/reduced_tax_resolver.hpp"
#include "app/pipeline/result_assembly.hpp"
#include "app/decision/risk_adjustments.hpp"
#include "app/analysis/tag_extractor.hpp"
#include "app/decision/tax_estimate.hpp"
#include "app/base/text_util.hpp"
#include "app/decision/warning_generator.hpp"
#include "app/readers/text_reader.hpp"
#include "app/readers/word_reader.hpp"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

std::string lower_extension(const fs::path& path) {
    std::string ext = path.filename().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

template <typename T>
const T* ptr(const std::optional<T>& v) {
    return v ? &*v : nullptr;
}

ResolveFlags resolve_flags(const DocumentFlags& f) {
    ResolveFlags r;
    r.change_agreement_detected = f.is_change_agreement;
    r.has_reference = !f.reference_hits.empty();
    r.has_electronic_only = f.has_electronic_only;
    r.order_doc_low_formation = f.order_doc_low;
    r.has_contract_for_work_title = f.has_contract_for_work_title;
    r.has_receipt_title = f.has_receipt_title;
    r.has_loan_title = f.has_loan_title;
    return r;
}

ResolveAnalyses resolve_analyses(const PipelineValues& v) {
    ResolveAnalyses a;
    a.receipt_analysis = ptr(v.receipt_analysis);
    a.article1_analysis = ptr(v.article1_analysis);
    a.article13_analysis = ptr(v.article13_analysis);
    a.article15_analysis = ptr(v.article15_analysis);
    a.article14_analysis = ptr(v.article14_analysis);
    a.article8_analysis = ptr(v.article8_analysis);
    a.article18_analysis = ptr(v.article18_analysis);
    a.article5_analysis = ptr(v.article5_analysis);
    return a;
}

}  // namespace

ReadResult read_any(const fs::path& path) {
    const std::string ext = lower_extension(path);
    if (ext == ".txt") return {read_text(path), "txt"};
    if (ext == ".docx") return {read_docx(path), "docx"};
    if (ext == ".xlsx" || ext == ".xlsm") {
        ReadResult r{{}, ext.substr(1), read_excel(path), std::nullopt};
        r.text = r.excel->text;
        return r;
    }
    if (ext == ".pdf") {
        ReadResult r{{}, "pdf", std::nullopt, read_pdf(path)};
        r.text = r.pdf->text;
        return r;
    }
    throw std::invalid_argument("対応していない拡張子です: " + ext);
}

// The stages run in a fixed order: later stages read what earlier ones left in `v`, and the
// order of candidates, trigger keys, warnings and review points is what the user sees.
DeterminationResult run_determination(const fs::path& file_path, const RuleSet& rules, std::string_view delivery_mode) {
    PipelineValues v;
    v.file_path = file_path.string();
    v.delivery_mode = std::string(delivery_mode);

    // 1. Read the file.
    ReadResult read = read_any(file_path);
    v.file_type = read.file_type;

    v.pdf = std::move(read.pdf);
    v.excel = std::move(read.excel);

    // 2. A PDF without extractable text ends here.
    if (v.pdf && !v.pdf->is_extractable) return pdf_unextractable_result(file_path, *v.pdf, delivery_mode);

    // 3. Normalise; every detector reads this one text. A PDF's search text (its lines joined
    //    without breaks) follows, so that words broken across lines are found too.
    v.normalized = merge_pdf_search_text(normalize(read.text), ptr(v.pdf));
    read.text.clear();
    read.text.shrink_to_fit();

    // 4. Cross-document keys, master amount limits and the change of amount (cross-document keys).

    // 5. Title and document kind.
    TitleDetection title = detect_title(v.normalized, rules);
    v.document_title = std::move(title.title);
    v.document_kind = std::move(title.document_kind);

    // 6. Contract formation.
    v.contract_formation = detect_contract_formation(v.normalized, rules);

    // 7. Requirement tags.
    v.tags = extract_tags(v.normalized, rules);

    // 8. Articles 2 and 7 and the non-taxable mandate start the candidate list.
    v.candidates = classify_articles(v.normalized, v.tags, rules);

    // 9-16. The specific classifiers, in this order, each appending its candidates and keeping
    //       its analysis when it produced one: receipts, article 1, 13, 15, 14, 8, 18, 5.

    // 17. Amounts.
    AmountExtraction amounts = extract_amounts(v.normalized, rules);
    v.amount_candidates = std::move(amounts.candidates);
    v.primary_amount = std::move(amounts.primary);

    // 18. Receipt amount override (receipt classifier).
    // 19. Workbook structure override: the amount the sheet layout points to becomes the primary.
    if (v.excel) {
        if (auto o = excel_structure_override(*v.excel, v.primary_amount)) {
            if (o->displaced) v.amount_candidates.push_back(std::move(*o->displaced));
            v.primary_amount = std::move(o->primary);
            v.excel_primary_note = std::move(o->excel_primary_note);
            v.excel_mismatch = o->excel_mismatch;
        }
    }

    // 20. Document flags.
    v.flags = detect_document_flags(v.normalized, v.document_title, v.document_kind,
                                    v.contract_formation ? std::string_view(v.contract_formation->level) : "",
                                    v.delivery_mode, rules);

    // 21. Conflict resolution.
    v.resolution = resolve(v.candidates, v.primary_amount, resolve_flags(v.flags), resolve_analyses(v));
    std::string& risk_level = v.resolution.risk_level;
    std::vector<std::string>& trigger_keys = v.resolution.trigger_keys;

    // 22. Risk adjustments after resolution; a doubtful PDF extraction lifts SAFE to CAUTION.
    adjust_risk_after_resolution(v.flags, v.excel_mismatch, risk_level, trigger_keys);
    v.pdf_quality_warn = adjust_risk_for_pdf_quality(ptr(v.pdf), risk_level);

    // 23. Contract date.
    v.contract_date_model = to_model(extract_contract_date(v.normalized));

    // 24. Reduced rate.
    v.reduced_tax_analysis = resolve_reduced_tax(v.main_candidate(), v.primary_amount, v.tags, v.contract_date_model,
                                                 rules, ptr(v.article1_analysis));

    // 25-26. Tax estimate, then the reduced rate.
    TaxCalculation estimate = estimate_tax(v.main_candidate(), v.primary_amount, v.flags, rules);
    apply_reduced_tax(v.reduced_tax_analysis, estimate, risk_level, trigger_keys, v.flags.has_electronic_only);
    v.estimated_tax = estimate.tax;
    v.tax_note = std::move(estimate.note);

    // 27. Article 7 next to completion of work.
    apply_article7_completion_overlap(v.main_candidate(), v.tags, risk_level, trigger_keys);

    // 28. Warnings from the trigger keys.
    v.warning_messages = generate_warnings(trigger_keys, rules, {v.flags.reference_hits, v.flags.important_changes});

    // 29. Review points, evidence and the result record.
    return assemble_result(v, rules);
}

}  // namespace orvanta
