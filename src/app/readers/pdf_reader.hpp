#pragma once

// The text layer of a PDF, page by page, with measures of how well it came out. No OCR: a
// scanned or image-only PDF comes back as not extractable, with a note saying so.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/base/errors.hpp"
#include "app/readers/reader_limits.hpp"

namespace orvanta {

// Fewest visible characters in the whole document for it to count as extractable.
inline constexpr std::int64_t DEFAULT_EXTRACTABLE_THRESHOLD = 20;
// A line of at most this many visible characters is a short line.
inline constexpr std::int64_t SHORT_LINE_THRESHOLD = 4;

struct PdfPage {
    std::int64_t page_no = 0;        // from 1
    std::string text;                // empty when extraction failed or gave nothing
    std::vector<std::string> lines;  // non-empty lines, stripped
    std::int64_t char_count = 0;     // visible characters

    friend bool operator==(const PdfPage&, const PdfPage&) = default;
};

struct PdfExtract {
    std::string text;         // every page preceded by "--- ページ {page} ---"
    std::string full_text;    // page texts joined by line feeds
    std::string search_text;  // every line stripped, joined with nothing between them
    std::vector<PdfPage> pages;
    std::int64_t page_count = 0;
    bool is_extractable = true;
    std::int64_t char_count = 0;
    std::string extraction_note;
    std::int64_t line_count = 0;
    double short_line_ratio = 0.0;
    double avg_chars_per_page = 0.0;
    std::string quality = "good";  // good | caution | poor | unextractable

    friend bool operator==(const PdfExtract&, const PdfExtract&) = default;
};

// Reads the text layer of a .pdf file. Throws PdfReadError for a path check_pdf_file refuses, a
// document that cannot be opened (damaged, not a PDF, password-protected), or a text past
// MAX_DOCUMENT_TEXT_BYTES. A page whose text cannot be taken counts as empty.
PdfExtract read_pdf(const std::filesystem::path& path,
                    std::int64_t extractable_threshold = DEFAULT_EXTRACTABLE_THRESHOLD);

// The checks read_pdf makes before opening, with its messages: the file exists, ends in .pdf (any
// case), and is a readable regular file (not a folder, a FIFO or a loop of links).
void check_pdf_file(const std::filesystem::path& path);

namespace pdf_reader_detail {
// The extract of a document whose pages gave these texts (PdfReadError past
// MAX_DOCUMENT_TEXT_BYTES); exposed for tests only.
PdfExtract assemble_extract(const std::vector<std::string>& page_texts,
                            std::int64_t extractable_threshold = DEFAULT_EXTRACTABLE_THRESHOLD,
                            std::size_t text_limit = MAX_DOCUMENT_TEXT_BYTES);
}  // namespace pdf_reader_detail

}  // namespace orvanta
