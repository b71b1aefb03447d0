#pragma once

// The line where a document names itself, read as it was meant: a heading typed with blanks
// between its characters ("御 見 積 書", "借　用　証　書") is read without them, so that the title
// detection, the title flags and every classifier see the same "御見積書".

#include <string>
#include <string_view>

namespace orvanta {

// An empty line or a page or sheet line that a reader wrote: never a title. `line` is stripped.
bool is_skippable_for_title(std::string_view line);

// The first stripped line that is not skippable for a title; empty when there is none.
std::string_view first_title_line(std::string_view text);

// Two or more single CJK characters (kanji, kana), each separated from the next by blanks.
bool is_spaced_heading(std::string_view line);

// The stripped line, without its blanks when it is a spaced heading; any other line unchanged
// ("甲 株式会社" and "第1条 目的" keep their blanks).
std::string heading_as_typed(std::string_view line);

// The title line as typed: the first line that is not skippable, a spaced heading joined.
std::string title_line_as_typed(std::string_view text);

// The text with every spaced heading line joined and every other line as it was: the window a
// title may stand in, read as typed.
std::string headings_as_typed(std::string_view text);

}  // namespace orvanta
