#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/readers/reader_limits.hpp"
#include "app/readers/word_reader.hpp"
#include "app/readers/zip_archive.hpp"
#include "test_support.hpp"

// The fixtures are written by scripts/make_docx_fixtures.py, those under hostile/ by
// scripts/make_hostile_fixtures.py.

namespace orvanta {
namespace {

using test::fixture;
using test::TempDir;

std::string word_error(const std::filesystem::path& path, std::size_t cap = ZipArchive::DEFAULT_ENTRY_CAP,
                       std::size_t text_limit = MAX_DOCUMENT_TEXT_BYTES) {
    try {
        word_reader_detail::read_docx(path, cap, text_limit);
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
    std::filesystem::create_symlink("loop_b.docx", dir / "loop_a.docx");
    std::filesystem::create_symlink("loop_a.docx", dir / "loop_b.docx");
    // More tags than MAX_XML_NODES: refused before a parser builds a tree of them.
    const auto nodes =
        dir.write("nodes.docx", test::stored_zip({{"word/document.xml", std::string(MAX_XML_NODES + 1, '<')}}));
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
        {dir / "loop_a.docx", failed + "リンクが循環しています"},
        {nodes, failed + "word/document.xml: XML の要素が多すぎます"},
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

TEST(WordReader, DeepNestingIsReadOnAWorkerThreadStack) {
    // 50,000 levels of hyperlinks, insertions, content controls, smart tags and custom XML, in a
    // paragraph, in the body and in a cell: walked by recursion, each overflows a 1 MB stack.
    struct Case {
        const char* fixture;
        std::string text;
    };
    const Case cases[] = {
        {"hostile/deep_inline.docx", "入れ子の奥の文\n後の段落"},
        {"hostile/deep_blocks.docx", "前の段落\n入れ子の奥の段落"},
        {"hostile/deep_cell.docx", "入れ子の奥のセル\n隣のセル"},
    };
    for (const auto& c : cases) {
        const auto read = [&] { return read_docx(fixture(c.fixture)); };
        EXPECT_EQ(test::run_on_stack(std::size_t{1024} * 1024, read), c.text) << c.fixture;
    }
}

std::string filler(std::size_t bytes) {
    const std::string unit = "本書の記載事項を確認する。";  // as scripts/make_hostile_fixtures.py writes it
    std::string out;
    for (std::size_t i = 0; i < bytes / unit.size(); ++i) out += unit;
    return out;
}

TEST(WordReader, RepeatedTextIsTakenOnceWithoutCopies) {
    // 1.2 MB of cell text spanning 1,024 grid columns, continued by a vertical merge through 50 rows.
    EXPECT_EQ(read_docx(fixture("hostile/spanned_cell.docx")), filler(std::size_t{12} * 1024 * 1024 / 10));
}

TEST(WordReader, TextPastTheLimitIsRefusedWhileBuilt) {
    // 1 MiB of header text that 1,000 sections show: a gigabyte, from 5 KB of zip.
    EXPECT_EQ(word_error(fixture("hostile/header_sections.docx")),
              "docx の読み込みに失敗しました: 取り出す文字が多すぎます（上限 64 MB）");

    // The same count with a small limit, at its edge.
    constexpr std::size_t limit = 1000;
    const auto paragraph = [](const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; };
    const auto cell = [&](const std::string& text) { return "<w:tc>" + paragraph(text) + "</w:tc>"; };
    const std::string full(limit, 'a');
    const std::string half(limit / 2, 'b');
    const std::string header =
        "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"h\"/></w:sectPr>"
        "</w:pPr></w:p><w:p><w:pPr><w:sectPr/></w:pPr></w:p>";
    struct Case {
        const char* name;
        std::string body;
        bool refused;
    };
    const Case cases[] = {
        {"one paragraph at the limit", paragraph(full), false},
        {"one paragraph a byte past it", paragraph(full + "a"), true},
        {"two paragraphs and the line feed between them", paragraph(half) + paragraph(half), true},
        {"two cells of one row", "<w:tbl><w:tr>" + cell(half) + cell(half + "c") + "</w:tr></w:tbl>", true},
        {"a header shown by two sections", header, true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string xml = R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
                                R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                                "<w:body>" +
                                c.body + "</w:body></w:document>";
        const std::string rels =
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="h" Type="header" Target="header1.xml"/></Relationships>)";
        const auto path =
            dir.write("limit.docx", test::stored_zip({{"word/document.xml", xml},
                                                      {"word/_rels/document.xml.rels", rels},
                                                      {"word/header1.xml", "<w:hdr>" + paragraph(half) + "</w:hdr>"}}));
        if (c.refused) {
            EXPECT_EQ(word_error(path, ZipArchive::DEFAULT_ENTRY_CAP, limit),
                      "docx の読み込みに失敗しました: 取り出す文字が多すぎます（上限 1000 バイト）")
                << c.name;
        } else {
            EXPECT_EQ(word_reader_detail::read_docx(path, ZipArchive::DEFAULT_ENTRY_CAP, limit), full) << c.name;
        }
    }
}

}  // namespace
}  // namespace orvanta
