#pragma once

// The main window: picks documents or takes pasted text, runs the determination on a worker
// thread, shows the result in the result panel and saves the reports. It decides nothing about
// tax itself and remembers nothing between starts.

#include <QMainWindow>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/model/result_model.hpp"
#include "app/rules/rule_loader.hpp"

class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QTemporaryDir;
class QThread;

namespace orvanta {

class FileDropArea;
class ResultPanel;

// "Orvanta Zelkora v0.9.0 (rc1)": the window title.
QString app_title();

// The modal parts of the window, replaceable so that tests never wait on a dialog.
struct WindowDialogs {
    enum class Box { Information, Error };
    // The multiple-file open dialog; empty when cancelled.
    std::function<QStringList(QWidget* parent, const QString& title, const QString& filter)> open_files;
    // The save dialog; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& title, const QString& initial_name, const QString& filter)>
        save_file;
    std::function<void(QWidget* parent, Box box, const QString& title, const QString& text)> message;
    // The pasted-text dialog: the submitted text (trimmed), or nothing when cancelled.
    std::function<std::optional<QString>(QWidget* parent)> pasted_text;

    // The platform's dialogs.
    static WindowDialogs platform();
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr const char* STATUS_NAME = "statusText";
    static constexpr const char* CANCEL_BUTTON_NAME = "cancelButton";
    static constexpr const char* PROGRESS_NAME = "runProgress";
    static constexpr const char* PROGRESS_FILE_NAME = "runProgressFile";

    // Loads the rules from `rules_dir` (the default directory when absent) at the end of start-up.
    explicit MainWindow(WindowDialogs dialogs, const std::optional<std::filesystem::path>& rules_dir = std::nullopt,
                        QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    QString status_text() const;
    bool rules_loaded() const { return rules_ != nullptr; }
    bool is_running() const { return worker_ != nullptr; }
    ResultPanel* result_panel() const { return panel_; }
    FileDropArea* file_area() const { return file_area_; }
    std::shared_ptr<const MultiDeterminationResult> current_multi_result() const { return multi_; }
    void set_delivery_mode(const QString& mode);

    // The buttons' handlers.
    void on_run();
    void on_manual_input();
    void on_save_txt();
    void on_save_html();
    void on_clear();
    void on_cancel();
    // Paths dropped on the window: folders give their supported files sorted by name, unsupported
    // files are refused with a status line; the rest is taken as if picked in the dialog.
    void accept_dropped(const QStringList& paths);

    // Where pasted text is written; the folder is private to the user and removed with the window.
    std::optional<std::filesystem::path> pasted_text_path() const;

signals:
    // A run on the worker ended (done, failed or cancelled) and its outcome is shown.
    void run_finished();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Outcome;

    void build_widgets();
    void load_rule_set(const std::optional<std::filesystem::path>& rules_dir);
    void set_status(const QString& text);
    void on_file_selected(const QString& path);
    void on_files_selected(const QStringList& paths);
    void run_single(const QString& path);
    void run_multi(const QStringList& paths);
    void start_worker(std::function<void(Outcome&)> work, bool multi);
    void finish_run();
    void show_progress(std::size_t done, std::size_t total, const QString& file);
    bool is_multi_mode() const;
    void save_report(bool html);
    void box(WindowDialogs::Box kind, const QString& title, const QString& text);

    WindowDialogs dialogs_;
    std::shared_ptr<const RuleSet> rules_;
    std::shared_ptr<const DeterminationResult> single_;
    std::shared_ptr<const MultiDeterminationResult> multi_;
    QString delivery_mode_;

    FileDropArea* file_area_ = nullptr;
    ResultPanel* panel_ = nullptr;
    QLabel* status_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QPushButton* run_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    std::vector<QPushButton*> busy_disabled_;
    QProgressBar* progress_ = nullptr;
    QLabel* progress_file_ = nullptr;

    QThread* worker_ = nullptr;
    std::unique_ptr<Outcome> outcome_;
    std::atomic<bool> cancel_{false};
    std::unique_ptr<QTemporaryDir> pasted_dir_;
};

}  // namespace orvanta
