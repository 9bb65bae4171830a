#include "ui/dismissible_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace dismissible_dialog_test {

namespace {

void settle() {
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// The window behind the dialog takes no input while the dialog is shown; a press on it closes the
// dialog as Cancel would, and nothing else does.
TEST(DismissibleDialog, APressOnTheWindowBehindRejectsItAndReachesNothingThere) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("behind"));
    auto* field = new QLineEdit;
    layout->addWidget(button);
    layout->addWidget(field);
    window.resize(400, 300);
    window.show();
    QSignalSpy clicked(button, &QPushButton::clicked);

    auto* dialog = new DismissibleDialog(&window);
    auto* inside = new QLineEdit(dialog);
    QSignalSpy rejected(dialog, &QDialog::rejected);
    dialog->open();
    settle();

    QTest::keyClicks(field, "x");
    QTest::mouseClick(inside, Qt::LeftButton);
    QTest::keyClicks(inside, "typed");
    settle();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(inside->text(), "typed");
    EXPECT_EQ(rejected.count(), 0);

    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(dialog->isVisible());

    // Closed, it blocks nothing.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

} // namespace

} // namespace dismissible_dialog_test
