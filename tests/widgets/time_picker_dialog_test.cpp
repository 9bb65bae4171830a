/*
 * Drives a time picker dialog through its child widgets, found by object name, and reads the
 * outcome back from time() and the displayed texts. One test covers wrapping on the default clock,
 * the other the 12-hour clock with its period button and the roles of the two dialog buttons.
 * Renaming a child makes findChild return null here.
 */
#include "widgets/time_picker_dialog.h"

#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace time_picker_dialog_test {

namespace {

TEST(TimePickerDialogTest, StartsAtTheGivenTimeAndItsArrowsWrapAround) {
    TimePickerDialog picker(QTime(23, 59), QStringLiteral("End Time"));
    EXPECT_EQ(picker.time(), QTime(23, 59));
    EXPECT_EQ(picker.findChild<QSpinBox*>(QStringLiteral("timePickerMinutes"))->text(), QStringLiteral("59"));
    // From 23:59 the hour wraps to 0 and then the minute wraps to 0 without carrying into the
    // hour; a carry would give 1:00.
    QTest::mouseClick(picker.findChild<QToolButton*>(QStringLiteral("timePickerHoursUp")), Qt::LeftButton);
    QTest::mouseClick(picker.findChild<QToolButton*>(QStringLiteral("timePickerMinutesUp")), Qt::LeftButton);
    EXPECT_EQ(picker.time(), QTime(0, 0));
    EXPECT_EQ(picker.findChild<QSpinBox*>(QStringLiteral("timePickerHours"))->text(), QStringLiteral("00"));
    // Going down does not borrow either: 0:00 becomes 0:59, not 23:59.
    QTest::mouseClick(picker.findChild<QToolButton*>(QStringLiteral("timePickerMinutesDown")),
                      Qt::LeftButton);
    EXPECT_EQ(picker.time(), QTime(0, 59));
}

// A field written on a 12-hour clock gets hours 1 to 12 with AM and PM; OK is the main button.
TEST(TimePickerDialogTest, ATwelveHourFieldPicksOnATwelveHourClock) {
    EXPECT_EQ(TimePickerDialog::clockOf(QLocale(QStringLiteral("en_US"))), TimePickerDialog::Clock::h12);
    EXPECT_EQ(TimePickerDialog::clockOf(QLocale(QStringLiteral("de"))), TimePickerDialog::Clock::h24);

    // The picker gets a pointer to this locale, so it is declared first and outlives the dialog.
    const QLocale english(QStringLiteral("en_US"));
    TimePickerDialog picker(QTime(0, 30), QStringLiteral("Start Time"), nullptr, TimePickerDialog::Clock::h12,
                            &english);
    auto* hours = picker.findChild<QSpinBox*>(QStringLiteral("timePickerHours"));
    auto* period = picker.findChild<QPushButton*>(QStringLiteral("timePickerPeriod"));
    ASSERT_TRUE(hours && period);
    EXPECT_EQ(hours->minimum(), 1);
    EXPECT_EQ(hours->maximum(), 12);
    // Half past midnight is shown as 12:30 AM, since hour 0 does not exist on this clock.
    EXPECT_EQ(hours->text(), QStringLiteral("12"));
    EXPECT_EQ(period->text(), QStringLiteral("AM"));
    QTest::mouseClick(period, Qt::LeftButton);
    EXPECT_EQ(period->text(), QStringLiteral("PM"));
    EXPECT_EQ(picker.time(), QTime(12, 30));
    // The hour steps from 12 to 1 and the period stays PM, so 12:30 becomes 13:30.
    QTest::mouseClick(picker.findChild<QToolButton*>(QStringLiteral("timePickerHoursUp")), Qt::LeftButton);
    EXPECT_EQ(picker.time(), QTime(13, 30));

    EXPECT_TRUE(picker.findChild<QPushButton*>(QStringLiteral("timePickerOk"))->isDefault());
    auto* cancel = picker.findChild<QPushButton*>(QStringLiteral("timePickerCancel"));
    EXPECT_TRUE(cancel->isFlat());
    EXPECT_FALSE(cancel->isDefault());
}

} // namespace

} // namespace time_picker_dialog_test
