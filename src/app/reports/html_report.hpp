#pragma once

// The self-contained HTML report (one page, inline style sheet, no scripts) of one result or
// of a set of documents.

#include <filesystem>
#include <string>
#include <string_view>

#include "app/model/result_model.hpp"
#include "app/reports/report_format.hpp"

namespace orvanta {

std::string build_html_report(const DeterminationResult& result, const ReportClock& clock = local_now);
std::string build_multi_html_report(const MultiDeterminationResult& result, const ReportClock& clock = local_now);

// The page a run over several files shows in place of the report of a file it could not determine.
std::string build_html_failure_report(std::string_view file_path, std::string_view message,
                                      const ReportClock& clock = local_now);

// Create missing parent directories, write the page whole (UTF-8, no byte-order mark) through a
// temporary file, and return the path written. Failures throw ReportWriteError.
std::filesystem::path save_html_report(const DeterminationResult& result, const std::filesystem::path& output_path,
                                       const ReportClock& clock = local_now);
std::filesystem::path save_multi_html_report(const MultiDeterminationResult& result,
                                             const std::filesystem::path& output_path,
                                             const ReportClock& clock = local_now);

// & < > " ' as character references; control characters (line feeds included) shown as
// `escape_controls` shows them, so that no escape sequence reaches a terminal printing the page;
// invalid UTF-8 as U+FFFD so the page stays valid UTF-8.
std::string html_escape(std::string_view text);

}  // namespace orvanta
