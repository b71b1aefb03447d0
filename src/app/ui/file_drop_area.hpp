#pragma once

// The strip of the main window that picks the documents and shows what is picked.

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace orvanta {

// The open dialog's filter: supported files first, then each kind, then everything.
QString document_file_filter();

// True for the extensions the readers take (.txt .docx .xlsx .xlsm .pdf, any case).
bool is_supported_document(const QString& path);

class FileDropArea : public QWidget {
    Q_OBJECT

public:
    using PickFiles = std::function<QStringList(QWidget* parent, const QString& title, const QString& filter)>;
    using OnFile = std::function<void(const QString&)>;
    using OnFiles = std::function<void(const QStringList&)>;

    static constexpr const char* SELECTION_NAME = "selectionText";
    static constexpr const char* PICK_BUTTON_NAME = "pickButton";

    FileDropArea(QWidget* parent, PickFiles pick, OnFile on_file_selected, OnFiles on_files_selected);

    void set_path(const QString& path) { set_paths({path}); }
    // Replaces the list and the shown text; calls no callback.
    void set_paths(const QStringList& paths);
    std::optional<QString> current_path() const;
    QStringList current_paths() const { return paths_; }

    // What a pick in the dialog does after the dialog: replace the list, then call back (several
    // paths: on_files_selected; one: on_file_selected). Drops go through here too.
    void accept_picked(const QStringList& paths);

private:
    void pick();

    PickFiles pick_;
    OnFile on_file_selected_;
    OnFiles on_files_selected_;
    QStringList paths_;
    QLabel* selection_ = nullptr;
};

}  // namespace orvanta
