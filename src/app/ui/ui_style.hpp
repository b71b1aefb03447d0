#pragma once

// The look of the desktop window: the font families, named sizes and the application style sheet,
// shared by the main window and its panels.

#include <QFont>
#include <QString>
#include <QStringList>

class QApplication;

namespace orvanta {

// The families every text asks for, in order: the Windows Japanese UI fonts first, then Noto Sans
// CJK JP and the first family the system offers for Japanese, so that Japanese never falls back
// to a font without its glyphs.
QStringList ui_font_families();

// A font of those families at `points`.
QFont ui_font(double points, bool bold = false);

// Object names the style sheet gives a look of their own.
inline constexpr const char* ACCENT_BUTTON_NAME = "accentButton";
inline constexpr const char* SUBTLE_LABEL_NAME = "subtleLabel";
inline constexpr const char* CAPTION_LABEL_NAME = "captionLabel";
inline constexpr const char* TITLE_LABEL_NAME = "titleLabel";

// Buttons 16 by 9 of inner margin (the accent button 20 by 10, bold), tabs 18 by 10 in bold
// 12 points, subtle labels #666, caption labels #888 in 11 points, the title bold 26 points in
// #1f3a93.
QString ui_style_sheet();

// The application font (13 points; tool tips 11), the platform style (the Windows Vista style
// where it exists, else Fusion) and the style sheet.
void apply_ui_style(QApplication& app);

}  // namespace orvanta
