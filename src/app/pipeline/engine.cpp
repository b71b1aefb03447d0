#include "app/pipeline/engine.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/analysis/amount_extractor.hpp"
#include "app/analysis/contract_formation_detector.hpp"
#include "app/analysis/cross_doc_keys.hpp"
#include "app/analysis/date_extractor.hpp"
#include "app/analysis/document_flags.hpp"
#include "app/analysis/document_title_detector.hpp"
#include "app/analysis/normalizer.hpp"
#include "app/analysis/receipt_amount_extractor.hpp"
#include "app/analysis/tag_extractor.hpp"
#include "app/articles/article_classifier.hpp"
#include "app/articles/specific_articles.hpp"
#include "app/base/errors.hpp"
#include "app/base/file_util.hpp"
#include "app/base/text_util.hpp"
#include "app/checklist/practical_checklist_generator.hpp"
#include "app/decision/conflict_resolver.hpp"
#include "app/decision/reduced_tax_resolver.hpp"
#include "app/decision/risk_adjustments.hpp"
#include "app/decision/tax_estimate.hpp"
#include "app/decision/warning_generator.hpp"
#include "app/pipeline/detector_terms.hpp"
#include "app/pipeline/document_extracts.hpp"
#include "app/pipeline/pipeline_values.hpp"
#include "app/pipeline/result_assembly.hpp"
#include "app/readers/excel_reader.hpp"
#include "app/readers/pdf_reader.hpp"
#include "app/readers/text_reader.hpp"
#include "app/readers/word_reader.hpp"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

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
    r.order_doc_exception = f.order_doc_exception;
    r.is_quotation = f.is_quotation;
    r.has_contract_for_work_title = f.has_contract_for_work_title;
    r.has_receipt_title = f.has_receipt_title;
    r.has_loan_title = f.has_loan_title;
    return r;
}

// A receipt states its amount in forms of its own (金…円也, 領収金額, a tax stated inside the total);
// what it reads becomes the primary amount. A workbook's layout, applied next, still wins.
void apply_receipt_amount(PipelineValues& v) {
    if (!v.analyses.receipt || !v.analyses.receipt->detected) return;
    ReceiptAmount found = extract_receipt_amount(v.normalized);
    if (found.amount_yen) {
        AmountCandidate c;
        c.label = "receipt_total";
        c.display = "領収金額";
        c.value = found.amount_yen;
        const auto shown = static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, found.raw_hits.size()));
        c.raw_text = join({found.raw_hits.begin(), found.raw_hits.begin() + shown}, ", ");
        c.confidence = 0.9;
        c.amount_status = AmountStatus::Known;
        c.note = found.reason;
        if (v.primary_amount) v.amount_candidates.push_back(std::move(*v.primary_amount));
        v.amount_candidates.insert(v.amount_candidates.begin(), c);
        v.primary_amount = std::move(c);
    }
    v.receipt_amount_info = std::move(found);
}

std::optional<ArticleLevel> formation_level(const PipelineValues& v) {
    if (!v.contract_formation) return std::nullopt;
    return v.contract_formation->level;
}

// The reader's own checks of the path, with its messages, before any reader opens it: only a
// readable regular file goes on (a FIFO would block a reader, a folder would fail inside it).
void check_input_file(const fs::path& path, std::string_view ext) {
    if (ext == ".txt") {
        check_text_file(path);
    } else if (ext == ".docx") {
        check_docx_file(path);
    } else if (ext == ".xlsx" || ext == ".xlsm") {
        check_excel_file(path);
    } else if (ext == ".pdf") {
        check_pdf_file(path);
    }
}

}  // namespace

ReadResult read_any(const fs::path& path, const ReadOptions& options) {
    const std::string ext = lower_extension(path);
    check_input_file(path, ext);
    ReadResult r;
    r.file_path = path.string();
    if (ext == ".txt") {
        r.text = read_text(path);
        r.text_is_utf8 = true;
        r.file_type = "txt";
    } else if (ext == ".docx") {
        r.text = read_docx_with(path, options);
        r.file_type = "docx";
    } else if (ext == ".xlsx" || ext == ".xlsm") {
        r.excel = read_excel_with(path, options);
        r.text = std::move(r.excel->text);
        r.file_type = ext.substr(1);
    } else if (ext == ".pdf") {
        r.pdf = read_pdf_with(path, options);
        r.text = std::move(r.pdf->text);
        r.file_type = "pdf";
    } else {
        throw std::invalid_argument("対応していない拡張子です: " + ext);
    }
    return r;
}

