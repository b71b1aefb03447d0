/*
 * Finds the line where a document names itself and joins headings typed with blanks between single
 * kanji or kana. for_each_line splits a text at line feeds and stops as soon as its callback
 * returns false. first_title_line uses that to stop at the first stripped line that is neither
 * empty nor a reader's page or sheet line. heading_as_typed removes blanks only from lines that
 * is_spaced_heading accepts. headings_as_typed rewrites a whole text line by line and keeps each
 * line feed.
 */
#include "app/base/title_line.hpp"

#include <unicode/uscript.h>

#include <cstddef>

#include "app/base/reader_delimiters.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

constexpr char32_t PROLONGED_SOUND_MARK = U'\u30FC';

// The prolonged sound mark is accepted before the script lookup, so it counts as a letter whatever
// script ICU gives it; a failed lookup counts as no letter.
bool is_cjk_letter(char32_t cp) {
    if (cp == PROLONGED_SOUND_MARK) return true;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(cp), &status);
    if (U_FAILURE(status)) return false;
    return script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA;
}

// Calls `line_fn` with every line of `text` (without its line feed) and whether a line feed followed.
template <typename LineFn>
void for_each_line(std::string_view text, LineFn line_fn) {
    std::size_t start = 0;
    // The <= lets an empty text, or one ending in a line feed, yield one last empty line with more
    // false. headings_as_typed then writes no extra line feed, so its output keeps the input's
    // lines.
    while (start <= text.size()) {
        const std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        if (!line_fn(text.substr(start, end - start), nl != std::string_view::npos)) return;
        if (nl == std::string_view::npos) return;
        start = nl + 1;
    }
}

}  // namespace

bool is_skippable_for_title(std::string_view line) {
    return line.empty() || is_page_delimiter_line(line) || is_sheet_delimiter_line(line);
}

std::string_view first_title_line(std::string_view text) {
    std::string_view found;
    // Walks the lines lazily: a long text is only read up to its first real line.
    for_each_line(text, [&](std::string_view raw, bool /*more*/) {
        const std::string_view line = strip(raw);
        if (is_skippable_for_title(line)) return true;
        found = line;
        return false;
    });
    return found;
}

bool is_spaced_heading(std::string_view line) {
    std::size_t letters = 0;
    bool after_blank = true;  // a letter must follow a blank or the start of the line
    std::size_t pos = 0;
    while (pos < line.size()) {
        const char32_t cp = next_cp(line, pos);
        if (is_unicode_space(cp)) {
            after_blank = true;
            continue;
        }
        // A CJK letter directly after another rejects the whole line: "御 見積" fails at "積", while
        // "御 見 積 書" counts four letters. A single letter or an empty line gives fewer than two, so
        // it is no heading.
        if (!after_blank || !is_cjk_letter(cp)) return false;
        after_blank = false;
        ++letters;
    }
    return letters >= 2;
}

std::string heading_as_typed(std::string_view line) {
    const std::string_view stripped = strip(line);
    if (!is_spaced_heading(stripped)) return std::string(stripped);
    return remove_white_space(stripped);
}

std::string title_line_as_typed(std::string_view text) {
    return heading_as_typed(first_title_line(text));
}

std::string headings_as_typed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_line(text, [&](std::string_view line, bool more) {
        if (is_spaced_heading(strip(line))) {
            out += remove_white_space(line);
        } else {
            out += line;
        }
        if (more) out += '\n';
        return true;
    });
    return out;
}

}  // namespace orvanta
