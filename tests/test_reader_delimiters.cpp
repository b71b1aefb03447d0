/*
 * Checks that the page and sheet delimiter lines the readers write are matched by their own
 * predicate, still matched after normalize(), never taken for the other kind, and that near-misses
 * match neither.
 */
#include <gtest/gtest.h>

#include "app/analysis/normalizer.hpp"
#include "app/base/reader_delimiters.hpp"

namespace orvanta {
namespace {

// The readers write these lines and the title detector skips them: both sides must agree, also
// after normalisation.
TEST(ReaderDelimiters, WrittenLinesAreRecognised) {
    EXPECT_EQ(page_delimiter_line(3), "--- ページ 3 ---");
    EXPECT_EQ(sheet_delimiter_line("注文書"), "--- シート: 注文書 ---");
    for (const std::string& line : {page_delimiter_line(1), page_delimiter_line(120)}) {
        EXPECT_TRUE(is_page_delimiter_line(line)) << line;
        EXPECT_TRUE(is_page_delimiter_line(normalize(line))) << line;
        EXPECT_FALSE(is_sheet_delimiter_line(line)) << line;
    }
    for (const std::string& line : {sheet_delimiter_line("Sheet1"), sheet_delimiter_line("見積（２）")}) {
        EXPECT_TRUE(is_sheet_delimiter_line(line)) << line;
        EXPECT_TRUE(is_sheet_delimiter_line(normalize(line))) << line;
        EXPECT_FALSE(is_page_delimiter_line(line)) << line;
    }
    // Each near-miss lacks one part of the written form: the number, the dashes or the word ページ;
    // the last is plain text.
    for (std::string_view text : {"--- ページ ---", "ページ 1", "--- 頁 1 ---", "見積書"}) {
        EXPECT_FALSE(is_page_delimiter_line(text)) << text;
        EXPECT_FALSE(is_sheet_delimiter_line(text)) << text;
    }
}

}  // namespace
}  // namespace orvanta
