#pragma once

#include <QApplication>

#include <cassert>

// The one application object of the benchmarks, drawing offscreen: main makes it before any benchmark
// runs and keeps it until everything they made once is gone.
inline QApplication& offscreenApplication() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    assert(app && "made by the benchmarks' main");
    return *app;
}
