// The desktop program: one main window over the determination core.

#include <QApplication>
#include <QByteArrayList>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/text_util.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/ui_style.hpp"

namespace {

constexpr std::string_view USAGE =
    "usage: orvanta [--smoke]\n"
    "  Opens the desktop window (needs a display; the command line is orvanta-cli).\n"
    "  --smoke   start the window, load the shipped rules, print the status line and quit\n"
    "            (exit 0 when the rules loaded)\n"
    "  --help    this text\n";

// Calls back once, when the watched widget is first painted.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<void()> then) : then_(std::move(then)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            // Queued: the paint itself finishes first.
            QTimer::singleShot(0, this, std::exchange(then_, nullptr));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> then_;
};

constexpr std::string_view USE_THE_CLI = "ウィンドウは開けません。コマンドラインは orvanta-cli を使ってください。";

// Qt aborts when no platform can be opened; say so in one line instead.
bool display_available() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Always opens: the program lands on it only when every platform asked for failed.
constexpr const char* FALLBACK_PLATFORM = "offscreen";

// The platforms to try, in order, as Qt would pick them (Debian's Qt: Wayland when its display is
// set, else X11), unless the environment names them.
QByteArray wanted_platforms() {
    QByteArray wanted = qgetenv("QT_QPA_PLATFORM");
    if (!wanted.isEmpty()) return wanted;
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QByteArray("xcb") : QByteArray("wayland;xcb");
}

bool asks_for_fallback(const QByteArray& platforms) {
    for (const QByteArray& entry : platforms.split(';')) {
        if (entry.split(':').value(0).trimmed().toLower() == FALLBACK_PLATFORM) return true;
    }
    return false;
}

// Qt's messages while it tries the platforms: kept back, and shown only when a display opened
// (a display that cannot be opened is said in the program's own one line).
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::vector<HeldMessage> held_messages;

void hold_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    held_messages.push_back({type, context.category != nullptr ? context.category : "", text});
}

// To the handler in place again.
void release_held_messages() {
    for (const auto& m : held_messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
        qt_message_output(m.type, context, m.text);
    }
    held_messages.clear();
}

// "DISPLAY=:99、WAYLAND_DISPLAY=…" for what is set, shown safely.
std::string display_names() {
    std::string names;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (qEnvironmentVariableIsEmpty(name)) continue;
        if (!names.empty()) names += "、";
        names += std::string(name) + "=" + orvanta::escape_controls(qgetenv(name).toStdString());
    }
    return names;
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
        std::cerr << "orvanta: 画面がありません（DISPLAY / WAYLAND_DISPLAY が未設定）。" << USE_THE_CLI << "\n";
        return EXIT_FAILURE;
    }

    // The platforms go to Qt as its -platform argument (not through the environment, which the
    // reader and the browser inherit), with the fallback last so that a display that cannot be
    // opened ends here instead of in Qt's abort.
    const QByteArray wanted = wanted_platforms();
    const bool fallback_added = !asks_for_fallback(wanted);
    std::string platforms = wanted.toStdString();
    if (fallback_added) platforms += std::string(";") + FALLBACK_PLATFORM;
    std::string platform_option = "-platform";
    std::vector<char*> qt_args{argv[0], platform_option.data(), platforms.data(), nullptr};
    int qt_argc = static_cast<int>(qt_args.size()) - 1;

    const QtMessageHandler previous_handler = qInstallMessageHandler(hold_message);
    QApplication app(qt_argc, qt_args.data());
    qInstallMessageHandler(previous_handler);
    if (fallback_added && QGuiApplication::platformName() == QLatin1String(FALLBACK_PLATFORM)) {
        held_messages.clear();
        std::cerr << "orvanta: 画面に接続できません（" << display_names() << "）。" << USE_THE_CLI << "\n";
        return EXIT_FAILURE;
    }
    release_held_messages();
    orvanta::apply_ui_style(app);
    orvanta::MainWindow window(orvanta::WindowDialogs::platform());
    const auto built = std::chrono::steady_clock::now();
    window.show();
    if (!smoke) return QApplication::exec();

    // Shown and painted once, then quit: a start-up that breaks fails here instead of on a user's
    // desk. The times are from the start of main.
    const auto ms = [&](std::chrono::steady_clock::time_point at) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(at - started).count();
    };
    FirstPaint painted([&] {
        std::cout << window.status_text().toStdString() << "\n"
                  << "start-up: " << ms(std::chrono::steady_clock::now()) << " ms to the first paint (rules loaded at "
                  << ms(built) << " ms)\n";
        QApplication::exit(window.rules_loaded() ? EXIT_SUCCESS : EXIT_FAILURE);
    });
    window.installEventFilter(&painted);
    return QApplication::exec();
}
