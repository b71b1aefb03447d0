/*
 * Reads an input file into a ReadResult chosen by its extension, then builds the determination
 * result from it. read_any dispatches to the text, Word, Excel or PDF reader. run_determination
 * stops early with the unextractable-PDF result when a PDF has no text layer; otherwise it
 * normalises the text and returns a result carrying the path, file type and delivery mode.
 */
#include "app/core/engine.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/core/document_extracts.hpp"
#include "app/core/normalizer.hpp"
#include "app/core/text_util.hpp"
#include "app/readers/text_reader.hpp"
#include "app/readers/word_reader.hpp"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

// Takes the extension of the file name only and lower-cases it byte by byte, so "Report.TXT" gives
// ".txt" and a name without a dot gives an empty string.
std::string lower_extension(const fs::path& path) {
    std::string ext = path.filename().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

// Dispatch is by extension alone; the file's content is never inspected to choose a reader.
ReadResult read_any(const fs::path& path) {
    const std::string ext = lower_extension(path);
    if (ext == ".txt") return {read_text(path), "txt"};
    if (ext == ".docx") return {read_docx(path), "docx"};
    if (ext == ".xlsx" || ext == ".xlsm") {
        // The Excel and PDF branches keep the reader's whole output and copy its text into the
        // common text field; file_type is the extension without its dot, "xlsx" or "xlsm".
        ReadResult r{{}, ext.substr(1), read_excel(path), std::nullopt};
        r.text = r.excel->text;
        return r;
    }
    if (ext == ".pdf") {
        ReadResult r{{}, "pdf", std::nullopt, read_pdf(path)};
        r.text = r.pdf->text;
        return r;
    }
    // Any other extension, including an empty one, throws, and the message carries the lower-cased
    // extension.
    throw std::invalid_argument("対応していない拡張子です: " + ext);
}

DeterminationResult run_determination(const fs::path& file_path, const RuleSet& rules,
                                      std::string_view delivery_mode) {
    (void)rules;
    // Read the file.
    ReadResult read = read_any(file_path);

    // A PDF without a text layer ends here.
    if (read.pdf && !read.pdf->is_extractable) return pdf_unextractable_result(file_path, *read.pdf, delivery_mode);

    // Normalise; every detector reads this one text. The PDF search text joins lines broken mid-word.
    const std::string normalized = merge_pdf_search_text(normalize(read.text), read.pdf ? &*read.pdf : nullptr);
    (void)normalized;

    // Only the path, file type and delivery mode are set on the result built here.
    DeterminationResult result;
    result.file_path = file_path.string();
    result.file_type = read.file_type;
    result.delivery_mode = std::string(delivery_mode);
    return result;
}

}  // namespace orvanta
