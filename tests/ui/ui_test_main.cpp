// The widget tests' entry: one QApplication for every test, on the offscreen platform unless the
// caller chose one (the tests never need a screen, and the test discovery runs without one).

#include <gtest/gtest.h>

#include <QApplication>

#include "app/ui/ui_style.hpp"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    orvanta::apply_ui_style(app);
    return RUN_ALL_TESTS();
}
