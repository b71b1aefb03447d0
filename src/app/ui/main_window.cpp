/*
 * Main window that ties together document selection, rule loading, background determination runs
 * and report saving. All dialogs go through the function members of WindowDialogs, so they can be
 * replaced. A run starts from on_run, on_files_selected or on_manual_input, passes through
 * run_single or run_multi, and reaches start_worker, which fills a fresh Outcome on a QThread. The
 * thread's finished signal brings control back to finish_run on the window's thread, which stores
 * the result in single_ or multi_ and shows it in the panel. Between those steps worker_ and
 * outcome_ are set, cancel_ is shared with the readers, and the buttons in busy_disabled_ stay
 * disabled.
 */
#include "app/ui/main_window.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <array>
#include <exception>
#include <iostream>
#include <utility>
#include <vector>

#include "app/base/errors.hpp"
#include "app/base/file_util.hpp"
#include "app/config.hpp"
#include "app/multi/multi_document_engine.hpp"
#include "app/pipeline/engine.hpp"
#include "app/reports/html_report.hpp"
#include "app/reports/text_report.hpp"
#include "app/rules/rule_schema_validator.hpp"
#include "app/ui/file_drop_area.hpp"
#include "app/ui/manual_input_dialog.hpp"
#include "app/ui/result_panel.hpp"
#include "app/ui/ui_style.hpp"

#ifndef ORVANTA_VENDOR_URL
// Page opened by the vendor card when the build defines no other.
#define ORVANTA_VENDOR_URL "https://tavisent.example/products/"
#endif

