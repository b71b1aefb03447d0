// The desktop program: one main window over the determination core.

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "app/ui/main_window.hpp"
#include "app/ui/ui_style.hpp"

namespace {

constexpr std::string_view USAGE =
    "usage: orvanta [--smoke]\n"
    "  Opens the desktop window (needs a display; the command line is orvanta-cli).\n"
    "  --smoke   start the window, load the shipped rules, print the status line and quit\n"
    "            (exit 0 when the rules loaded)\n"
    "  --help    this text\n";

// Qt aborts when no platform can be opened; say so in one line instead.
bool display_available() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    bool smoke = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << USAGE;
            return EXIT_SUCCESS;
        }
        if (arg == "--smoke") {
            smoke = true;
        } else {
            std::cerr << "orvanta: 不明な引数です: " << arg << "\n" << USAGE;
            return 2;
        }
    }
    if (!display_available()) {
        std::cerr << "orvanta: 画面がありません（DISPLAY / WAYLAND_DISPLAY が未設定）。ウィンドウは開けません。"
                     "コマンドラインは orvanta-cli を使ってください。\n";
        return EXIT_FAILURE;
    }

    QApplication app(argc, argv);
    orvanta::apply_ui_style(app);
    orvanta::MainWindow window(orvanta::WindowDialogs::platform());
    window.show();
    if (!smoke) return QApplication::exec();

    // Shown, then quit at once: a start-up that breaks fails here instead of on a user's desk.
    QTimer::singleShot(0, &app, [&] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::cout << window.status_text().toStdString() << "\n"
                  << "start-up: " << ms << " ms\n";
        QApplication::exit(window.rules_loaded() ? EXIT_SUCCESS : EXIT_FAILURE);
    });
    return QApplication::exec();
}
