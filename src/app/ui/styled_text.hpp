#pragma once

// The read-only rich text of the result tabs: a QTextDocument written from start to end, and the
// named text styles its lines use.

#include <QColor>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/vocabulary.hpp"

class QTextDocument;

namespace orvanta {

// Text from a document as the tabs show it: control characters that would hide or reorder what
// is written become visible. C0 controls (tab and line feed kept) show as their control pictures
// and DEL as "␡", as the text report shows them; C1 controls and the bidirectional embeddings,
// overrides and isolates (U+202A-U+202E, U+2066-U+2069) as U+FFFD. The records are not changed.
QString visible_text(std::string_view text);

// The background of a result tab.
inline constexpr std::string_view RESULT_TEXT_BACKGROUND = "#fbfbfb";

// The colour of a risk level's badges: #c0392b, #e67e22, #27ae60, #7f8c8d.
QColor risk_colour(RiskLevel level);

// The look of a named style: h1, h2, muted, warn, good, HIGH_RISK, CAUTION, SAFE, UNKNOWN,
// conf-high, conf-medium, conf-low, conf-candidate. Any other name (conf- with an unlisted level)
// changes nothing.
QTextCharFormat text_style_char_format(std::string_view style);

// The paragraph spacing of a named style: h1 and h2 have one, the others none.
std::optional<QTextBlockFormat> text_style_block_format(std::string_view style);

// Appends styled text to a document. Lines are blocks 3 pixels apart above and below; a block
// holding h1 or h2 text takes that heading's spacing instead.
class StyledText {
public:
    // Resets `document` (13-point base font, no text) and writes at its end.
    explicit StyledText(QTextDocument& document);
    // Ends the edit: the document's views lay it out once, not at every write.
    ~StyledText();
    StyledText(const StyledText&) = delete;
    StyledText& operator=(const StyledText&) = delete;

    // Removes all text.
    void reset();
    // Appends `text`, shown through visible_text, with the named styles merged in order.
    void write(std::string_view text, std::initializer_list<std::string_view> styles = {});
    // `write` and one line break.
    void line(std::string_view text, std::initializer_list<std::string_view> styles = {});
    // Appends `count` line breaks.
    void newline(int count = 1);

private:
    // A named style's formats, made once per document instead of at every write.
    struct Style {
        std::string name;
        QTextCharFormat chars;
        std::optional<QTextBlockFormat> block;
    };
    const Style& style(std::string_view name);

    QTextDocument* document_;
    QTextCursor cursor_;
    std::deque<Style> styles_;
};

}  // namespace orvanta
