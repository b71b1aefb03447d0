/*
 * Exercises the PDF reader in two layers. assemble_extract turns a list of page texts into a
 * PdfExtract, so counts, ratios, grades and joined texts can be checked without a PDF file.
 * read_pdf opens fixture files and temporary paths end to end. Every failure comes out as a
 * PdfReadError carrying a Japanese message, with nothing printed to stderr.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/base/reader_delimiters.hpp"
#include "app/base/text_util.hpp"
#include "app/readers/pdf_reader.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using pdf_reader_detail::assemble_extract;
using test::fixture;
using test::TempDir;

// Resolves a file name inside the pdf fixture directory.
std::filesystem::path pdf(std::string_view name) {
    return fixture("pdf") / name;
}

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// n lines: `short_lines` of them two kanji, the others a full sentence.
std::string lines_text(int n, int short_lines) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back(i < short_lines ? "品名" : "甲は乙に対し委託料を支払う。");
    return join(lines, "\n");
}

// Worked numbers: lines_text(10, 6) gives 6 × 2 + 4 × 14 = 68 visible characters, and 6 of 10
// short lines make the ratio 0.6, graded poor. Ratios of 0.4 and 0.5 grade caution, and 0.3 grades
// good. The 19 and 20 character cases place the default threshold at 20, met inclusively. Twenty
// or forty characters per page still grade only caution. With no pages the average is 0 rather
// than a division failure.
TEST(PdfMeasures, ExtractabilityRatioAverageAndGrade) {
    struct Case {
        std::string name;
        std::vector<std::string> pages;
        bool extractable;
        double ratio;
        double average;
        std::string quality;
    };
    const std::vector<Case> cases{
        {"19 visible characters", {repeat("あ", 19)}, false, 0.0, 19.0, "unextractable"},
        {"20 visible characters", {repeat("あ", 20)}, true, 0.0, 20.0, "caution"},
        {"no pages", {}, false, 0.0, 0.0, "unextractable"},
        {"six of ten lines short", {lines_text(10, 6)}, true, 0.6, 68.0, "poor"},
        {"four of ten lines short", {lines_text(10, 4)}, true, 0.4, 92.0, "caution"},
        {"three of ten lines short", {lines_text(10, 3)}, true, 0.3, 104.0, "good"},
        {"half the lines short", {lines_text(4, 2)}, true, 0.5, 32.0, "caution"},
        {"40 characters per page", {repeat("甲", 40), repeat("乙", 40), repeat("丙", 40)}, true, 0.0, 40.0, "caution"},
        // Spaces, U+3000 included, are not visible: four kanji with spaces make a short line.
        {"spaced kanji line", {"業 務\u3000委 託\n" + repeat("委託料を支払う。", 8)}, true, 0.5, 68.0, "caution"},
        {"ratio kept when unextractable", {"甲\n乙\n丙"}, false, 1.0, 3.0, "unextractable"},
    };
    for (const auto& c : cases) {
        const PdfExtract ex = assemble_extract(c.pages);
        EXPECT_EQ(ex.is_extractable, c.extractable) << c.name;
        EXPECT_DOUBLE_EQ(ex.short_line_ratio, c.ratio) << c.name;
        EXPECT_DOUBLE_EQ(ex.avg_chars_per_page, c.average) << c.name;
        EXPECT_EQ(ex.quality, c.quality) << c.name;
        // page_count follows the number of page texts passed in, empty ones included.
        EXPECT_EQ(ex.page_count, static_cast<std::int64_t>(c.pages.size())) << c.name;
    }
}

// text puts a delimiter line before each page and joins with line feeds, while full_text joins the
// raw pages with one line feed. search_text drops line feeds and ASCII spaces but keeps U+3000,
// and it rejoins the word broken across lines. Lines are trimmed and empty ones dropped.
// char_count counts characters, not bytes: 3 + 4 + 3 = 10 on page 1 and 2 on page 2, because
// U+3000 is not visible.
TEST(PdfMeasures, TextsOfTwoPages) {
    const PdfExtract ex = assemble_extract({"業務委\n  託契約書  \n\n第1条", "甲　乙"});
    EXPECT_EQ(ex.text, "--- ページ 1 ---\n業務委\n  託契約書  \n\n第1条\n--- ページ 2 ---\n甲　乙");
    EXPECT_EQ(ex.full_text, "業務委\n  託契約書  \n\n第1条\n甲　乙");
    EXPECT_EQ(ex.search_text, "業務委託契約書第1条甲　乙");
    ASSERT_EQ(ex.pages.size(), 2u);
    EXPECT_EQ(ex.pages[0].page_no, 1);
    EXPECT_EQ(ex.pages[0].lines, (std::vector<std::string>{"業務委", "託契約書", "第1条"}));
    EXPECT_EQ(ex.pages[0].char_count, 10);
    EXPECT_EQ(ex.pages[1].page_no, 2);
    EXPECT_EQ(ex.pages[1].char_count, 2);
    EXPECT_EQ(ex.char_count, 12);
    EXPECT_EQ(ex.line_count, 4);

    // An empty page list still yields the note, with zero pages and zero characters filled in.
    const PdfExtract none = assemble_extract({});
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.full_text, "");
    EXPECT_EQ(none.search_text, "");
    EXPECT_EQ(none.extraction_note,
              "このPDFはテキスト抽出できませんでした。（全0ページ、抽出文字数 0 "
              "文字）スキャンPDF・画像PDFの可能性があります。"
              "OCR未対応のため判定できません。");
}

TEST(PdfMeasures, TextPastTheLimitIsRefused) {
    // Each page counts with its delimiter line and a line feed on either side.
    constexpr std::size_t limit = 1000;
    // The two delimiter lines plus four line feeds, one on each side of each delimiter.
    const std::size_t delimiters = page_delimiter_line(1).size() + page_delimiter_line(2).size() + 4;
    const std::string first(limit / 2, 'a');
    // Sized so the assembled text lands exactly on the limit. That is accepted, and one more byte
    // is refused, so the limit is inclusive and counted in bytes.
    const std::string second(limit - delimiters - first.size(), 'b');
    // The threshold and byte limit are passed explicitly here, in that order.
    EXPECT_EQ(assemble_extract({first, second}, DEFAULT_EXTRACTABLE_THRESHOLD, limit).page_count, 2);
    try {
        assemble_extract({first, second + "b"}, DEFAULT_EXTRACTABLE_THRESHOLD, limit);
        ADD_FAILURE() << "no error";
    } catch (const PdfReadError& e) {
        EXPECT_STREQ(e.what(), "PDF の読み込みに失敗しました: 取り出す文字が多すぎます（上限 1000 バイト）");
    }
}

TEST(PdfReader, ReadsGeneratedDocuments) {
    struct Case {
        std::string file;
        std::int64_t pages;
        std::string quality;
        std::string text_prefix;
        std::vector<std::string> in_search_text;
    };
    const std::vector<Case> cases{
        {"two_pages.pdf",
         2,
         "good",
         "--- ページ 1 ---\n工事請負契約書\n",
         {"請負代金は、金 16,500,000 円（うち消費税及び地方消費税の額金 1,500,000 円）とする。",
          "令和 7 年 4 月 15 日"}},
        // The title is broken over two lines; the search text joins it again.
        {"broken_words.pdf",
         1,
         "caution",
         "--- ページ 1 ---\n業務委\n託契約書\n",
         {"業務委託契約書株式会社みなと商事"}},
        // Columns come out one after the other, so sentences wrapped inside a column stay whole.
        {"two_columns.pdf",
         1,
         "good",
         "--- ページ 1 ---\n保守委託契約書\n",
         {"甲は、乙に対し、甲の本社ビル（東京都千代田区丸の内三丁目 5 番 1 "
          "号）における空調設備の更新工事（以下「本工事」"
          "という。）を発注し、乙はこれを請け負う。",
          "引き渡された目的物が契約の内容に適合しないときは、甲は乙に対し、相当の期間を定めて目的物の修補を請求すること"
          "が"
          "できる。"}},
        // Table cells come out as separate short lines: the grade flags it, the search text keeps
        // each label next to its amount.
        {"table_form.pdf", 1, "caution", "--- ページ 1 ---\n注文書\n", {"小計15,000,000消費税1,500,000合計16,500,000"}},
    };
    for (const auto& c : cases) {
        const PdfExtract ex = read_pdf(pdf(c.file));
        EXPECT_EQ(ex.page_count, c.pages) << c.file;
        EXPECT_TRUE(ex.is_extractable) << c.file;
        EXPECT_EQ(ex.extraction_note, "") << c.file;
        EXPECT_EQ(ex.quality, c.quality) << c.file << " ratio " << ex.short_line_ratio;
        EXPECT_TRUE(ex.text.starts_with(c.text_prefix)) << c.file << "\n" << ex.text;
        // No form feed character is left anywhere in the assembled text.
        EXPECT_EQ(ex.text.find('\f'), std::string::npos) << c.file;
        for (const auto& s : c.in_search_text) EXPECT_TRUE(contains(ex.search_text, s)) << c.file << ": " << s;
    }

    const PdfExtract two = read_pdf(pdf("two_pages.pdf"));
    // Page 2 starts with a line feed and its delimiter line, and its own text closes the document
    // text.
    const std::string page2 = "\n--- ページ 2 ---\n" + two.pages[1].text;
    EXPECT_TRUE(two.text.ends_with(page2));
    EXPECT_EQ(two.full_text, two.pages[0].text + "\n" + two.pages[1].text);
}

// A scanned page gives a text made only of its delimiter line and a line feed, plus the note with
// its page count.
TEST(PdfReader, DocumentsWithoutText) {
    const PdfExtract scan = read_pdf(pdf("scanned.pdf"));
    EXPECT_EQ(scan.page_count, 1);
    EXPECT_FALSE(scan.is_extractable);
    EXPECT_EQ(scan.quality, "unextractable");
    EXPECT_EQ(scan.char_count, 0);
    EXPECT_EQ(scan.text, "--- ページ 1 ---\n");
    EXPECT_EQ(scan.extraction_note,
              "このPDFはテキスト抽出できませんでした。（全1ページ、抽出文字数 0 "
              "文字）スキャンPDF・画像PDFの可能性があります。"
              "OCR未対応のため判定できません。");

    const PdfExtract none = read_pdf(pdf("no_pages.pdf"));
    EXPECT_EQ(none.page_count, 0);
    EXPECT_FALSE(none.is_extractable);
    EXPECT_EQ(none.text, "");

    // A page whose content is missing counts as empty; the other pages are read.
    const PdfExtract bad = read_pdf(pdf("bad_page.pdf"));
    ASSERT_EQ(bad.page_count, 2);
    EXPECT_EQ(bad.pages[0].text, "Service Agreement between the two parties");
    EXPECT_EQ(bad.pages[1].text, "");
    // Spaces do not count: the 41-byte sentence has 36 visible letters, still above the default
    // threshold of 20.
    EXPECT_EQ(bad.char_count, 36);
    EXPECT_TRUE(bad.is_extractable);

    // The threshold can be raised by the caller.
    const PdfExtract two = read_pdf(pdf("two_pages.pdf"));
    // A threshold equal to the character count still passes, and one above it fails.
    EXPECT_TRUE(read_pdf(pdf("two_pages.pdf"), two.char_count).is_extractable);
    EXPECT_FALSE(read_pdf(pdf("two_pages.pdf"), two.char_count + 1).is_extractable);
}

// An upper-case .PDF extension is accepted like the lower-case one.
TEST(PdfReader, ExtensionIgnoresCase) {
    TempDir dir;
    const auto upper = dir / "REPORT.PDF";
    std::filesystem::copy_file(pdf("broken_words.pdf"), upper);
    EXPECT_EQ(read_pdf(upper).page_count, 1);
}

TEST(PdfReader, FailuresAreReportedQuietly) {
    TempDir dir;
    const auto docx = dir.write("contract.docx", "not really a docx");
    std::filesystem::create_directories(dir / "folder.pdf");
    const auto fifo = dir / "pipe.pdf";
    // A named pipe with a .pdf name, which must be refused before poppler reads it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Two links pointing at each other, so resolving either never reaches a file.
    std::filesystem::create_symlink("loop_b.pdf", dir / "loop_a.pdf");
    std::filesystem::create_symlink("loop_a.pdf", dir / "loop_b.pdf");
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    // Only the missing file gets a message without the read-failure prefix, and the .docx is
    // refused by its extension before its content is looked at.
    const std::vector<Case> cases{
        {dir / "missing.pdf", "ファイルが見つかりません: " + (dir / "missing.pdf").string()},
        {docx, "対応していない拡張子です: .docx"},
        {pdf("truncated.pdf"), "PDF の読み込みに失敗しました: PDF として開けません（Couldn't read xref table）"},
        {pdf("not-a-pdf.pdf"), "PDF の読み込みに失敗しました: PDF として開けません（Couldn't read xref table）"},
        {pdf("encrypted.pdf"), "PDF の読み込みに失敗しました: パスワードで保護されているため開けません"},
        // poppler would block on the FIFO, and read the folder as a damaged PDF.
        {dir / "folder.pdf", "PDF の読み込みに失敗しました: フォルダです"},
        {fifo, "PDF の読み込みに失敗しました: 通常のファイルではありません"},
        {dir / "loop_a.pdf", "PDF の読み込みに失敗しました: リンクが循環しています"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        try {
            read_pdf(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const PdfReadError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // poppler's own messages never reach the console.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.path;
    }
}

}  // namespace
}  // namespace orvanta
