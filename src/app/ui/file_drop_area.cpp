/*
 * Builds the row that shows the chosen documents, with a pick button and a caption of the accepted
 * formats. The file picker and both selection callbacks are injected, so the dialog can be
 * replaced. A click runs pick, which passes the dialog's result to accept_picked; that stores the
 * list through set_paths and then calls one callback depending on how many paths there are.
 * set_paths alone only replaces the list and the shown text.
 */
#include "app/ui/file_drop_area.hpp"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <utility>

#include "app/ui/ui_style.hpp"

namespace orvanta {

QString document_file_filter() {
    return QStringLiteral(
        "対応ファイル (*.txt *.docx *.xlsx *.xlsm *.pdf);;テキスト (*.txt);;Word (*.docx);;Excel (*.xlsx *.xlsm);;"
        "PDF（テキスト抽出可能なもの） (*.pdf);;すべて (*)");
}

// The suffix is taken after the last dot and lower-cased, e.g. "a.tar.TXT" gives "txt" and is
// accepted, while "README" gives an empty suffix and is refused.
bool is_supported_document(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "txt" || suffix == "docx" || suffix == "xlsx" || suffix == "xlsm" || suffix == "pdf";
}

// Any of the three functions may be empty; each is checked before it is called.
FileDropArea::FileDropArea(QWidget* parent, PickFiles pick, OnFile on_file_selected, OnFiles on_files_selected)
    : QWidget(parent),
      pick_(std::move(pick)),
      on_file_selected_(std::move(on_file_selected)),
      on_files_selected_(std::move(on_files_selected)) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(new QLabel(QStringLiteral("対象ファイル："), this), 0, 0);
    selection_ = new QLabel(this);
    selection_->setObjectName(SELECTION_NAME);
    selection_->setStyleSheet(QStringLiteral("color: #444;"));
    selection_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(selection_, 0, 1);
    layout->setColumnStretch(1, 1);
    auto* button = new QPushButton(QStringLiteral("ファイル選択..."), this);
    // MainWindow looks this button up by name to disable it while a run is going on.
    button->setObjectName(PICK_BUTTON_NAME);
    connect(button, &QPushButton::clicked, this, &FileDropArea::pick);
    layout->addWidget(button, 0, 2);
    auto* caption = new QLabel(
        QStringLiteral(
            "対応形式：.txt / .docx / .xlsx / .xlsm / .pdf（複数選択可。2 件以上で複数文書関連解析を実行します。"
            ".xlsm マクロは実行しません。.pdf はテキスト抽出可能なもののみ）"),
        this);
    caption->setStyleSheet(QStringLiteral("color: #666;"));
    caption->setFont(ui_font(9));
    caption->setWordWrap(true);
    layout->addWidget(caption, 1, 0, 1, 3);
    // Starts the row in its empty state, showing the placeholder text.
    set_paths({});
}

void FileDropArea::set_paths(const QStringList& paths) {
    paths_ = paths;
    if (paths_.isEmpty()) {
        selection_->setText(QStringLiteral("（未選択）"));
    } else if (paths_.size() == 1) {
        selection_->setText(paths_.front());
    } else {
        QStringList names;
        for (const QString& p : paths_) names << QFileInfo(p).fileName();
        selection_->setText(QStringLiteral("%1 ファイル選択 (関連文書解析を実行します): %2")
                                .arg(paths_.size())
                                .arg(names.join(QStringLiteral(" / "))));
    }
}

// The first path, or nullopt when nothing is chosen.
std::optional<QString> FileDropArea::current_path() const {
    if (paths_.isEmpty()) return std::nullopt;
    return paths_.front();
}

void FileDropArea::pick() {
    // Without a picker the button does nothing.
    if (!pick_) return;
    accept_picked(pick_(window(), QStringLiteral("判定対象ファイルを選択（複数選択可）"), document_file_filter()));
}

void FileDropArea::accept_picked(const QStringList& paths) {
    // A cancelled dialog returns an empty list, which keeps the earlier selection.
    if (paths.isEmpty()) return;
    set_paths(paths);
    // With two or more paths but no on_files_selected_, control falls through to on_file_selected_
    // with only the first path.
    if (paths.size() >= 2 && on_files_selected_) {
        on_files_selected_(paths);
    } else if (on_file_selected_) {
        on_file_selected_(paths.front());
    }
}

}  // namespace orvanta
