#pragma once

// The keys by which documents of one run are related and amounts carried between them: labelled
// order number and subject, company names, dates, reference phrases, file-name identifiers, the
// limits a master contract states and the change an amendment states. A value is taken from the
// body only right after a label naming it; identifiers without a label come from the file name
// only. Pure functions of the normalised text (and the path); none reads the rule set.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/term_matcher.hpp"
#include "app/model/result_model.hpp"

namespace orvanta {

// Every key but master_amount_limits, which the pipeline sets from extract_master_amount_limits.
// Without a path the file-name lists stay empty.
CrossDocKeys extract_cross_doc_keys(std::string_view text,
                                    const std::optional<std::filesystem::path>& file_path = std::nullopt);

std::string extract_order_no(std::string_view text);
std::string extract_subject(std::string_view text);
std::vector<std::string> extract_parties(std::string_view text);
// "YYYY-MM-DD", month and day as written.
std::vector<std::string> extract_dates(std::string_view text);
bool detects_master_reference(std::string_view text);
bool detects_original_contract_reference(std::string_view text);
bool detects_quotation_reference(std::string_view text);

// (kind, yen): annual_cap, contract_cap, min_guarantee, planned_total; no pair twice.
std::vector<std::pair<std::string, std::int64_t>> extract_master_amount_limits(std::string_view text);
std::optional<ChangeAmountAnalysis> extract_change_amount(std::string_view text);

// The same three over a scan of the text that holds (at least) cross_doc_key_words.
CrossDocKeys extract_cross_doc_keys(const TermHits& text,
                                    const std::optional<std::filesystem::path>& file_path = std::nullopt);
std::vector<std::pair<std::string, std::int64_t>> extract_master_amount_limits(const TermHits& text);
std::optional<ChangeAmountAnalysis> extract_change_amount(const TermHits& text);
// The words the key patterns begin with.
std::vector<std::string> cross_doc_key_words();

struct FilenameIds {
    std::vector<std::string> ids;
    std::vector<std::string> dates;
};
FilenameIds extract_filename_ids(const std::optional<std::filesystem::path>& file_path);

// tax_amount_explicit | tax_included | tax_excluded | empty
std::string detect_tax_treatment(std::string_view text);
std::optional<std::int64_t> detect_amendment_round(std::string_view text);

// The year notation of a subject ("2024", "令和6年度", "R6"), in compatibility form; empty when none.
std::string extract_subject_year(std::string_view subject);

struct SubjectComparison {
    double similarity = 0.0;
    bool year_differs = false;
};
// Gestalt ratio of the subjects without blanks, lower-cased; with differing years a similarity of
// 0.7 or more is capped at 0.8. Either subject empty: (0.0, false).
SubjectComparison compare_subjects(std::string_view left, std::string_view right);

}  // namespace orvanta
