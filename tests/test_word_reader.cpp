#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/readers/word_reader.hpp"
#include "test_support.hpp"

// The fixtures are written by scripts/make_docx_fixtures.py.

namespace orvanta {
namespace {

using test::fixture;
using test::TempDir;

std::string word_error(const std::filesystem::path& path, std::size_t cap = 0) {
    try {
        if (cap) {
            word_reader_detail::read_docx(path, cap);
        } else {
            read_docx(path);
        }
    } catch (const WordReadError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(WordReader, BodyParagraphsThenTablesThenHeadersAndFooters) {
    // A table stands between the first paragraphs; blank paragraphs give nothing, leading
    // blanks of a paragraph stay; tab and break runs become \t and \n; deleted text and field
    // codes are left out; text inside insertions, hyperlinks, smart tags, simple fields and
    // content controls counts; the first-page header is not read.
    EXPECT_EQ(read_docx(fixture("ordering.docx")),
              "業務委託契約書\n"
              "　　第1条（目的）\n"
              "甲は\t乙に\n委託する挿入文リンク東京都1\n"
              "コンテンツ内の段落\n"
              "末尾の段落\n"
              "委託料\n"
              "金壱百萬円\n"
              "ヘッダー文\n"
              "フッター文");
}

TEST(WordReader, EachTableContributesEachCellTextOnce) {
    // Table 1: a horizontal merge, a vertical merge whose continuing cells show the first
    // cell's text, a repeated text, blank cells, a cell with two paragraphs and blanks around
    // its text. Table 2 repeats two texts of table 1: they count again.
    EXPECT_EQ(read_docx(fixture("merged_cells.docx")),
              "明細書\n"
              "以上\n"
              "品名\n"
              "備考欄\n"
              "ボールペン\n"
              "1,000円\n"
              "第一行\n 第二行\n"
              "品名\n"
              "備考欄");
}

TEST(WordReader, HeadersAndFootersAsEachSectionPresentsThem) {
    // Section 1 ends inside the body and has its own default header and footer; section 2 has
    // its own header and shows the footer of section 1. Targets are relative, dotted and absolute.
    EXPECT_EQ(read_docx(fixture("headers_footers.docx")),
              "第一節の本文\n"
              "第二節の本文\n"
              "ヘッダー一\n"
              "  字下げヘッダー\n"
              "フッター一\n"
              "ヘッダー二\n"
              "フッター一");
}

TEST(WordReader, UpperCaseExtensionIsAccepted) {
    TempDir dir;
    const auto upper = dir / "CONTRACT.DOCX";
    std::filesystem::copy_file(fixture("ordering.docx"), upper);
    EXPECT_EQ(read_docx(upper), read_docx(fixture("ordering.docx")));
}

TEST(WordReader, FailuresGiveOneClearMessage) {
    TempDir dir;
    const auto doc = dir.write("notes.doc", "old word file");
    const auto no_suffix = dir.write("README", "text");
    std::filesystem::create_directories(dir / "folder.docx");
    const auto fifo = dir / "pipe.docx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string failed = "docx の読み込みに失敗しました: ";
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const std::vector<Case> cases{
        {dir / "missing.docx", "ファイルが見つかりません: " + (dir / "missing.docx").string()},
        {doc, "対応していない拡張子です: .doc"},
        {no_suffix, "対応していない拡張子です: "},
        {fixture("truncated.docx"), failed + "Not a zip archive"},
        {fixture("not-a-zip.docx"), failed + "Not a zip archive"},
        {fixture("empty.docx"), failed + "Not a zip archive"},
        {dir / "folder.docx", failed + "フォルダです"},
        {fifo, failed + "通常のファイルではありません"},
        {fixture("no-document-xml.docx"), failed + "word/document.xml がありません"},
        {fixture("malformed-xml.docx"), failed + "word/document.xml: Start-end tags mismatch (offset 278)"},
        {fixture("missing-header-part.docx"), failed + "entry not found: word/header9.xml"},
    };
    for (const auto& c : cases) EXPECT_EQ(word_error(c.path), c.message) << c.path;
}

TEST(WordReader, EntryInflatingPastTheCapIsRefused) {
    // Both fixtures inflate word/document.xml to just over 2 MiB; the second one's headers
    // claim 1000 bytes, so only counting what comes out catches it.
    constexpr std::size_t cap = 1024 * 1024;
    const std::string refused = "docx の読み込みに失敗しました: entry too large when inflated: word/document.xml";
    for (const char* name : {"zip_bomb.docx", "zip_bomb_lying_size.docx"}) {
        EXPECT_EQ(word_error(fixture(name), cap), refused) << name;
        // Under the real cap the same entry is ordinary.
        EXPECT_EQ(read_docx(fixture(name)), std::string(2 * 1024 * 1024, 'A')) << name;
    }
}

}  // namespace
}  // namespace orvanta
