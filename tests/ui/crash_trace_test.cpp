#include "ui/crash_trace.h"

#include "platform/log/fatal_trace.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace crash_trace_test {

namespace {

// Counts the key presses the field is given, as the fatal line's watcher should count them: once each.
class CountingField : public QLineEdit {
  public:
    int presses = 0;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++presses;
        QLineEdit::keyPressEvent(event);
    }
};

// A key press typed by the user, and the same press as a screen reader's bridge hands it back (posted to
// the window again, no longer spontaneous): both are named as the last action, for the focused field.
TEST(CrashTrace, NotesAKeyPressTheAccessibilityBridgeHandsBack) {
    CrashTrace trace;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new CountingField;
    field->setObjectName(QStringLiteral("themeField"));
    layout->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));

    FatalTrace::noteAction(QString());
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(FatalTrace::lastAction(), QStringLiteral("Down on QLineEdit themeField"));

    FatalTrace::noteAction(QStringLiteral("none yet"));
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    const int before = field->presses;
    QCoreApplication::postEvent(handle, new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->presses == before + 1; }));
    EXPECT_EQ(FatalTrace::lastAction(), QStringLiteral("Up on QLineEdit themeField"));
}

} // namespace

} // namespace crash_trace_test
