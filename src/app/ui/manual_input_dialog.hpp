#pragma once

// The modal dialog that takes pasted document text when there is no file, and the Japanese
// right-click menu of its text field.

#include <QDialog>
#include <QPlainTextEdit>
#include <QSize>
#include <optional>

class QMenu;
class QPushButton;

namespace orvanta {

// The right-click menu of a text field, in Japanese: cut, copy, paste, a separator, select all.
// The keys (Ctrl+X/C/V/A, Shift+Insert) are the field's own.
QMenu* attach_text_context_menu(QPlainTextEdit* field);

// A plain-text field whose preferred size is a number of characters by a number of lines of its
// own font; its layout may still give it more or less room.
class SizedTextField : public QPlainTextEdit {
    Q_OBJECT

public:
    SizedTextField(int columns, int lines, QWidget* parent = nullptr);
    QSize sizeHint() const override;

private:
    int columns_;
    int lines_;
};

// "テキスト直接入力": an instruction, a word-wrapping field 60 characters by 20 lines that takes
// all spare room, and "キャンセル" / "この内容で判定" at the bottom right. Starts 640 by 480
// pixels with the focus in the field.
class ManualInputDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int FIELD_COLUMNS = 60;
    static constexpr int FIELD_LINES = 20;

    explicit ManualInputDialog(QWidget* parent = nullptr);

    // Waits for the dialog to close: the submitted text with the white space at both ends
    // removed, or nothing when it was cancelled, escaped or closed.
    std::optional<QString> ask();

    // What "この内容で判定" stored; nothing before it and after a cancel.
    const std::optional<QString>& submitted() const { return submitted_; }

    QPlainTextEdit* field() const { return field_; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* submit_button() const { return submit_; }

private:
    void submit();

    SizedTextField* field_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* submit_ = nullptr;
    std::optional<QString> submitted_;
};

}  // namespace orvanta
