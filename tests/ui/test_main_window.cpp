/*
 * Drives MainWindow through its slots and child widgets, with every dialog replaced by
 * ScriptedDialogs. Each test queues the answers a user would give, then reads back the status
 * text, the recorded messages and the result panel. Runs go on a worker: wait_for_run spins the
 * event loop until is_running turns false, so results are checked only after it. Single runs are
 * compared with run_determination on the test thread and multi-document runs with
 * run_multi_determination. Saved reports are compared with the command-line tool's output,
 * generation times masked. Later tests exercise FileDropArea, the text context menu and
 * ManualInputDialog on their own.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/multi/multi_document_engine.hpp"
#include "app/pipeline/engine.hpp"
#include "app/reports/text_report.hpp"
#include "app/ui/file_drop_area.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/manual_input_dialog.hpp"
#include "app/ui/result_panel.hpp"
#include "app/ui/ui_style.hpp"

namespace orvanta {
namespace {

// Build-time definition of the source tree, from which the samples/ and rules/ folders are
// reached.
const std::filesystem::path SOURCE_DIR = ORVANTA_TEST_SOURCE_DIR;

QString sample(const char* name) {
    return QString::fromStdString((SOURCE_DIR / "samples" / name).string());
}

// The window's dialogs, answered from queues and recorded, so that no test waits on a modal box.
struct ScriptedDialogs {
    // Each queue is consumed front first, one entry per dialog opened. An empty queue answers like
    // a cancelled dialog: an empty list, an empty string or nullopt.
    std::deque<QStringList> picks;
    std::deque<QString> save_answers;
    std::deque<std::optional<QString>> pasted;
    std::vector<std::string> messages;       // "title | text"
    std::vector<std::string> save_requests;  // "title | initial name"

    // The lambdas capture this, so this object must outlive the window that receives them; in
    // MainWindowTest, window is declared after dialogs and is therefore destroyed first.
    WindowDialogs functions() {
        WindowDialogs d;
        d.open_files = [this](QWidget*, const QString&, const QString&) {
            if (picks.empty()) return QStringList();
            QStringList p = picks.front();
            picks.pop_front();
            return p;
        };
        // Every save request is recorded before it is answered, cancels included, so tests can
        // check the suggested file name even when nothing is written.
        d.save_file = [this](QWidget*, const QString& title, const QString& initial, const QString&) {
            save_requests.push_back(title.toStdString() + " | " + initial.toStdString());
            if (save_answers.empty()) return QString();
            QString a = save_answers.front();
            save_answers.pop_front();
            return a;
        };
        d.message = [this](QWidget*, WindowDialogs::Box, const QString& title, const QString& text) {
            messages.push_back(title.toStdString() + " | " + text.toStdString());
        };
        d.pasted_text = [this](QWidget*) -> std::optional<QString> {
            if (pasted.empty()) return std::nullopt;
            auto p = pasted.front();
            pasted.pop_front();
            return p;
        };
        return d;
    }
};

// Lets the event loop run until the worker's run is shown.
void wait_for_run(const MainWindow& window) {
    QElapsedTimer timer;
    timer.start();
    while (window.is_running() && timer.elapsed() < 30'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(window.is_running()) << "the run did not end";
}

std::string status(const MainWindow& w) {
    return w.status_text().toStdString();
}

std::string read_file(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class MainWindowTest : public ::testing::Test {
protected:
    // Every test writes into the temporary folder, so a folder that failed to be created stops the
    // test at once.
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    MainWindow& make() {
        // Tests that need another rule directory assign window directly instead of calling make.
        window = std::make_unique<MainWindow>(dialogs.functions(), SOURCE_DIR / "rules");
        return *window;
    }
    QString temp_path(const QString& name) const { return temp.filePath(name); }
    // `count` copies of a sample in the temporary folder, in name order.
    QStringList write_documents(int count) const {
        const std::string text = read_file(sample("02_construction_contract.txt"));
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            // Zero-padded to three digits (doc_000.txt to doc_199.txt) so that name order equals
            // index order, which the drop test compares with current_paths.
            const QString p = temp_path(QStringLiteral("doc_%1.txt").arg(i, 3, 10, QChar('0')));
            std::ofstream(p.toStdString(), std::ios::binary) << text;
            paths << p;
        }
        return paths;
    }

    QTemporaryDir temp;
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, StartsWithTheRulesAndTheTitle) {
    MainWindow& w = make();
    EXPECT_EQ(w.windowTitle().toStdString(), "Orvanta Zelkora v0.9.0 (rc1)");
    // A successful load reports its ruleset in the status line and opens no message box.
    EXPECT_EQ(status(w), "ルール読込完了：ruleset=2025.06");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindowTest, MissingRuleDirectoryLeavesTheWindowUsableWithoutRules) {
    window =
        std::make_unique<MainWindow>(dialogs.functions(), std::filesystem::path(temp.path().toStdString()) / "none");
    EXPECT_FALSE(window->rules_loaded());
    // rfind from position 0 is a prefix check: only the start of the status is fixed, and the rest
    // carries the loader's error.
    EXPECT_EQ(status(*window).rfind("ルール読込エラー：", 0), 0U) << status(*window);
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_EQ(dialogs.messages[0].rfind("ルール読込エラー | rules/ 配下の YAML 読込に失敗しました。\n", 0), 0U);

    // Without rules a run is refused before any worker starts, and it opens its own message box.
    window->file_area()->set_path(sample("01_system_development_contract.txt"));
    window->on_run();
    EXPECT_FALSE(window->is_running());
    EXPECT_EQ(dialogs.messages.back(), "ルール未読込 | ルールDBが読み込まれていません。");
}

// Rules that load but break the schema three times: the count in the status, each message on
// standard output, and the rules still used.
TEST_F(MainWindowTest, SchemaWarningsKeepTheLoadedRules) {
    const std::filesystem::path rules = std::filesystem::path(temp.path().toStdString()) / "rules";
    std::filesystem::copy(SOURCE_DIR / "rules", rules);
    // The truncated rule files give warnings, not a load failure. The metadata lacks
    // schema_version, and two of the three tiers lack tax. The YAML null tier prints as {}, and
    // the tier with tax and the empty article_7 add nothing.
    std::ofstream(rules / "00_metadata.yaml", std::ios::trunc) << "name: x\n";
    std::ofstream(rules / "11_tax_rates.yaml", std::ios::trunc)
        << "tax_tables:\n  article_2: {tiers: [{min_exclusive: 1}, ~, {tax: 0}]}\n  article_7: {}\n";
    // Only construction is captured, since the warnings are printed while the rules load.
    testing::internal::CaptureStdout();
    window = std::make_unique<MainWindow>(dialogs.functions(), rules);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status(*window), "ルールスキーマ警告：3 件（ログ参照）");
    EXPECT_EQ(printed,
              "[rule]  [metadata] schema_version が未設定です\n"
              "[rule]  [tax_tables.article_2.tiers] tax 欠落: {'min_exclusive': 1}\n"
              "[rule]  [tax_tables.article_2.tiers] tax 欠落: {}\n");
    EXPECT_TRUE(dialogs.messages.empty());

    window->file_area()->set_path(sample("08_quotation.txt"));
    window->on_run();
    // Rules that loaded with warnings still start a run and produce a result.
    ASSERT_TRUE(window->is_running());
    wait_for_run(*window);
    EXPECT_TRUE(window->result_panel()->current_result()) << status(*window);
}

TEST_F(MainWindowTest, RunWithNothingPickedOnlyAsks) {
    MainWindow& w = make();
    const std::string before = status(w);
    w.on_run();
    EXPECT_FALSE(w.is_running());
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"ファイル未選択 | 判定対象のファイルを選択してください。"});
    // The refused run leaves the status line untouched.
    EXPECT_EQ(status(w), before);
}

// A single run on the worker shows the same record as a run on this thread; a later failing run
// keeps it in the panel and says what went wrong.
TEST_F(MainWindowTest, SingleRunThenAFailingRunKeepsTheEarlierResult) {
    MainWindow& w = make();
    const QString path = sample("02_construction_contract.txt");
    dialogs.picks.push_back({path});
    // Picking exactly one file only selects it; the run waits for the button, unlike a pick of
    // several files.
    w.file_area()->findChild<QPushButton*>(FileDropArea::PICK_BUTTON_NAME)->click();
    EXPECT_EQ(status(w), "選択：" + path.toStdString());
    EXPECT_FALSE(w.is_running());  // one file waits for the run button

    // The run button is found by the accent button's object name.
    auto* run = w.findChild<QPushButton*>(ACCENT_BUTTON_NAME);
    ASSERT_NE(run, nullptr);
    run->click();
    EXPECT_TRUE(w.is_running());
    // The button stays disabled for the whole run and comes back when it ends.
    EXPECT_FALSE(run->isEnabled());
    EXPECT_EQ(status(w), "判定中：02_construction_contract.txt ...");
    w.on_clear();  // ignored while the run goes on
    EXPECT_EQ(status(w), "判定中：02_construction_contract.txt ...");
    wait_for_run(w);
    EXPECT_TRUE(run->isEnabled());

    // The same file, run on this thread with freshly loaded rules. Both reports are built with a
    // fixed clock, so the comparison ignores when they were made.
    const DeterminationResult direct = run_determination(path.toStdString(), load_rules(SOURCE_DIR / "rules"));
    const auto shown = w.result_panel()->current_result();
    ASSERT_TRUE(shown);
    const auto fixed = [] { return LocalTime{2026, 1, 2, 3, 4, 5}; };
    EXPECT_EQ(build_text_report(*shown, fixed), build_text_report(direct, fixed));
    // A missing tax estimate appears in the status as the pending word instead of a number.
    const std::string tax = direct.estimated_tax ? std::to_string(*direct.estimated_tax) : "保留";
    EXPECT_EQ(status(w), "判定完了：risk=" + std::string(to_text(direct.risk_level)) + "  tax=" + tax);

    const QString missing = temp_path("missing.txt");
    // A path that does not exist makes the worker fail. The panel keeps the earlier record, which
    // is identified by its file path.
    w.file_area()->set_path(missing);
    w.on_run();
    wait_for_run(w);
    EXPECT_EQ(status(w).rfind("エラー：", 0), 0U) << status(w);
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().rfind("判定エラー | 判定処理中にエラーが発生しました。\n", 0), 0U);
    ASSERT_TRUE(w.result_panel()->current_result());
    EXPECT_EQ(w.result_panel()->current_result()->file_path, direct.file_path);
}

TEST_F(MainWindowTest, SavingSingleResults) {
    MainWindow& w = make();
    // With no result, the window shows a message and never opens the save dialog, so this queued
    // empty answer stays and cancels the next save below.
    dialogs.save_answers.push_back("");  // nothing to save yet: no dialog at all
    w.on_save_txt();
    EXPECT_EQ(dialogs.messages.back(), "結果なし | 保存対象の判定結果がありません。先に判定を実行してください。");
    EXPECT_TRUE(dialogs.save_requests.empty());

    // A copy: the refused save below must not touch the shipped sample even when it fails.
    const QString input = temp_path("05_purchase_order.txt");
    ASSERT_TRUE(QFile::copy(sample("05_purchase_order.txt"), input));
    w.file_area()->set_path(input);
    w.on_run();
    wait_for_run(w);
    const std::string done = status(w);
    // Cleared so that the later size checks count only what the saves add.
    dialogs.messages.clear();

    w.on_save_txt();  // cancelled
    ASSERT_EQ(dialogs.save_requests.size(), 1U);
    // The suggested name carries an eight-digit date and a six-digit time, joined by an
    // underscore, plus the report extension.
    EXPECT_TRUE(QString::fromStdString(dialogs.save_requests[0])
                    .contains(QRegularExpression("^TXTレポート保存 \\| stamp_tax_result_\\d{8}_\\d{6}\\.txt$")))
        << dialogs.save_requests[0];
    EXPECT_EQ(status(w), done);
    EXPECT_TRUE(dialogs.messages.empty());

    // Never onto the document itself, as the command line refuses it.
    const std::string original = read_file(input);
    // Choosing the input itself as the HTML target gives one error box; the file and the status
    // line stay as they were.
    dialogs.save_answers.push_back(input);
    w.on_save_html();
    EXPECT_EQ(read_file(input), original);
    EXPECT_EQ(status(w), done);
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_EQ(dialogs.messages[0].rfind("保存エラー | HTML 保存に失敗しました。\n", 0), 0U) << dialogs.messages[0];

    const QString html = temp_path("out.html");
    dialogs.save_answers.push_back(html);
    w.on_save_html();
    EXPECT_TRUE(QString::fromStdString(dialogs.save_requests.back())
                    .contains(QRegularExpression("^HTMLレポート保存 \\| stamp_tax_result_\\d{8}_\\d{6}\\.html$")));
    EXPECT_EQ(status(w), "HTML 保存：" + html.toStdString());
    EXPECT_EQ(dialogs.messages.back(), "保存完了 | HTML レポートを保存しました：\n" + html.toStdString());
    // Only checks that HTML markup was written; the exact content is compared with the
    // command-line output in a later test.
    EXPECT_NE(read_file(html).find("<html"), std::string::npos);
}

// Two picked files run together at once; saving then takes the set, until a single run replaces it.
TEST_F(MainWindowTest, MultiRunAndTheMultiDocumentSaveBranch) {
    MainWindow& w = make();
    const QStringList paths{sample("05_purchase_order.txt"), sample("07_order_acceptance.txt")};
    dialogs.picks.push_back(paths);
    // A pick of two files starts the multi-document run at once, with no press of the run button.
    w.file_area()->findChild<QPushButton*>(FileDropArea::PICK_BUTTON_NAME)->click();
    EXPECT_TRUE(w.is_running());
    EXPECT_EQ(status(w), "複数文書解析中：2件 ...");
    wait_for_run(w);
    const auto multi = w.current_multi_result();
    ASSERT_TRUE(multi);
    ASSERT_EQ(multi->documents.size(), 2U);
    EXPECT_EQ(status(w), "判定完了：2 文書、" + std::to_string(multi->relations.size()) + " 関連検出");

    const QString txt = temp_path("multi.txt");
    dialogs.save_answers.push_back(txt);
    w.on_save_txt();
    EXPECT_TRUE(QString::fromStdString(dialogs.save_requests.back())
                    .contains(QRegularExpression(
                        "^複数文書解析 TXTレポート保存 \\| stamp_tax_multi_result_\\d{8}_\\d{6}\\.txt$")))
        << dialogs.save_requests.back();
    EXPECT_EQ(status(w), "複数文書 TXT 保存：" + txt.toStdString());
    EXPECT_EQ(dialogs.messages.back(), "保存完了 | 複数文書レポートを保存しました：\n" + txt.toStdString());
    // The same report as the writer gives, apart from the generation time.
    const std::string written = read_file(txt);
    const std::string expected = build_multi_text_report(*multi);
    // Only the first 40 bytes and the length are compared, since the generation time inside
    // differs; the sizes match while the time text keeps its length.
    EXPECT_EQ(written.substr(0, 40), expected.substr(0, 40));
    EXPECT_EQ(written.size(), expected.size());

    dialogs.save_answers.push_back(temp_path("multi.html"));
    w.on_save_html();
    EXPECT_EQ(status(w), "複数文書 HTML 保存：" + temp_path("multi.html").toStdString());

    // A single run afterwards drops the set, so the next save suggests the single-result name
    // again.
    w.file_area()->set_path(paths[0]);
    w.on_run();
    wait_for_run(w);
    EXPECT_FALSE(w.current_multi_result());
    w.on_save_txt();  // cancelled
    EXPECT_EQ(dialogs.save_requests.back().rfind("TXTレポート保存 | stamp_tax_result_", 0), 0U);
}

// What orvanta-cli prints for the same files, mode and format.
std::string cli_report(const QStringList& files, const QString& mode, const QString& format) {
    // ORVANTA_CLI_PATH is a build-time definition; the options come first and the input files
    // last.
    QProcess cli;
    cli.start(QStringLiteral(ORVANTA_CLI_PATH),
              QStringList{"--rules", QString::fromStdString((SOURCE_DIR / "rules").string()), "--delivery-mode", mode,
                          "--format", format} +
                  files);
    // Waits up to 60 seconds; a non-zero exit prints the tool's standard error with the failure.
    EXPECT_TRUE(cli.waitForFinished(60'000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    return cli.readAllStandardOutput().toStdString();
}

// The report with its generation time (one, written once per page or per document) replaced by
// a mark.
std::string without_generation_time(const std::string& report) {
    // Matches either label followed by a YYYY-MM-DD HH:MM:SS time. Group 1 keeps the label, and
    // group 2 is the time that gets masked.
    static const QRegularExpression TIME(
        QStringLiteral("(生成日時：|生成 )(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)"));
    QString text = QString::fromStdString(report);
    QStringList times;
    for (const auto& match : TIME.globalMatch(text)) times << match.captured(2);
    EXPECT_FALSE(times.isEmpty()) << report.substr(0, 300);
    // Every time found must equal the first, so a report whose times differ fails instead of being
    // masked into a match.
    EXPECT_EQ(times.count(times.value(0)), times.size()) << times.join(", ").toStdString();
    // \1 puts the label back, so a label followed by 2026-01-02 03:04:05 becomes that label
    // followed by <time>.
    text.replace(TIME, QStringLiteral("\\1<time>"));
    return text.toStdString();
}

// The window's saved reports are byte for byte what orvanta-cli prints for the same input, apart
// from the generation time: one document (a PDF, read by the reader process) and a related set.
TEST_F(MainWindowTest, SavedReportsAreTheCommandLineReports) {
    struct Case {
        const char* name;
        QStringList files;
    };
    const std::vector<Case> cases{
        {"single", {sample("contract.pdf")}},
        {"multi", {sample("05_purchase_order.txt"), sample("07_order_acceptance.txt"), sample("order_form.xlsx")}},
    };
    const QString mode = QStringLiteral("紙で締結・交付");
    MainWindow& w = make();
    // Set once for both cases; the same mode string is passed to the tool as --delivery-mode.
    w.set_delivery_mode(mode);
    for (const auto& c : cases) {
        // For several files, accept_picked starts the multi run itself; a single file is only
        // selected, hence the explicit on_run.
        w.file_area()->accept_picked(c.files);
        if (c.files.size() == 1) w.on_run();
        wait_for_run(w);
        ASSERT_TRUE(w.result_panel()->current_result()) << c.name << ": " << status(w);
        for (const char* format : {"text", "html"}) {
            const QString saved = temp_path(QStringLiteral("%1.%2").arg(c.name, format));
            dialogs.save_answers.push_back(saved);
            // The same format string picks the save slot here and becomes the tool's --format
            // argument.
            if (std::string_view(format) == "html") {
                w.on_save_html();
            } else {
                w.on_save_txt();
            }
            ASSERT_TRUE(QFileInfo::exists(saved)) << c.name << " " << format << ": " << status(w);
            EXPECT_EQ(without_generation_time(read_file(saved)),
                      without_generation_time(cli_report(c.files, mode, QString::fromLatin1(format))))
                << c.name << " " << format;
        }
    }
}

// A folder of 200 documents, dropped on the shown window: its files by name, the progress on the
// window, an event loop that keeps answering, and the same set as the engine gives on this thread.
TEST_F(MainWindowTest, LongMultiRunReportsProgressAndKeepsTheWindowResponsive) {
    MainWindow& w = make();
    w.show();
    // The first paint of the window (fonts, style) comes before any drop.
    QCoreApplication::processEvents();
    const QStringList paths = write_documents(200);
    // The dropped folder is expanded into its files in name order, which is the order
    // write_documents produced.
    w.accept_dropped({temp.path()});
    ASSERT_TRUE(w.is_running());
    EXPECT_EQ(w.file_area()->current_paths(), paths);

    const auto* bar = w.findChild<QProgressBar*>(MainWindow::PROGRESS_NAME);
    const auto* file = w.findChild<QLabel*>(MainWindow::PROGRESS_FILE_NAME);
    QElapsedTimer timer;
    timer.start();
    // longest_gap is the longest time between returns from processEvents while the run is active.
    // Each pass handles events for about 5 ms, so a large gap means some handler held the loop.
    qint64 longest_gap = 0;
    qint64 last = 0;
    qint64 showing = 0;
    bool saw_progress = false;
    while (w.is_running() && timer.elapsed() < 30'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 gap = timer.elapsed() - last;
        last = timer.elapsed();
        // The pass that ends the run also fills the result panel once; the run itself is measured.
        if (!w.is_running()) {
            showing = gap;
            break;
        }
        longest_gap = std::max(longest_gap, gap);
        // While the bar still reads zero, its text and the file label are not checked.
        if (bar->value() > 0) {
            saw_progress = true;
            EXPECT_TRUE(bar->format().contains(QRegularExpression("^\\d+/200 文書を解析中…$")))
                << bar->format().toStdString();
            EXPECT_TRUE(file->text().startsWith("doc_")) << file->text().toStdString();
        }
    }
    ASSERT_FALSE(w.is_running());
    EXPECT_TRUE(saw_progress);
    // Opening each tab writes it: the longest wait for one, as a figure.
    qint64 longest_tab = 0;
    // Starts at 1 because tab 0 is already current, so selecting it would open nothing.
    for (int i = 1; i < w.result_panel()->tabs()->count(); ++i) {
        timer.restart();
        w.result_panel()->tabs()->setCurrentIndex(i);
        QCoreApplication::processEvents();
        longest_tab = std::max(longest_tab, timer.elapsed());
    }
    std::cout << "longest event-loop gap during the run: " << longest_gap << " ms over " << last
              << " ms; showing the result: " << showing << " ms; opening a tab: at most " << longest_tab << " ms\n";
    // 100 ms is the limit for any single stall; the measured figures printed above are for
    // reading, not asserted.
    EXPECT_LT(longest_gap, 100) << "the event loop stalled during the run";
    EXPECT_EQ(status(w).rfind("判定完了：200 文書、", 0), 0U) << status(w);
    ASSERT_TRUE(w.current_multi_result());
    std::vector<std::filesystem::path> files;
    for (const QString& p : paths) files.emplace_back(p.toStdString());
    const auto fixed = [] { return LocalTime{2026, 1, 2, 3, 4, 5}; };
    // The window's set must match one computed by the engine on this thread from the same files,
    // with both reports built on a fixed clock.
    EXPECT_EQ(build_multi_text_report(*w.current_multi_result(), fixed),
              build_multi_text_report(run_multi_determination(files, load_rules(SOURCE_DIR / "rules")), fixed));
}

TEST_F(MainWindowTest, CancelledMultiRunKeepsTheEarlierResult) {
    MainWindow& w = make();
    w.file_area()->set_path(sample("01_system_development_contract.txt"));
    w.on_run();
    wait_for_run(w);
    const auto earlier = w.result_panel()->current_result();
    ASSERT_TRUE(earlier);

    // Two hundred documents keep the worker busy long enough for the cancel click to land mid-run.
    w.file_area()->accept_picked(write_documents(200));
    ASSERT_TRUE(w.is_running());
    auto* cancel = w.findChild<QPushButton*>(MainWindow::CANCEL_BUTTON_NAME);
    ASSERT_FALSE(cancel->isHidden());
    cancel->click();
    wait_for_run(w);
    EXPECT_FALSE(w.current_multi_result());
    // The cancelled run neither sets a set nor replaces the single result from before.
    EXPECT_EQ(w.result_panel()->current_result(), earlier);
    EXPECT_EQ(status(w), "解析を中止しました（前の結果はそのままです）。");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(w.findChild<QPushButton*>(ACCENT_BUTTON_NAME)->isEnabled());
}

TEST_F(MainWindowTest, DropsRefuseUnsupportedFiles) {
    MainWindow& w = make();
    const std::string before = status(w);
    const QString txt = temp_path("a.txt");
    const QString exe = temp_path("b.exe");
    std::ofstream(txt.toStdString()) << "契約書";
    std::ofstream(exe.toStdString()) << "x";
    // One unsupported file rejects the whole drop: nothing is selected or run, and the status
    // names the refused file.
    w.accept_dropped({txt, exe});
    EXPECT_FALSE(w.is_running());
    EXPECT_EQ(status(w), "対応していないファイルです：b.exe");
    EXPECT_TRUE(w.file_area()->current_paths().isEmpty());
    EXPECT_NE(status(w), before);
}

TEST_F(MainWindowTest, PastedText) {
    MainWindow& w = make();
    const std::string before = status(w);
    // A paste of only whitespace counts as nothing: no run, no file and no status change.
    dialogs.pasted.push_back(QStringLiteral("  \n\t "));
    w.on_manual_input();
    EXPECT_FALSE(w.is_running());
    EXPECT_EQ(status(w), before);
    EXPECT_FALSE(w.pasted_text_path());

    dialogs.pasted.push_back(QString::fromStdString(read_file(sample("02_construction_contract.txt"))));
    w.on_manual_input();
    ASSERT_TRUE(w.pasted_text_path());
    const std::filesystem::path file = *w.pasted_text_path();
    EXPECT_EQ(file.filename(), "orvanta_manual_input.txt");
    // The folder holding the pasted text grants permissions to its owner only.
    EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    wait_for_run(w);
    ASSERT_TRUE(w.result_panel()->current_result());
    EXPECT_EQ(w.result_panel()->current_result()->file_path, file.string());

    // Destroying the window removes that folder and the file in it.
    window.reset();
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

// The file area alone: which callback a pick reaches, and what the selection line says.
TEST(FileDropArea, PicksReachOneCallbackAndShowTheSelection) {
    // Three picks in order: a cancel (empty list), one file, then three files.
    std::deque<QStringList> picks{{}, {"/d/a.txt"}, {"/d/a.txt", "/e/b.pdf", "/f/c.docx"}};
    std::vector<std::string> calls;
    FileDropArea area(
        nullptr,
        [&](QWidget*, const QString& title, const QString& filter) {
            EXPECT_EQ(title.toStdString(), "判定対象ファイルを選択（複数選択可）");
            EXPECT_TRUE(filter.startsWith("対応ファイル (*.txt *.docx *.xlsx *.xlsm *.pdf);;"));
            QStringList p = picks.front();
            picks.pop_front();
            return p;
        },
        [&](const QString& path) { calls.push_back("one " + path.toStdString()); },
        [&](const QStringList& paths) { calls.push_back("many " + paths.join(',').toStdString()); });
    auto* button = area.findChild<QPushButton*>(FileDropArea::PICK_BUTTON_NAME);
    const auto shown = [&] { return area.findChild<QLabel*>(FileDropArea::SELECTION_NAME)->text().toStdString(); };
    EXPECT_EQ(shown(), "（未選択）");

    button->click();  // cancelled
    EXPECT_TRUE(calls.empty());
    button->click();
    EXPECT_EQ(shown(), "/d/a.txt");
    button->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"one /d/a.txt", "many /d/a.txt,/e/b.pdf,/f/c.docx"}));
    // Several files are shown as a count plus base names joined by " / ".
    EXPECT_EQ(shown(), "3 ファイル選択 (関連文書解析を実行します): a.txt / b.pdf / c.docx");
    EXPECT_EQ(area.current_path(), QStringLiteral("/d/a.txt"));

    // An empty list resets the label and the current path without calling either callback, so the
    // count stays at 2.
    area.set_paths({});
    EXPECT_EQ(shown(), "（未選択）");
    EXPECT_FALSE(area.current_path());
    EXPECT_EQ(calls.size(), 2U);
}

TEST(TextContextMenu, JapaneseEntriesActOnTheField) {
    QPlainTextEdit field;
    field.setPlainText(QStringLiteral("請負契約書\n金額"));
    // Entries are read in menu order, with separators as "-". The last entry selects the whole
    // field, and selectedText returns the line break as U+2029.
    QMenu* menu = attach_text_context_menu(&field);
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts.join(','), QStringLiteral("切り取り,コピー,貼り付け,-,全選択"));
    menu->actions().back()->trigger();
    EXPECT_EQ(field.textCursor().selectedText(), QStringLiteral("請負契約書\u2029金額"));
}

// The dialog's texts, its button order, its first size and focus, and a field that holds exactly
// 60 characters by 20 lines at its preferred size.
TEST(ManualInputDialog, TextsLayoutAndFieldSize) {
    QWidget parent;
    ManualInputDialog dialog(&parent);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "テキスト直接入力");
    // The first QLabel found is taken as the prompt.
    const auto* label = dialog.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), "判定対象のテキストを貼り付けてください（ファイルがない場合の補助入力）。");
    EXPECT_EQ(dialog.cancel_button()->text().toStdString(), "キャンセル");
    EXPECT_EQ(dialog.submit_button()->text().toStdString(), "この内容で判定");
    EXPECT_EQ(dialog.size(), QSize(640, 480));
    EXPECT_EQ(dialog.focusWidget(), dialog.field());
    EXPECT_TRUE(dialog.field()->isUndoRedoEnabled());
    EXPECT_EQ(dialog.field()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Child geometry is only laid out once the dialog is shown, so the position checks come after
    // show().
    dialog.show();
    // Both buttons at the bottom right, cancel first.
    const QRect cancel = dialog.cancel_button()->geometry();
    const QRect submit = dialog.submit_button()->geometry();
    EXPECT_LT(cancel.right(), submit.left());
    EXPECT_GT(cancel.top(), dialog.field()->geometry().bottom());
    EXPECT_GT(submit.right(), dialog.width() - 30);
    // The field grows with the dialog.
    const int field_height = dialog.field()->height();
    dialog.resize(800, 700);
    QCoreApplication::processEvents();
    EXPECT_GT(dialog.field()->height(), field_height);

    // At its preferred size the field shows 20 lines of 60 characters without wrapping or
    // scrolling; one character more wraps, one line more scrolls.
    QPlainTextEdit* field = dialog.field();
    const auto fits = [&](int columns, int lines) {
        QStringList text;
        for (int i = 0; i < lines; ++i) text << QString(columns, QLatin1Char('0'));
        field->setPlainText(text.join(QLatin1Char('\n')));
        // Fixing the field at its size hint measures the preferred size rather than the size the
        // dialog happens to give it.
        field->setFixedSize(field->sizeHint());
        QCoreApplication::processEvents();
        int shown_lines = 0;
        // lineCount counts wrapped visual lines, so a wrapped 61-character line gives 2 for one
        // block. A scroll bar maximum of 0 means every line is visible.
        for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next()) shown_lines += b.lineCount();
        return shown_lines == lines && field->verticalScrollBar()->maximum() == 0;
    };
    EXPECT_TRUE(fits(60, 20));
    EXPECT_FALSE(fits(61, 1));
    EXPECT_FALSE(fits(1, 21));
}

// Only "この内容で判定" gives text (trimmed); cancel, Escape and closing give nothing.
TEST(ManualInputDialog, OnlyTheSubmitButtonGivesText) {
    struct Case {
        const char* name;
        std::function<void(ManualInputDialog&)> end;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"submit", [](ManualInputDialog& d) { d.submit_button()->click(); }, "請負契約書\n金額 100万円"},
        {"cancel", [](ManualInputDialog& d) { d.cancel_button()->click(); }, std::nullopt},
        {"escape",
         [](ManualInputDialog& d) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(d.field(), &escape);
         },
         std::nullopt},
        {"close", [](ManualInputDialog& d) { d.close(); }, std::nullopt},
    };
    for (const auto& c : cases) {
        QWidget parent;
        ManualInputDialog dialog(&parent);
        bool was_modal = false;
        // ask() blocks in its own modal loop, so a zero-delay timer drives the dialog once that
        // loop runs; was_modal records how ask showed it.
        QTimer::singleShot(0, &dialog, [&] {
            was_modal = dialog.isModal() && dialog.isVisible();
            // The padding includes an ideographic space and a tab; a submit trims it down to the
            // two inner lines.
            dialog.field()->setPlainText(QStringLiteral(" \u3000\n請負契約書\n金額 100万円\n\t "));
            c.end(dialog);
        });
        const std::optional<QString> got = dialog.ask();
        EXPECT_TRUE(was_modal) << c.name;
        EXPECT_EQ(got ? std::optional<std::string>(got->toStdString()) : std::nullopt, c.expected) << c.name;
        // submitted() agrees with ask: it holds a value only in the submit case.
        EXPECT_EQ(dialog.submitted().has_value(), c.expected.has_value()) << c.name;
    }
}

}  // namespace
}  // namespace orvanta
