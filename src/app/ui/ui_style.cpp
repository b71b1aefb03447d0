/*
 * Builds the desktop window's fonts from one family list and its style sheet from the shared
 * object names. apply_ui_style sets the application and tool-tip fonts, then the platform style,
 * then the sheet.
 */
#include "app/ui/ui_style.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

namespace orvanta {

// Only the first Japanese family not already in the list is added. If the system offers "Meiryo"
// and then one other family, "Meiryo" is skipped and the other one is appended. If it offers none,
// the four fixed names stay alone.
QStringList ui_font_families() {
    QStringList families{"Yu Gothic UI", "Meiryo UI", "Meiryo", "Noto Sans CJK JP"};
    // Whatever Japanese font this system has, for a machine without any of the above.
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    for (const QString& family : japanese) {
        if (!families.contains(family)) {
            families.push_back(family);
            break;
        }
    }
    return families;
}

// Uses the shared family list, so a missing first family falls to the next one instead of to the
// platform default.
QFont ui_font(double points, bool bold) {
    QFont font;
    font.setFamilies(ui_font_families());
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The four object names fill %1 to %4 in argument order. Each rule sets its own font size,
// overriding the application font for those widgets.
QString ui_style_sheet() {
    return QStringLiteral(
               "QPushButton { padding: 9px 16px; font-size: 13pt; }\n"
               "QPushButton#%1 { padding: 10px 20px; font-size: 13pt; font-weight: bold; }\n"
               "QLabel, QRadioButton, QCheckBox, QGroupBox { font-size: 13pt; }\n"
               "QLabel#%2 { color: #666666; font-size: 13pt; }\n"
               "QLabel#%3 { color: #888888; font-size: 11pt; }\n"
               "QLabel#%4 { color: #1f3a93; font-size: 26pt; font-weight: bold; }\n"
               "QTabBar::tab { padding: 10px 18px; font-size: 12pt; font-weight: bold; }\n")
        .arg(QString::fromLatin1(ACCENT_BUTTON_NAME), QString::fromLatin1(SUBTLE_LABEL_NAME),
             QString::fromLatin1(CAPTION_LABEL_NAME), QString::fromLatin1(TITLE_LABEL_NAME));
}

void apply_ui_style(QApplication& app) {
    QApplication::setFont(ui_font(13));
    QToolTip::setFont(ui_font(11));
    const QStringList styles = QStyleFactory::keys();
    const QString name = styles.contains("windowsvista", Qt::CaseInsensitive) ? "windowsvista" : "Fusion";
    // If the factory cannot create the chosen style, the current style is kept.
    if (QStyle* style = QStyleFactory::create(name)) QApplication::setStyle(style);
    app.setStyleSheet(ui_style_sheet());
}

}  // namespace orvanta
