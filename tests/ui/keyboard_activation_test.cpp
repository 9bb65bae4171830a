/*
 * Sends real key events to focused buttons and counts their clicked signals, to pin down which
 * button Enter presses. Each test constructs a KeyboardActivation before its widgets and never
 * calls it again; being alive is all it has to do. The window must be active and the control
 * focused before a key is sent.
 */
#include "ui/keyboard_activation.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace keyboard_activation_test {

namespace {

// Activation comes after show() because setFocus() gives a widget the keyboard focus only once its
// window is the active one.
void showActive(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
}

// Enter or Return on a focused button, each press clicks it once: a plain push button, a tool button
// and a check box alike, as Space does.
TEST(KeyboardActivation, EnterClicksTheFocusedButtonAsSpaceDoes) {
    KeyboardActivation activation;
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* push = new QPushButton(QStringLiteral("Don't have an account? Sign up"));
    auto* tool = new QToolButton;
    tool->setText(QStringLiteral("Recheck"));
    auto* toggle = new QPushButton(QStringLiteral("Weekly"));
    toggle->setCheckable(true);
    for (QWidget* w : {static_cast<QWidget*>(push), static_cast<QWidget*>(tool), static_cast<QWidget*>(toggle)}) {
        w->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(w);
    }
    showActive(&window);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(push), static_cast<QAbstractButton*>(tool),
                                    static_cast<QAbstractButton*>(toggle)}) {
        button->setFocus(Qt::TabFocusReason);
        // A new spy for each button starts from zero, so the expected 2 is one click from Return
        // plus one from the keypad's Enter, which Qt reports as a different key code.
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(clicked.size(), 2) << button->text().toStdString();
    }
    EXPECT_FALSE(toggle->isChecked()) << "checked by the first Enter, unchecked by the second";
}

// A dialog keeps its default button: Enter in a field presses the default, Enter on another focused
// button presses that one.
TEST(KeyboardActivation, ADialogsDefaultButtonStillAnswersEnterInAField) {
    KeyboardActivation activation;
    QDialog dialog;
    auto* layout = new QHBoxLayout(&dialog);
    auto* field = new QLineEdit;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused auto-default
    // button takes Enter by itself. With that off, QDialog alone would send Enter to OK, so the
    // last check depends on the activation.
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    layout->addWidget(field);
    layout->addWidget(cancel);
    layout->addWidget(ok);
    showActive(&dialog);
    QSignalSpy cancelled(cancel, &QPushButton::clicked);
    QSignalSpy accepted(ok, &QPushButton::clicked);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(accepted.size(), 1);
    EXPECT_EQ(cancelled.size(), 0);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    cancel->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cancel, Qt::Key_Return);
    EXPECT_EQ(cancelled.size(), 1) << "the focused button, not the default";
    // The spies run on across both key presses: this 1 is still the click from the field.
    EXPECT_EQ(accepted.size(), 1);
}

} // namespace

} // namespace keyboard_activation_test
