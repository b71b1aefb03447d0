#pragma once

// The working values the single-document pipeline carries from stage to stage. Local to one
// run; the result assembly reads them all at the end.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/articles/article13_classifier.hpp"
#include "app/articles/article14_classifier.hpp"
#include "app/articles/article15_classifier.hpp"
#include "app/articles/article18_classifier.hpp"
#include "app/articles/article1_classifier.hpp"
#include "app/articles/article5_classifier.hpp"
#include "app/articles/article8_classifier.hpp"
#include "app/decision/conflict_resolver.hpp"
#include "app/analysis/document_flags.hpp"
#include "app/articles/receipt_classifier.hpp"
#include "app/model/result_model.hpp"
#include "app/readers/excel_reader.hpp"
#include "app/readers/pdf_reader.hpp"

namespace orvanta {

struct PipelineValues {
    // 1. Reading.
    std::string file_path;
    std::string file_type;
    std::string delivery_mode;
    std::optional<PdfExtract> pdf;
    std::optional<ExcelExtract> excel;

    // 3. The normalised text every detector reads.
    std::string normalized;

    // 4. Cross-document keys and the change of amount of an amendment.
    std::optional<CrossDocKeys> cross_doc_keys;
    std::optional<ChangeAmountAnalysis> change_amount;

    // 5-7. Title and kind, contract formation, requirement tags.
    std::string document_title;
    std::string document_kind = "unknown";
    std::optional<ContractFormation> contract_formation;
    std::vector<Tag> tags;

    // 8-16. All candidates in classifier order; each analysis only when its classifier
    // produced a candidate (that is the form the later stages receive).
    std::vector<ArticleCandidate> candidates;
    std::optional<ReceiptAnalysis> receipt_analysis;
    std::optional<Article1Analysis> article1_analysis;
    std::optional<Article13Analysis> article13_analysis;
    std::optional<Article15Analysis> article15_analysis;
    std::optional<Article14Analysis> article14_analysis;
    std::optional<Article8Analysis> article8_analysis;
    std::optional<Article18Analysis> article18_analysis;
    std::optional<Article5Analysis> article5_analysis;

    // 17-19. Amounts; the receipt and workbook overrides may replace the primary amount.
    std::vector<AmountCandidate> amount_candidates;
    std::optional<AmountCandidate> primary_amount;
    std::string excel_primary_note;
    bool excel_mismatch = false;

    // 20. Document flags.
    DocumentFlags flags;

    // 21-22, 26-27. Main and sub candidates (indices into `candidates`), risk level, trigger keys.
    Resolution resolution;
    bool pdf_quality_warn = false;

    // 23-26. Contract date, reduced rate, tax estimate.
    std::optional<ContractDateAnalysisModel> contract_date_model;
    std::optional<ReducedTaxAnalysis> reduced_tax_analysis;
    std::optional<std::int64_t> estimated_tax;
    std::string tax_note;

    // 28. Warnings from the trigger keys.
    std::vector<std::string> warning_messages;

    const ArticleCandidate* main_candidate() const { return resolution.main ? &candidates[*resolution.main] : nullptr; }
};

}  // namespace orvanta
