#pragma once

// The working values the single-document pipeline carries from step to step. Local to one run;
// the result assembly reads them all at the end.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/analysis/document_flags.hpp"
#include "app/analysis/receipt_amount_extractor.hpp"
#include "app/articles/article_hooks.hpp"
#include "app/articles/specific_articles.hpp"
#include "app/model/result_model.hpp"
#include "app/readers/excel_reader.hpp"
#include "app/readers/pdf_reader.hpp"

namespace orvanta {

struct PipelineValues {
    // What was read, and how the user says the document is executed.
    std::string file_path;
    std::string file_type;
    std::string delivery_mode;
    std::optional<PdfExtract> pdf;
    std::optional<ExcelExtract> excel;

    // The normalised text every detector reads.
    std::string normalized;

    // Cross-document keys and the change of amount of an amendment.
    std::optional<CrossDocKeys> cross_doc_keys;
    std::optional<ChangeAmountAnalysis> change_amount;

    // Title and kind, contract formation, requirement tags.
    std::string document_title;
    std::string document_kind = "unknown";
    std::optional<ContractFormation> contract_formation;
    std::vector<Tag> tags;

    // All candidates in classifier order, and what the specific classifiers found.
    std::vector<ArticleCandidate> candidates;
    SpecificAnalyses analyses;

    // Amounts; the receipt and workbook overrides may replace the primary amount.
    std::vector<AmountCandidate> amount_candidates;
    std::optional<AmountCandidate> primary_amount;
    // The receipt amount, when a receipt candidate made the pipeline look for it.
    std::optional<ReceiptAmount> receipt_amount_info;
    std::string excel_primary_note;
    bool excel_mismatch = false;

    DocumentFlags flags;
    ResolveFlags resolve_flags;

    // Main and sub candidates (indices into `candidates`), risk level and trigger keys: set by the
    // resolution, then adjusted by the later steps.
    Resolution resolution;
    // The name of a kind not taxable as such (or an order that is only an offer); empty otherwise.
    std::string not_taxable_kind;
    bool pdf_quality_warn = false;

    // Contract date, reduced rate, tax estimate.
    std::optional<ContractDateAnalysisModel> contract_date_model;
    std::optional<ReducedTaxAnalysis> reduced_tax_analysis;
    std::optional<std::int64_t> estimated_tax;
    std::string tax_note;

    std::vector<std::string> warning_messages;

    const ArticleCandidate* main_candidate() const { return resolution.main ? &candidates[*resolution.main] : nullptr; }
};

}  // namespace orvanta
