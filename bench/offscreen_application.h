#pragma once

#include <QApplication>

// The one application object of the benchmarks that build screens, drawing offscreen.
inline QApplication& offscreenApplication() {
    static int argc = 1;
    static char name[] = "quarn_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}