// The steps run in a fixed order: later steps read what earlier ones left in `v`, and the order
// of candidates, trigger keys, warnings and review points is what the user sees.
DeterminationResult determine(ReadResult read, const RuleSet& rules, std::string_view delivery_mode) {
    PipelineValues v;
    v.file_path = std::move(read.file_path);
    v.delivery_mode = std::string(delivery_mode);
    v.file_type = std::move(read.file_type);
    v.pdf = std::move(read.pdf);
    v.excel = std::move(read.excel);

    // A PDF without extractable text ends here.
    if (v.pdf && !v.pdf->is_extractable) return pdf_unextractable_result(v.file_path, *v.pdf, delivery_mode);

    // Normalise; every detector reads this one text. A PDF's search text (its lines joined without
    // breaks) follows, so that words broken across lines are found too.
    v.normalized = merge_pdf_search_text(
        normalize_taken(std::move(read.text), read.text_is_utf8 ? Utf8::known_valid : Utf8::unchecked), ptr(v.pdf));
    if (v.pdf) std::string().swap(v.pdf->search_text);  // merged; nothing reads it again
    // One pass over it finds every term the detectors look for; each detector reads its hits.
    const TermHits hits = detector_term_matcher(rules).scan(v.normalized, /*text_is_utf8=*/true);

    // The keys that relate this document to others of a set, the limits a master contract states
    // and the change an amendment states; the file name gives identifiers of its own.
    std::optional<fs::path> key_path;
    if (!v.file_path.empty()) key_path = fs::path(v.file_path);
    v.cross_doc_keys = extract_cross_doc_keys(hits, key_path);
    v.cross_doc_keys->master_amount_limits = extract_master_amount_limits(hits);
    v.change_amount = extract_change_amount(hits);

    TitleDetection title = detect_title(v.normalized, rules);
    v.document_title = std::move(title.title);
    v.document_kind = std::move(title.document_kind);

    v.contract_formation = detect_contract_formation(hits, rules, v.document_kind);
    v.tags = extract_tags(hits, rules);

    // Articles 2 and 7 and the non-taxable mandate start the candidate list; the specific
    // classifiers append theirs.
    v.candidates = classify_articles(hits, v.tags, rules);
    v.analyses = run_specific_classifiers(hits, v.tags, rules, v.candidates);

    AmountExtraction amounts = extract_amounts(hits, rules);
    v.amount_candidates = std::move(amounts.candidates);
    v.primary_amount = std::move(amounts.primary);

    apply_receipt_amount(v);
    // A land lease's rent is not its stated amount; the rent stays among the candidates.
    if (auto no_amount = land_lease_rent_override(v.analyses.article1, v.primary_amount)) {
        v.amount_candidates.push_back(std::move(*v.primary_amount));
        v.primary_amount = std::move(no_amount);
    }

    // The amount a workbook's layout points to becomes the primary amount.
    if (v.excel) {
        if (auto o = excel_structure_override(*v.excel, v.primary_amount)) {
            if (o->displaced) v.amount_candidates.push_back(std::move(*o->displaced));
            v.primary_amount = std::move(o->primary);
            v.excel_primary_note = std::move(o->excel_primary_note);
            v.excel_mismatch = o->excel_mismatch;
        }
    }

    v.flags =
        detect_document_flags(hits, v.document_title, v.document_kind, formation_level(v), v.delivery_mode, rules);
    v.resolve_flags = resolve_flags(v.flags);

    v.resolution = resolve(v.candidates, v.primary_amount, v.resolve_flags, v.analyses);
    RiskLevel& risk_level = v.resolution.risk_level;
    std::vector<std::string>& trigger_keys = v.resolution.trigger_keys;

    // Placeholders only: no article is named, and the document's kind sets the level.
    v.not_taxable_kind = not_taxable_kind(v.document_kind, v.flags.order_doc_low, rules);
    settle_without_taxable_type(
        v.candidates, v.flags, v.not_taxable_kind,
        outside_schedule_note(v.analyses, v.main_candidate(), trigger_keys, v.resolve_flags).has_value(), v.resolution);

    // Risk adjustments after the resolution; a doubtful PDF extraction lifts SAFE to CAUTION.
    adjust_risk_after_resolution(v.flags, v.excel_mismatch, risk_level, trigger_keys);
    v.pdf_quality_warn = adjust_risk_for_pdf_quality(ptr(v.pdf), risk_level);

    v.contract_date_model = to_model(extract_contract_date(hits, rules.contract_date_rules()));
    const bool article1_real_estate = v.analyses.article1 && v.analyses.article1->real_estate_transfer;
    // An amendment is taxed on the amount it states (its increase), not on its contract's amount.
    const std::optional<AmountCandidate> amendment_amount =
        amendment_stated_amount(v.main_candidate(), v.flags, v.change_amount);
    v.reduced_tax_analysis =
        resolve_reduced_tax(v.main_candidate(), amendment_amount ? amendment_amount : v.primary_amount, v.tags,
                            v.contract_date_model, rules, article1_real_estate);

    // The tax estimate, then the reduced rate where it applies.
    const EstimateFacts facts{v.change_amount,
                              outside_schedule_note(v.analyses, v.main_candidate(), trigger_keys, v.resolve_flags),
                              v.not_taxable_kind};
    TaxCalculation estimate = estimate_tax(v.main_candidate(), v.primary_amount, v.flags, rules, facts);
    apply_reduced_tax(v.reduced_tax_analysis, estimate, risk_level, trigger_keys, v.flags.has_electronic_only);
    // An offer or a quotation is no contract: no step brings a tax back to it.
    if (v.resolution.withheld_tax_note && estimate.tax) estimate = {std::nullopt, *v.resolution.withheld_tax_note};
    v.estimated_tax = estimate.tax;
    v.tax_note = std::move(estimate.note);

    // Article 7 next to completion of work.
    apply_article7_completion_overlap(v.main_candidate(), v.tags, risk_level, trigger_keys);

    v.warning_messages = generate_warnings(trigger_keys, rules, {v.flags.reference_hits, v.flags.important_changes});

    // Review points, evidence and the result record; the checklist reads the finished record.
    DeterminationResult result = assemble_result(std::move(v), rules);
    result.practical_checklist = generate_checklist(result);
    return result;
}

DeterminationResult run_determination(const fs::path& file_path, const RuleSet& rules, std::string_view delivery_mode,
                                      const ReadOptions& read_options) {
    return determine(read_any(file_path, read_options), rules, delivery_mode);
}

}  // namespace orvanta
