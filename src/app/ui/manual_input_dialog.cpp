/*
 * Builds the pasted-text dialog and the right-click menu its field uses. The constructor stacks an
 * instruction label, a SizedTextField that takes all the stretch, and a row holding the two
 * buttons after a stretch. The submit button runs submit, which stores the trimmed text and
 * accepts. ask clears any earlier submission, runs the dialog modally and returns what submit
 * stored only when the dialog ended accepted.
 */
#include "app/ui/manual_input_dialog.hpp"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

namespace orvanta {

// The menu is parented to the field, so it is deleted with it, and each action calls the field's
// own slot directly.
QMenu* attach_text_context_menu(QPlainTextEdit* field) {
    auto* menu = new QMenu(field);
    menu->addAction(QStringLiteral("切り取り"), field, &QPlainTextEdit::cut);
    menu->addAction(QStringLiteral("コピー"), field, &QPlainTextEdit::copy);
    menu->addAction(QStringLiteral("貼り付け"), field, &QPlainTextEdit::paste);
    menu->addSeparator();
    menu->addAction(QStringLiteral("全選択"), field, &QPlainTextEdit::selectAll);
    // CustomContextMenu replaces the field's built-in menu; for a scroll area the requested
    // position is in viewport coordinates, which is why the lambda maps it through viewport() and
    // not through the field itself.
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(field, &QWidget::customContextMenuRequested, menu,
                     [field, menu](const QPoint& at) { menu->popup(field->viewport()->mapToGlobal(at)); });
    return menu;
}

SizedTextField::SizedTextField(int columns, int lines, QWidget* parent)
    : QPlainTextEdit(parent), columns_(columns), lines_(lines) {}

QSize SizedTextField::sizeHint() const {
    // A character is the width of "0", as character-sized text fields count it.
    const QFontMetricsF metrics(font());
    // documentMargin applies on each side, so it is counted twice; with a "0" advance of 7.5 px,
    // 60 columns and a margin of 4, the text width is ceil(450 + 8) = 458.
    const double margin = 2 * document()->documentMargin();
    const int frame = 2 * frameWidth();
    // The dialog keeps the vertical bar always shown, so its width is added on top instead of
    // being taken out of the requested columns.
    const int scrollbar = verticalScrollBar()->sizeHint().width();
    const auto text_width =
        static_cast<int>(std::ceil(columns_ * metrics.horizontalAdvance(QLatin1Char('0')) + margin));
    // The field lays its lines out on whole pixels and scrolls unless one more pixel is free.
    const auto text_height = static_cast<int>(std::ceil(lines_ * QFontMetrics(font()).lineSpacing() + margin)) + 1;
    // frameWidth is also per side and was doubled above, so frame covers both edges of each
    // dimension.
    return {text_width + frame + scrollbar, text_height + frame};
}

ManualInputDialog::ManualInputDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("テキスト直接入力"));
    setSizeGripEnabled(true);
    auto* column = new QVBoxLayout(this);
    column->addWidget(
        new QLabel(QStringLiteral("判定対象のテキストを貼り付けてください（ファイルがない場合の補助入力）。"), this));

    field_ = new SizedTextField(FIELD_COLUMNS, FIELD_LINES, this);
    field_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    field_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    field_->setUndoRedoEnabled(true);
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    attach_text_context_menu(field_);
    column->addWidget(field_, 1);

    // Fixed order at the right, whatever order the platform gives dialog buttons.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    submit_ = new QPushButton(QStringLiteral("この内容で判定"), this);
    // Return in the field is a line break, never a submit.
    cancel_->setAutoDefault(false);
    submit_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    buttons->addWidget(submit_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(submit_, &QPushButton::clicked, this, &ManualInputDialog::submit);

    resize(640, 480);
    field_->setFocus();
}

void ManualInputDialog::submit() {
    // Trimming happens before storing, so a field holding only white space is submitted as an
    // empty string, not refused.
    submitted_ = field_->toPlainText().trimmed();
    accept();
}

std::optional<QString> ManualInputDialog::ask() {
    // Cleared first so that a cancel after an earlier submit on the same dialog returns nothing
    // instead of the old text.
    submitted_.reset();
    if (exec() != QDialog::Accepted) return std::nullopt;
    return submitted_;
}

}  // namespace orvanta
