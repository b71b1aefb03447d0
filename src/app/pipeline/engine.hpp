#pragma once

// The single-document pipeline: read, normalise, detect, resolve, estimate, explain.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/model/result_model.hpp"
#include "app/readers/excel_reader.hpp"
#include "app/readers/pdf_reader.hpp"
#include "app/readers/reader_process.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

inline constexpr std::array<std::string_view, 4> DELIVERY_MODES{"紙で締結・交付", "電子契約のみ", "メール送付のみ",
                                                                "未定"};
inline constexpr std::string_view DEFAULT_DELIVERY_MODE = "未定";

// A document as read: its raw text and, for PDFs and workbooks, the reader's extract (whose own
// copy of the text is moved into `text`, so the document is held once).
struct ReadResult {
    std::string text;
    bool text_is_utf8 = false;  // known to be well-formed UTF-8 (read_text checks while decoding)
    std::string file_type;      // txt | docx | xlsx | xlsm | pdf
    std::optional<ExcelExtract> excel{};
    std::optional<PdfExtract> pdf{};
    std::string file_path;  // shown in the result; for pasted text, whatever name the caller gives it
};

// Picks the reader by the lower-cased extension; any other extension throws
// std::invalid_argument("対応していない拡張子です: {ext}"). A path that is no readable regular
// file (missing, a folder, a FIFO or device, a loop of links) gets that reader's error first. Word,
// workbook and PDF files are read in a reader process (see reader_process.hpp) unless
// options.in_process; plain text is read here.
ReadResult read_any(const std::filesystem::path& path, const ReadOptions& options = {});

// One document from what was read to the result. Taken by value so that the raw text is released
// once normalised; a caller that keeps its ReadResult passes a copy. Stage errors reach the caller.
DeterminationResult determine(ReadResult read, const RuleSet& rules,
                              std::string_view delivery_mode = DEFAULT_DELIVERY_MODE);

// One document from file to result: read_any, then determine. Reader and stage errors reach the caller.
DeterminationResult run_determination(const std::filesystem::path& file_path, const RuleSet& rules,
                                      std::string_view delivery_mode = DEFAULT_DELIVERY_MODE,
                                      const ReadOptions& read_options = {});

}  // namespace orvanta
