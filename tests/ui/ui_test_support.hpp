#pragma once

// Helpers of the widget tests: a tab's text as lines, and records to show.

#include <QString>
#include <QTextDocument>
#include <string>
#include <vector>

#include "app/ui/result_renderers.hpp"

namespace orvanta::test {

inline std::vector<std::string> lines_of(const QString& text) {
    std::vector<std::string> lines;
    for (const QString& line : text.split(QChar('\n'))) lines.push_back(line.toStdString());
    return lines;
}

// The tab's rendering of `content`, one string per line (the last is the empty rest after the
// final line break).
inline std::vector<std::string> tab_lines(ResultTab tab, const PanelContent& content) {
    QTextDocument document;
    render_result_tab(tab, content, document);
    return lines_of(document.toPlainText());
}

}  // namespace orvanta::test
