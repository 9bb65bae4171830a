#ifdef QUARN_TESTS_WITH_UI
#include "ui/focus_in_view.h"
#include "ui/keyboard_activation.h"
#endif

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Screens render offscreen and per-user folders point at a throwaway test location.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quarn-tests"));
#ifdef QUARN_TESTS_WITH_UI
    // Screens are tested with the application's own handling of Enter and of the focus.
    KeyboardActivation::install();
    FocusInView::install();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
