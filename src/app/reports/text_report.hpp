#pragma once

// The plain-text report of one result or of a set of documents.

#include <filesystem>
#include <string>
#include <string_view>

#include "app/model/result_model.hpp"
#include "app/reports/report_format.hpp"

namespace orvanta {

// The report text: fixed lines joined by line feeds, one line feed after the last.
std::string build_text_report(const DeterminationResult& result, const ReportClock& clock = local_now);
std::string build_multi_text_report(const MultiDeterminationResult& result, const ReportClock& clock = local_now);

// What a run over several files shows in place of the report of a file it could not determine:
// the file and the error, between heavy separators.
std::string build_text_failure_report(std::string_view file_path, std::string_view message);

// Write the report whole (UTF-8, no byte-order mark), replacing the file through a temporary
// file, and return the path written. save_text_report creates missing parent directories;
// save_multi_text_report does not. Failures throw ReportWriteError.
std::filesystem::path save_text_report(const DeterminationResult& result, const std::filesystem::path& output_path,
                                       const ReportClock& clock = local_now);
std::filesystem::path save_multi_text_report(const MultiDeterminationResult& result,
                                             const std::filesystem::path& output_path,
                                             const ReportClock& clock = local_now);

}  // namespace orvanta