namespace orvanta {

namespace {

// Passes the length explicitly, so the view need not be null-terminated.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::filesystem::path to_path(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

QString from_path(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Badge texts and colours are paired by index; the modulo in build_widgets reuses colours if tags
// ever outnumber them.
constexpr std::array<std::string_view, 3> APP_TAGS{"無料版", "ローカル処理", "AI不使用"};
constexpr std::array<const char*, 3> TAG_COLOURS{"#1f7d33", "#1f3a93", "#7f3aa1"};

// The vendor's card at the right of the status row: lighter under the pointer, a click opens the
// product page in the desktop's browser (the window itself never touches the network).
class VendorCard : public QFrame {
public:
    // Three stacked labels on a framed card; paint restyles only the frame, so hovering changes
    // the background and leaves the labels alone.
    explicit VendorCard(QWidget* parent) : QFrame(parent) {
        setObjectName("vendorCard");
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 10, 16, 10);
        layout->setSpacing(0);
        auto add = [&](const QString& text, double points, bool bold, bool underline) {
            auto* label = new QLabel(text, this);
            QFont font = ui_font(points, bold);
            font.setUnderline(underline);
            label->setFont(font);
            label->setStyleSheet(QStringLiteral("color: #1f3a93; background: transparent; border: none;"));
            layout->addWidget(label);
        };
        add(q(config::APP_VENDOR), 12, true, false);
        add(QStringLiteral("無料ツール・商品一覧を見る"), 11, false, true);
        add(QStringLiteral("契約書・法務AIソフトを公開中 ↗"), 10, false, false);
        paint(false);
    }

protected:
    void enterEvent(QEnterEvent* /*event*/) override { paint(true); }
    void leaveEvent(QEvent* /*event*/) override { paint(false); }
    void mousePressEvent(QMouseEvent* /*event*/) override {
        QDesktopServices::openUrl(QUrl(QStringLiteral(ORVANTA_VENDOR_URL)));
    }

private:
    // The selector names the card's object, so child labels are not given the frame's background
    // or border.
    void paint(bool hover) {
        setStyleSheet(QStringLiteral("QFrame#vendorCard { background: %1; border: 2px solid #2d5a87; }")
                          .arg(hover ? "#d8e4ff" : "#e8f0ff"));
    }
};

// Wrapped in a free function so it fits the pasted_text member of WindowDialogs.
std::optional<QString> ask_pasted_text(QWidget* parent) {
    ManualInputDialog dialog(parent);
    return dialog.ask();
}

}  // namespace

// With name N, version V and build B this gives "N vV (B)".
QString app_title() {
    return QStringLiteral("%1 v%2 (%3)").arg(q(config::APP_NAME), q(config::APP_VERSION), q(config::APP_BUILD));
}

WindowDialogs WindowDialogs::platform() {
    WindowDialogs d;
    d.open_files = [](QWidget* parent, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
    };
    d.save_file = [](QWidget* parent, const QString& title, const QString& initial_name, const QString& filter) {
        QFileDialog dialog(parent, title, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The default suffix comes from the suggested name, e.g. "stamp_tax_result_X.html" gives
        // "html", which the dialog adds when the user types a name without one.
        dialog.setDefaultSuffix(QFileInfo(initial_name).suffix());
        dialog.selectFile(initial_name);
        // A rejected dialog, or one with no selection, yields an empty string, which save_report
        // treats as cancelled.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().front();
    };
    d.message = [](QWidget* parent, Box box, const QString& title, const QString& text) {
        if (box == Box::Error) {
            QMessageBox::critical(parent, title, text);
        } else {
            QMessageBox::information(parent, title, text);
        }
    };
    d.pasted_text = ask_pasted_text;
    return d;
}

// What the worker hands back to the event thread.
struct MainWindow::Outcome {
    // Tells finish_run which optional holds the result; cancelled and error are checked before it.
    bool multi = false;
    std::optional<DeterminationResult> single;
    std::optional<MultiDeterminationResult> multi_result;
    bool cancelled = false;
    std::optional<std::string> error;
};

// delivery_mode_ starts at the default, matching the radio button that build_widgets checks.
MainWindow::MainWindow(WindowDialogs dialogs, const std::optional<std::filesystem::path>& rules_dir, QWidget* parent)
    : QMainWindow(parent), dialogs_(std::move(dialogs)), delivery_mode_(q(DEFAULT_DELIVERY_MODE)) {
    setWindowTitle(app_title());
    resize(1280, 900);
    setMinimumSize(1100, 760);
    setAcceptDrops(true);
    build_widgets();
    set_status(QStringLiteral("準備完了"));
    // Rules are loaded after the widgets exist, because a load failure writes to the status label.
    load_rule_set(rules_dir);
}

MainWindow::~MainWindow() {
    // A run still going is stopped (its reader killed) and waited for: it uses this window.
    cancel_ = true;
    // The worker's lambda writes into outcome_, and a multi run also calls back into this window,
    // so the thread must finish before either is destroyed.
    if (worker_ != nullptr) {
        worker_->wait();
        delete worker_;
    }
}

void MainWindow::build_widgets() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title and subtitle at the left, the tag badges and the version caption at the right.
    auto* header = new QGridLayout;
    header->setContentsMargins(14, 10, 14, 10);
    auto* title = new QLabel(q(config::APP_NAME), central);
    title->setObjectName(TITLE_LABEL_NAME);
    header->addWidget(title, 0, 0);
    auto* subtitle = new QLabel(q(config::APP_SUBTITLE), central);
    subtitle->setObjectName(SUBTLE_LABEL_NAME);
    header->addWidget(subtitle, 1, 0);
    header->setColumnStretch(0, 1);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(5);
    for (std::size_t i = 0; i < APP_TAGS.size(); ++i) {
        auto* badge = new QLabel(QStringLiteral("  %1  ").arg(q(APP_TAGS[i])), central);
        badge->setFont(ui_font(12, true));
        badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        badge->setStyleSheet(QStringLiteral("color: white; background: %1; padding: 6px 14px;")
                                 .arg(TAG_COLOURS[i % TAG_COLOURS.size()]));
        badges->addWidget(badge);
    }
    header->addLayout(badges, 0, 1, 2, 1);
    auto* version = new QLabel(
        QStringLiteral("v%1 (%2) ／ %3").arg(q(config::APP_VERSION), q(config::APP_BUILD), q(config::APP_VENDOR)),
        central);
    version->setObjectName(CAPTION_LABEL_NAME);
    version->setAlignment(Qt::AlignRight);
    header->addWidget(version, 2, 0, 1, 2);
    column->addLayout(header);

    // The picker comes from the injected dialogs; both selection callbacks go back into this
    // window.
    file_area_ = new FileDropArea(
        central, dialogs_.open_files, [this](const QString& path) { on_file_selected(path); },
        [this](const QStringList& paths) { on_files_selected(paths); });
    column->addWidget(file_area_);

    // Controls: the delivery mode, then the five buttons.
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(8, 6, 8, 6);
    auto* mode_box = new QGroupBox(QStringLiteral("締結・交付方法"), central);
    auto* mode_row = new QHBoxLayout(mode_box);
    modes_ = new QButtonGroup(this);
    for (const std::string_view mode : DELIVERY_MODES) {
        auto* radio = new QRadioButton(q(mode), mode_box);
        radio->setChecked(mode == DEFAULT_DELIVERY_MODE);
        modes_->addButton(radio);
        mode_row->addWidget(radio);
        // Only the button turning on updates the mode; in the group's exclusive set the one
        // turning off sends false and is ignored.
        connect(radio, &QRadioButton::toggled, this, [this, radio](bool on) {
            if (on) delivery_mode_ = radio->text();
        });
    }
    controls->addWidget(mode_box);
    controls->addStretch(1);
    auto button = [&](const QString& text, void (MainWindow::*handler)()) {
        auto* b = new QPushButton(text, central);
        connect(b, &QPushButton::clicked, this, handler);
        controls->addWidget(b);
        return b;
    };
    run_button_ = button(QStringLiteral("判定開始"), &MainWindow::on_run);
    run_button_->setObjectName(ACCENT_BUTTON_NAME);
    // While a run goes on, only saving (of the earlier result) and cancelling stay available.
    busy_disabled_ = {run_button_, button(QStringLiteral("テキスト直接入力..."), &MainWindow::on_manual_input)};
    button(QStringLiteral("TXT保存..."), &MainWindow::on_save_txt);
    button(QStringLiteral("HTML保存..."), &MainWindow::on_save_html);
    // Clearing is disabled too, so a run's result cannot be erased under it.
    busy_disabled_.push_back(button(QStringLiteral("クリア"), &MainWindow::on_clear));
    column->addLayout(controls);

    panel_ = new ResultPanel(central);
    column->addWidget(panel_, 1);

    // Status row: the status text, the progress of a run with its cancel button, the vendor card.
    auto* status_row = new QHBoxLayout;
    status_row->setContentsMargins(8, 4, 8, 4);
    status_ = new QLabel(central);
    status_->setObjectName(STATUS_NAME);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_row->addWidget(status_, 1);
    progress_file_ = new QLabel(central);
    progress_file_->setObjectName(PROGRESS_FILE_NAME);
    progress_file_->setVisible(false);
    status_row->addWidget(progress_file_);
    progress_ = new QProgressBar(central);
    progress_->setObjectName(PROGRESS_NAME);
    progress_->setMinimumWidth(220);
    progress_->setVisible(false);
    status_row->addWidget(progress_);
    cancel_button_ = new QPushButton(QStringLiteral("中止"), central);
    cancel_button_->setObjectName(CANCEL_BUTTON_NAME);
    cancel_button_->setVisible(false);
    connect(cancel_button_, &QPushButton::clicked, this, &MainWindow::on_cancel);
    status_row->addWidget(cancel_button_);
    status_row->addWidget(new VendorCard(central));
    column->addLayout(status_row);

    // The file area's pick button is found by its object name, so picking is blocked during a run
    // as well.
    busy_disabled_.push_back(file_area_->findChild<QPushButton*>(FileDropArea::PICK_BUTTON_NAME));
    setCentralWidget(central);
}

void MainWindow::load_rule_set(const std::optional<std::filesystem::path>& rules_dir) {
    // Load and validation failures are reported alike: an error box plus the message in the status
    // line.
    const auto failed = [this](const std::exception& e) {
        box(WindowDialogs::Box::Error, QStringLiteral("ルール読込エラー"),
            QStringLiteral("rules/ 配下の YAML 読込に失敗しました。\n") + QString::fromStdString(e.what()));
        set_status(QStringLiteral("ルール読込エラー：") + QString::fromStdString(e.what()));
    };
    try {
        // Held as a shared pointer to a const set, so each run's lambda captures its own copy of
        // the pointer and keeps the set alive while it works.
        rules_ = std::make_shared<const RuleSet>(load_rules(rules_dir));
    } catch (const std::exception& e) {
        failed(e);
        return;
    }
    try {
        const auto messages = validate(*rules_);
        // Schema problems go to standard output and only their count reaches the status; the rules
        // stay loaded and usable.
        if (!messages.empty()) {
            for (const auto& m : messages) std::cout << "[rule]  " << m << "\n";
            std::cout.flush();
            set_status(QStringLiteral("ルールスキーマ警告：%1 件（ログ参照）").arg(messages.size()));
            return;
        }
        // The status shows ruleset_version, or "?" when metadata has none.
        const RuleValue* version = rules_->metadata().find("ruleset_version");
        set_status(QStringLiteral("ルール読込完了：ruleset=") +
                   (version != nullptr ? QString::fromStdString(version->to_plain()) : QStringLiteral("?")));
    } catch (const std::exception& e) {
        failed(e);
    }
}

QString MainWindow::status_text() const {
    return status_->text();
}

void MainWindow::set_status(const QString& text) {
    status_->setText(text);
}

void MainWindow::box(WindowDialogs::Box kind, const QString& title, const QString& text) {
    // Without a message function the box is silently skipped.
    if (dialogs_.message) dialogs_.message(this, kind, title, text);
}

void MainWindow::set_delivery_mode(const QString& mode) {
    // Checks the radio button whose text matches, and its toggled handler then updates
    // delivery_mode_; a mode no button carries changes nothing.
    for (QAbstractButton* b : modes_->buttons()) {
        if (b->text() == mode) b->setChecked(true);
    }
}

void MainWindow::on_file_selected(const QString& path) {
    // Picking one file only records the choice; the run waits for the start button.
    if (is_running()) return;
    set_status(QStringLiteral("選択：") + path);
    multi_.reset();
}

void MainWindow::on_files_selected(const QStringList& paths) {
    // Two or more paths start a multi-document run at once, with no press of the start button.
    set_status(QStringLiteral("選択：%1件\u3000複数文書関連解析を実行します。").arg(paths.size()));
    multi_.reset();
    run_multi(paths);
}

void MainWindow::on_run() {
    const QStringList paths = file_area_->current_paths();
    if (paths.isEmpty()) {
        box(WindowDialogs::Box::Information, QStringLiteral("ファイル未選択"),
            QStringLiteral("判定対象のファイルを選択してください。"));
        return;
    }
    // The count of selected paths chooses between the multi-document and single-document run.
    if (paths.size() >= 2) {
        run_multi(paths);
    } else {
        run_single(paths.front());
    }
}

void MainWindow::run_single(const QString& path) {
    if (is_running()) return;
    if (!rules_) {
        box(WindowDialogs::Box::Error, QStringLiteral("ルール未読込"),
            QStringLiteral("ルールDBが読み込まれていません。"));
        return;
    }
    set_status(QStringLiteral("判定中：%1 ...").arg(QFileInfo(path).fileName()));
    start_worker(
        [rules = rules_, file = to_path(path), mode = delivery_mode_.toStdString(), cancel = &cancel_](Outcome& out) {
            ReadOptions options;
            options.cancel = cancel;
            out.single = run_determination(file, *rules, mode, options);
        },
        false);
}

void MainWindow::run_multi(const QStringList& paths) {
    if (is_running()) return;
    if (!rules_) {
        box(WindowDialogs::Box::Error, QStringLiteral("ルール未読込"),
            QStringLiteral("ルールDBが読み込まれていません。"));
        return;
    }
    set_status(QStringLiteral("複数文書解析中：%1件 ...").arg(paths.size()));
    std::vector<std::filesystem::path> files;
    for (const QString& p : paths) files.push_back(to_path(p));
    // Resets the bar to 0 of the total before the worker starts; show_progress accepts a done
    // count of 0 even when no run is active.
    show_progress(0, files.size(), QString());
    start_worker(
        [this, rules = rules_, files = std::move(files), mode = delivery_mode_.toStdString()](Outcome& out) {
            MultiRunOptions options;
            options.cancel = &cancel_;
            options.read_options.cancel = &cancel_;
            // Called on the engine's threads: the window is updated on its own thread.
            options.progress = [this](std::size_t done, std::size_t total, const std::filesystem::path& file) {
                const QString name = QString::fromStdString(file.filename().string());
                // Queued so show_progress runs on the window's thread, never on an engine thread.
                QMetaObject::invokeMethod(
                    this, [this, done, total, name] { show_progress(done, total, name); }, Qt::QueuedConnection);
            };
            out.multi_result = run_multi_determination(files, *rules, mode, options);
        },
        true);
}

void MainWindow::start_worker(std::function<void(Outcome&)> work, bool multi) {
    // The flag is cleared before the thread starts, and a fresh Outcome is made for each run.
    cancel_ = false;
    outcome_ = std::make_unique<Outcome>();
    outcome_->multi = multi;
    for (QPushButton* b : busy_disabled_) b->setEnabled(false);
    cancel_button_->setVisible(true);
    cancel_button_->setEnabled(true);
    progress_->setVisible(multi);
    progress_file_->setVisible(multi);
    // The thread gets a raw pointer; outcome_ owns the Outcome until finish_run moves it out after
    // the thread is joined.
    worker_ = QThread::create([work = std::move(work), out = outcome_.get()] {
        try {
            work(*out);
        } catch (const ReadCancelledError&) {
            out->cancelled = true;
        } catch (const std::exception& e) {
            std::cerr << "判定エラー: " << e.what() << std::endl;
            out->error = e.what();
        } catch (...) {
            out->error = "不明なエラー";
        }
    });
    // finished is emitted from the worker thread; with this window as receiver, finish_run is
    // queued to the window's thread.
    connect(worker_, &QThread::finished, this, &MainWindow::finish_run);
    worker_->start();
}

void MainWindow::show_progress(std::size_t done, std::size_t total, const QString& file) {
    // Updates still queued after finish_run are dropped, except a done count of 0, which run_multi
    // uses to reset the bar.
    if (!is_running() && done > 0) return;
    progress_->setRange(0, static_cast<int>(total));
    progress_->setValue(static_cast<int>(done));
    progress_->setFormat(QStringLiteral("%1/%2 文書を解析中…").arg(done).arg(total));
    progress_file_->setText(file);
}

void MainWindow::finish_run() {
    // wait makes sure the thread has fully exited; deleteLater defers deletion because this slot
    // was invoked by its own finished signal.
    worker_->wait();
    worker_->deleteLater();
    worker_ = nullptr;
    // Taking ownership leaves outcome_ empty for the next run.
    const std::unique_ptr<Outcome> out = std::move(outcome_);
    for (QPushButton* b : busy_disabled_) b->setEnabled(true);
    cancel_button_->setVisible(false);
    progress_->setVisible(false);
    progress_file_->setVisible(false);

    // After a cancel, single_, multi_ and the panel keep the earlier result.
    if (out->cancelled) {
        set_status(QStringLiteral("解析を中止しました（前の結果はそのままです）。"));
    } else if (out->error) {
        const QString error = QString::fromStdString(*out->error);
        box(WindowDialogs::Box::Error, QStringLiteral("判定エラー"),
            (out->multi ? QStringLiteral("複数文書解析中にエラーが発生しました。\n")
                        : QStringLiteral("判定処理中にエラーが発生しました。\n")) +
                error);
        set_status(QStringLiteral("エラー：") + error);
    } else if (out->multi) {
        // E.g. with three documents, multi_ holds all three and single_ points at the first.
        auto multi = std::make_shared<const MultiDeterminationResult>(std::move(*out->multi_result));
        multi_ = multi;
        // The first document shares the set's lifetime instead of being copied.
        single_ = multi->documents.empty()
                      ? nullptr
                      : std::shared_ptr<const DeterminationResult>(multi, &multi->documents.front());
        panel_->show_multi(multi);
        set_status(
            QStringLiteral("判定完了：%1 文書、%2 関連検出").arg(multi->documents.size()).arg(multi->relations.size()));
    } else {
        // Clearing multi_ makes save_report treat the next save as a single-document report.
        single_ = std::make_shared<const DeterminationResult>(std::move(*out->single));
        multi_.reset();
        panel_->show(single_);
        set_status(QStringLiteral("判定完了：risk=%1  tax=%2")
                       .arg(q(to_text(single_->risk_level)), single_->estimated_tax
                                                                 ? QString::number(*single_->estimated_tax)
                                                                 : QStringLiteral("保留")));
    }
    // Emitted at the end of every run, whether cancelled, failed or completed.
    emit run_finished();
}

void MainWindow::on_cancel() {
    if (!is_running()) return;
    // Only raises the flag; the run ends when the readers see it, and finish_run hides the button.
    cancel_ = true;
    cancel_button_->setEnabled(false);
}

bool MainWindow::is_multi_mode() const {
    // A multi result with a single document counts as single mode, so saving uses the panel's
    // current result.
    return multi_ && multi_->documents.size() >= 2;
}

void MainWindow::on_save_txt() {
    save_report(false);
}

void MainWindow::on_save_html() {
    save_report(true);
}

void MainWindow::save_report(bool html) {
    // The timestamp gives each suggested file name a distinct default.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString filter =
        html ? QStringLiteral("HTML (*.html);;すべて (*)") : QStringLiteral("テキスト (*.txt);;すべて (*)");
    const QString ext = html ? QStringLiteral(".html") : QStringLiteral(".txt");
    const bool multi = is_multi_mode();
    const std::shared_ptr<const MultiDeterminationResult> multi_result = multi_;
    // In single mode the report is built from whatever the panel currently shows.
    const std::shared_ptr<const DeterminationResult> result = panel_->current_result();
    if (!multi && !result) {
        box(WindowDialogs::Box::Information, QStringLiteral("結果なし"),
            QStringLiteral("保存対象の判定結果がありません。先に判定を実行してください。"));
        return;
    }
    QString title;
    if (multi) {
        title = html ? QStringLiteral("複数文書解析 HTMLレポート保存") : QStringLiteral("複数文書解析 TXTレポート保存");
    } else {
        title = html ? QStringLiteral("HTMLレポート保存") : QStringLiteral("TXTレポート保存");
    }
    const QString initial =
        (multi ? QStringLiteral("stamp_tax_multi_result_") : QStringLiteral("stamp_tax_result_")) + stamp + ext;
    // Without a save function, or when the dialog is cancelled, the name is empty and nothing is
    // written.
    const QString chosen = dialogs_.save_file ? dialogs_.save_file(this, title, initial, filter) : QString();
    if (chosen.isEmpty()) return;

    std::filesystem::path saved;
    try {
        // As the command line does: the report never takes the place of a document or of a
        // folder, FIFO or device.
        std::vector<std::filesystem::path> inputs;
        if (multi) {
            for (const auto& d : multi_result->documents) inputs.emplace_back(d.file_path);
        } else {
            inputs.emplace_back(result->file_path);
        }
        const std::filesystem::path target = to_path(chosen);
        // check_save_target throws when the target conflicts with an input; the error is shown
        // through the same box as write failures.
        check_save_target(target, inputs);
        if (multi) {
            saved =
                html ? save_multi_html_report(*multi_result, target) : save_multi_text_report(*multi_result, target);
        } else {
            saved = html ? save_html_report(*result, target) : save_text_report(*result, target);
        }
    } catch (const std::exception& e) {
        box(WindowDialogs::Box::Error, QStringLiteral("保存エラー"),
            (html ? QStringLiteral("HTML 保存に失敗しました。\n") : QStringLiteral("レポート保存に失敗しました。\n")) +
                QString::fromStdString(e.what()));
        return;
    }
    // The path shown is the one the writer returned.
    const QString shown = from_path(saved);
    QString status;
    QString confirmation;
    if (html) {
        status = (multi ? QStringLiteral("複数文書 HTML 保存：") : QStringLiteral("HTML 保存：")) + shown;
        confirmation = QStringLiteral("HTML レポートを保存しました：\n") + shown;
    } else {
        status = (multi ? QStringLiteral("複数文書 TXT 保存：") : QStringLiteral("TXT 保存：")) + shown;
        confirmation = (multi ? QStringLiteral("複数文書レポートを保存しました：\n")
                              : QStringLiteral("レポートを保存しました：\n")) +
                       shown;
    }
    set_status(status);
    box(WindowDialogs::Box::Information, QStringLiteral("保存完了"), confirmation);
}

void MainWindow::on_clear() {
    if (is_running()) return;
    single_.reset();
    multi_.reset();
    // set_paths calls no callback, so clearing never starts a run.
    file_area_->set_paths({});
    panel_->clear();
    set_status(QStringLiteral("クリアしました。"));
}

std::optional<std::filesystem::path> MainWindow::pasted_text_path() const {
    // No folder exists until the first text input is saved.
    if (!pasted_dir_) return std::nullopt;
    return to_path(pasted_dir_->filePath(QStringLiteral("orvanta_manual_input.txt")));
}

void MainWindow::on_manual_input() {
    if (is_running() || !dialogs_.pasted_text) return;
    const std::optional<QString> text = dialogs_.pasted_text(this);
    // Blank or whitespace-only input is ignored.
    if (!text || text->trimmed().isEmpty()) return;
    try {
        // A folder of this user's own (mode 0700), removed with the window.
        if (!pasted_dir_) {
            // QTemporaryDir fills in the XXXXXX and removes the folder when pasted_dir_ is
            // destroyed.
            pasted_dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvanta-XXXXXX"));
            if (!pasted_dir_->isValid()) {
                const QString why = pasted_dir_->errorString();
                // Dropping the failed folder lets the next attempt try again.
                pasted_dir_.reset();
                throw ReportWriteError("一時フォルダを作成できません: " + why.toStdString());
            }
        }
        const QByteArray bytes = text->toUtf8();
        // The same file name is written each time, so a new input replaces the previous text.
        write_file_atomic(*pasted_text_path(),
                          std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& e) {
        box(WindowDialogs::Box::Error, QStringLiteral("保存エラー"),
            QStringLiteral("テキストの一時保存に失敗しました。\n") + QString::fromStdString(e.what()));
        return;
    }
    const QString path = from_path(*pasted_text_path());
    // set_path calls no callback; the run is started explicitly below.
    file_area_->set_path(path);
    set_status(QStringLiteral("テキスト直接入力を一時ファイルに保存しました。"));
    run_single(path);
}

// Folders add their supported files, one level deep and sorted by name; a single unsupported plain
// file refuses the whole drop.
void MainWindow::accept_dropped(const QStringList& paths) {
    if (is_running()) return;
    QStringList accepted;
    QStringList refused;
    for (const QString& p : paths) {
        const QFileInfo info(p);
        if (info.isDir()) {
            const QFileInfoList entries = QDir(p).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo& entry : entries) {
                if (is_supported_document(entry.filePath())) accepted << entry.filePath();
            }
        } else if (is_supported_document(p)) {
            accepted << p;
        } else {
            refused << info.fileName();
        }
    }
    // E.g. dropping a.txt with b.exe leaves b.exe refused, so the status names b.exe and nothing
    // is selected.
    if (accepted.isEmpty() || !refused.isEmpty()) {
        if (refused.isEmpty()) {
            set_status(QStringLiteral("対応ファイルがありません（.txt / .docx / .xlsx / .xlsm / .pdf）。"));
        } else {
            set_status(QStringLiteral("対応していないファイルです：") + refused.join(QStringLiteral(" / ")));
        }
        return;
    }
    // Goes the same way as a dialog pick: two or more paths start a multi run at once, one only
    // selects.
    file_area_->accept_picked(accepted);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag carrying URLs is accepted here; the filtering happens on drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // URLs that are not local files are ignored.
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    event->acceptProposedAction();
    accept_dropped(paths);
}

}  // namespace orvanta
