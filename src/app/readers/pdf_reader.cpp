#include "app/readers/pdf_reader.hpp"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <string_view>

#include "app/base/file_util.hpp"
#include "app/base/reader_delimiters.hpp"
#include "app/base/text_util.hpp"
#include "app/readers/reader_limits.hpp"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

std::int64_t count_visible_chars(std::string_view s) {
    std::int64_t n = 0;
    for (std::size_t pos = 0; pos < s.size();) {
        if (!is_unicode_space(next_cp(s, pos))) ++n;
    }
    return n;
}

std::vector<std::string_view> split_at_line_feeds(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = s.find('\n', start);
        if (nl == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
}

std::string build_search_text(std::string_view full_text) {
    std::string out;
    if (full_text.empty()) return out;
    for (const auto line : split_at_line_feeds(full_text)) out += strip(line);
    return out;
}

[[noreturn]] void fail(std::string_view detail) {
    throw PdfReadError("PDF の読み込みに失敗しました: " + std::string(detail));
}

// Counts a page's text and its delimiter line against the document's limit.
void count_page(TextBudget& budget, std::int64_t page_no, const std::string& text) {
    try {
        budget.take(page_delimiter_line(page_no).size() + text.size() + 2);
    } catch (const TextLimitError& e) {
        fail(e.what());
    }
}

std::string calc_quality(bool extractable, double short_line_ratio, double avg_chars_per_page) {
    if (!extractable) return "unextractable";
    if (short_line_ratio > 0.5) return "poor";
    if (short_line_ratio > 0.3 || avg_chars_per_page < 50.0) return "caution";
    return "good";
}

// poppler reports through one process-wide callback. While a document is read its messages are
// kept (the last one explains a failed load); otherwise they are dropped instead of going to
// standard error.
void drop_poppler_message(const std::string&, void*) {}

void keep_poppler_message(const std::string& message, void* closure) {
    *static_cast<std::string*>(closure) = message;
}

class PopplerMessages {
public:
    PopplerMessages() { poppler::set_debug_error_function(keep_poppler_message, &last_); }
    ~PopplerMessages() { poppler::set_debug_error_function(drop_poppler_message, nullptr); }
    PopplerMessages(const PopplerMessages&) = delete;
    PopplerMessages& operator=(const PopplerMessages&) = delete;

    // "error (123): Couldn't read xref table" -> "Couldn't read xref table"
    std::string last() const {
        std::string_view m = last_;
        if (m.starts_with("error")) {
            const std::size_t colon = m.find(": ");
            if (colon != std::string_view::npos && colon < 20) m.remove_prefix(colon + 2);
        }
        return std::string(strip(m));
    }

private:
    std::string last_;
};

// The page's text in reading order, without the closing form feed; empty on any failure.
std::string page_text(const poppler::document& doc, int index) {
    try {
        const std::unique_ptr<poppler::page> page(doc.create_page(index));
        if (!page) return {};
        // Reading order: columns come out one after the other. The physical layout keeps table
        // rows on one line but interleaves the lines of side-by-side columns, which silently
        // breaks running text; the short lines this layout gives for tables are what the
        // quality grade is there to flag.
        const poppler::byte_array utf8 =
            page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
        std::string text(utf8.begin(), utf8.end());
        while (!text.empty() && (text.back() == '\f' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

namespace pdf_reader_detail {

PdfExtract assemble_extract(const std::vector<std::string>& page_texts, std::int64_t extractable_threshold,
                            std::size_t text_limit) {
    TextBudget budget(text_limit);
    for (std::size_t i = 0; i < page_texts.size(); ++i)
        count_page(budget, static_cast<std::int64_t>(i) + 1, page_texts[i]);
    PdfExtract ex;
    std::vector<std::string> text_parts;
    std::vector<std::string> full_parts;
    std::int64_t short_lines = 0;
    for (std::size_t i = 0; i < page_texts.size(); ++i) {
        PdfPage page;
        page.page_no = static_cast<std::int64_t>(i) + 1;
        page.text = page_texts[i];
        for (const auto raw : split_at_line_feeds(page.text)) {
            const std::string_view line = strip(raw);
            if (line.empty()) continue;
            page.lines.emplace_back(line);
            if (count_visible_chars(line) <= SHORT_LINE_THRESHOLD) ++short_lines;
        }
        page.char_count = count_visible_chars(page.text);
        ex.char_count += page.char_count;
        ex.line_count += static_cast<std::int64_t>(page.lines.size());
        full_parts.push_back(page.text);
        text_parts.push_back(page_delimiter_line(page.page_no));
        text_parts.push_back(page.text);
        ex.pages.push_back(std::move(page));
    }
    ex.page_count = static_cast<std::int64_t>(ex.pages.size());
    ex.full_text = join(full_parts, "\n");
    ex.text = join(text_parts, "\n");
    ex.search_text = build_search_text(ex.full_text);
    ex.is_extractable = ex.char_count >= extractable_threshold;
    if (!ex.is_extractable) {
        ex.extraction_note = "このPDFはテキスト抽出できませんでした。（全" + std::to_string(ex.page_count) +
                             "ページ、抽出文字数 " + std::to_string(ex.char_count) +
                             " 文字）スキャンPDF・画像PDFの可能性があります。OCR未対応のため判定できません。";
    }
    ex.short_line_ratio =
        ex.line_count > 0 ? static_cast<double>(short_lines) / static_cast<double>(ex.line_count) : 0.0;
    ex.avg_chars_per_page =
        ex.page_count > 0 ? static_cast<double>(ex.char_count) / static_cast<double>(ex.page_count) : 0.0;
    ex.quality = calc_quality(ex.is_extractable, ex.short_line_ratio, ex.avg_chars_per_page);
    return ex;
}

}  // namespace pdf_reader_detail

PdfExtract read_pdf(const fs::path& path, std::int64_t extractable_threshold) {
    check_pdf_file(path);

    PopplerMessages messages;
    std::unique_ptr<poppler::document> doc;
    try {
        doc.reset(poppler::document::load_from_file(path.string()));
    } catch (const std::exception& e) {
        fail(e.what());
    }
    if (!doc) {
        const std::string detail = messages.last();
        fail("PDF として開けません" + (detail.empty() ? std::string() : "（" + detail + "）"));
    }
    // A locked document must not be asked for its pages (poppler crashes on it).
    if (doc->is_locked()) fail("パスワードで保護されているため開けません");

    std::vector<std::string> texts;
    const int pages = std::max(doc->pages(), 0);
    texts.reserve(static_cast<std::size_t>(pages));
    TextBudget budget;
    for (int i = 0; i < pages; ++i) {
        texts.push_back(page_text(*doc, i));
        count_page(budget, i + 1, texts.back());  // stop at once rather than after every page
    }
    return pdf_reader_detail::assemble_extract(texts, extractable_threshold);
}

}  // namespace orvanta
