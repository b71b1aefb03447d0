#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/analysis/normalizer.hpp"
#include "app/base/reader_delimiters.hpp"
#include "app/base/title_line.hpp"

namespace orvanta {
namespace {

// A heading typed with blanks between single characters is read without them; any other line,
// blanks between words included, stays as it is.
TEST(TitleLine, SpacedHeadingsAreReadWithoutTheirBlanks) {
    struct Case {
        std::string line;
        std::string as_typed;
    };
    const std::vector<Case> cases{
        {"御 見 積 書", "御見積書"},
        {"受 取 書", "受取書"},
        {"借 用 証 書", "借用証書"},
        {"覚 書", "覚書"},
        {"領\u3000収\u3000書", "領収書"},
        {"  領   収    書 ", "領収書"},
        {"領\t収\t書", "領収書"},
        {"レ シ ー ト", "レシート"},
        {"ご あ ん な い", "ごあんない"},
        // Not spaced headings.
        {"甲 株式会社", "甲 株式会社"},
        {"第1条 目的", "第1条 目的"},
        {"御見積書", "御見積書"},
        {"御 見積書", "御 見積書"},
        {"見 積 書 No.12", "見 積 書 No.12"},
        {"A B C", "A B C"},
        {"1 2 3", "1 2 3"},
        {"書", "書"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(heading_as_typed(c.line), c.as_typed) << c.line;
        EXPECT_EQ(heading_as_typed(normalize(c.line)), c.as_typed) << c.line;
    }
}

// The first line that is not blank and not a reader's page or sheet line, as typed.
TEST(TitleLine, TitleLineSkipsReaderLinesAndJoinsASpacedHeading) {
    struct Case {
        std::string text;
        std::string title;
    };
    const std::vector<Case> cases{
        {"御 見 積 書\n株式会社 みなと 御中", "御見積書"},
        {page_delimiter_line(1) + "\n借 用 証 書\n金 300,000円", "借用証書"},
        {sheet_delimiter_line("見 積") + "\n\n見 積 書\n", "見積書"},
        {"\n \n甲 株式会社\n", "甲 株式会社"},
        {page_delimiter_line(2) + "\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(title_line_as_typed(c.text), c.title) << c.text;
}

TEST(TitleLine, HeadingsAsTypedJoinsOnlyTheSpacedHeadings) {
    EXPECT_EQ(headings_as_typed("No.0012\n領 収 書\n甲 株式会社 御中\n"), "No.0012\n領収書\n甲 株式会社 御中\n");
    EXPECT_EQ(headings_as_typed("覚 書"), "覚書");
    EXPECT_EQ(headings_as_typed(""), "");
}

}  // namespace
}  // namespace orvanta
