// Screenshots of the main window for the docs (scripts/render-window.sh): one document, then a
// related set, each run as the window runs it, saved as PNG pictures of tab 1 and of the set's
// tab 3. Built with the widget tests; not installed.
//
//   orvanta_window_shots OUTDIR SINGLE_FILE SET_FILE...

#include <QApplication>
#include <QEventLoop>
#include <QTabWidget>
#include <functional>
#include <iostream>
#include <utility>

#include "app/ui/file_drop_area.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/result_panel.hpp"
#include "app/ui/ui_style.hpp"

namespace {

// Starts a run through `start` and waits until the window shows its outcome.
bool run(orvanta::MainWindow& window, const std::function<void()>& start) {
    QEventLoop loop;
    QObject::connect(&window, &orvanta::MainWindow::run_finished, &loop, &QEventLoop::quit);
    start();
    if (window.is_running()) loop.exec();
    return window.result_panel()->current_result() != nullptr;
}

bool save(orvanta::MainWindow& window, int tab, const QString& path) {
    window.result_panel()->tabs()->setCurrentIndex(tab);
    // Lets the window lay out and paint what the tab shows.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // Quality 0 is the PNG writer's strongest compression.
    if (!window.grab().save(path, nullptr, 0)) {
        std::cerr << "orvanta_window_shots: cannot write " << path.toStdString() << "\n";
        return false;
    }
    std::cout << path.toStdString() << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: orvanta_window_shots OUTDIR SINGLE_FILE SET_FILE...\n";
        return 2;
    }
    QApplication app(argc, argv);
    orvanta::apply_ui_style(app);
    orvanta::WindowDialogs dialogs;
    dialogs.message = [](QWidget*, orvanta::WindowDialogs::Box, const QString& title, const QString& text) {
        std::cerr << title.toStdString() << ": " << text.toStdString() << "\n";
    };
    orvanta::MainWindow window(std::move(dialogs));
    window.show();
    QCoreApplication::processEvents();
    if (!window.rules_loaded()) return 1;

    const QString out = QString::fromLocal8Bit(argv[1]);
    QStringList set;
    for (int i = 3; i < argc; ++i) set << QString::fromLocal8Bit(argv[i]);
    const QString single = QString::fromLocal8Bit(argv[2]);
    const bool ok = run(window,
                        [&] {
                            window.file_area()->set_path(single);
                            window.on_run();
                        }) &&
                    save(window, 0, out + "/window-single.png") &&
                    run(window, [&] { window.file_area()->accept_picked(set); }) &&
                    save(window, 0, out + "/window-set.png") && save(window, 2, out + "/window-set-relations.png");
    return ok ? 0 : 1;
}
