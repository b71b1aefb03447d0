/*
 * Turns record text into the result tabs' rich text. StyledText appends plain or named-style runs
 * at a cursor in the document. A style name is resolved through the colour, heading and risk-level
 * tables into character and paragraph formats, which are cached per writer. visible_text keeps
 * control and direction characters from hiding or reordering what is shown.
 */
#include "app/ui/styled_text.hpp"

#include <QBrush>
#include <QTextDocument>
#include <array>

#include "app/ui/ui_style.hpp"

namespace orvanta {
namespace {

// The top and bottom margin of every plain block, so adjacent plain lines sit twice this apart.
constexpr double LINE_SPACING = 3;

struct ColourStyle {
    std::string_view name;
    const char* colour;
};

// Foreground colours by style name; a name found here only changes the text colour.
constexpr std::array<ColourStyle, 7> COLOUR_STYLES{{
    {"muted", "#666666"},
    {"warn", "#b03030"},
    {"good", "#1e7d33"},
    {"conf-high", "#1e7d33"},
    {"conf-medium", "#b87900"},
    {"conf-low", "#999999"},
    {"conf-candidate", "#aaaaaa"},
}};

// A heading's point size and the margins above and below its block, which replace LINE_SPACING for
// that block.
struct HeadingStyle {
    std::string_view name;
    double points;
    double above;
    double below;
};

constexpr std::array<HeadingStyle, 2> HEADING_STYLES{{
    {"h1", 17, 6, 8},
    {"h2", 14, 12, 4},
}};

QTextBlockFormat base_block_format() {
    QTextBlockFormat format;
    format.setTopMargin(LINE_SPACING);
    format.setBottomMargin(LINE_SPACING);
    return format;
}

// Works on one UTF-16 unit, so surrogate halves pass through unchanged. For example, U+0001
// becomes 0x2400 + 0x01 = U+2401, while tab and line feed stay as they are.
QChar visible_char(char16_t c) {
    constexpr char16_t CONTROL_PICTURES = 0x2400;
    constexpr char16_t DELETE_PICTURE = 0x2421;
    if (c < 0x20) return c == u'\t' || c == u'\n' ? QChar(c) : QChar(static_cast<char16_t>(CONTROL_PICTURES + c));
    if (c == 0x7F) return QChar(DELETE_PICTURE);
    const bool c1 = c >= 0x80 && c <= 0x9F;
    const bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    return c1 || bidi ? QChar(QChar::ReplacementCharacter) : QChar(c);
}

}  // namespace

QString visible_text(std::string_view text) {
    // Bytes that are not UTF-8 already become U+FFFD here.
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (QChar& c : shown) c = visible_char(c.unicode());
    return shown;
}

QColor risk_colour(RiskLevel level) {
    switch (level) {
        case RiskLevel::HighRisk:
            return {0xc0, 0x39, 0x2b};
        case RiskLevel::Caution:
            return {0xe6, 0x7e, 0x22};
        case RiskLevel::Safe:
            return {0x27, 0xae, 0x60};
        case RiskLevel::Unknown:
            break;
    }
    return {0x7f, 0x8c, 0x8d};
}

// The heading, colour and risk tables are checked in turn and each match is merged into one
// format. A name that matches none gives an empty format, so merging it in write changes nothing.
QTextCharFormat text_style_char_format(std::string_view style) {
    QTextCharFormat format;
    for (const auto& heading : HEADING_STYLES) {
        if (heading.name == style) {
            format.setFontFamilies(ui_font_families());
            format.setFontPointSize(heading.points);
            format.setFontWeight(QFont::Bold);
        }
    }
    for (const auto& colour : COLOUR_STYLES) {
        if (colour.name == style) format.setForeground(QColor(colour.colour));
    }
    for (const auto level : RISK_LEVELS) {
        if (to_text(level) == style) {
            format.setForeground(QColor(Qt::white));
            format.setBackground(risk_colour(level));
        }
    }
    return format;
}

// Only heading names carry spacing; for every other name the caller leaves the block format alone.
std::optional<QTextBlockFormat> text_style_block_format(std::string_view style) {
    for (const auto& heading : HEADING_STYLES) {
        if (heading.name == style) {
            QTextBlockFormat format;
            format.setTopMargin(heading.above);
            format.setBottomMargin(heading.below);
            return format;
        }
    }
    return std::nullopt;
}

StyledText::StyledText(QTextDocument& document) : document_(&document), cursor_(&document) {
    // One edit from the emptied document to the written one, as setPlainText makes it: a view
    // then lays out only what it shows and the rest in steps, instead of the whole text at once.
    cursor_.beginEditBlock();
    reset();
    document_->setDefaultFont(ui_font(13));
    // A read-only view: keeping every insertion for undo only costs time.
    document_->setUndoRedoEnabled(false);
}

StyledText::~StyledText() {
    cursor_.endEditBlock();
}

// A fresh cursor at the cleared document's only block gives that block the base spacing and empty
// character formats, so no style left from an earlier rendering carries over.
void StyledText::reset() {
    document_->clear();
    cursor_ = QTextCursor(document_);
    cursor_.setBlockFormat(base_block_format());
    cursor_.setBlockCharFormat(QTextCharFormat());
}

// Styles are found by a linear search and kept in a deque, whose push_back leaves references to
// earlier elements valid, so a returned Style stays usable while more are added.
const StyledText::Style& StyledText::style(std::string_view name) {
    for (const auto& known : styles_) {
        if (known.name == name) return known;
    }
    styles_.push_back({std::string(name), text_style_char_format(name), text_style_block_format(name)});
    return styles_.back();
}

// Styles merge left to right, so a later name wins on any property both set. A heading's block
// format is applied to the whole current block, including text already written on that line.
void StyledText::write(std::string_view text, std::initializer_list<std::string_view> styles) {
    QTextCharFormat format;
    for (const auto name : styles) {
        const Style& s = style(name);
        format.merge(s.chars);
        if (s.block) cursor_.mergeBlockFormat(*s.block);
    }
    cursor_.insertText(visible_text(text), format);
}

void StyledText::line(std::string_view text, std::initializer_list<std::string_view> styles) {
    write(text, styles);
    newline();
}

void StyledText::newline(int count) {
    // Each new line starts plain: a heading's spacing and styles end with its line.
    for (int i = 0; i < count; ++i) cursor_.insertBlock(base_block_format(), QTextCharFormat());
}

}  // namespace orvanta
