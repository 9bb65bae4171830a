#include "widgets/time_picker_dialog.h"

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
    QTest::mouseClick(picker.findChild<QToolButton*>(QStringLiteral("timePickerHoursUp")), Qt::LeftButton);
    QTest::mouseClick(picker.findChild<QToolButton*>(QStringLiteral("timePickerMinutesUp")), Qt::LeftButton);
    EXPECT_EQ(picker.time(), QTime(0, 0));
    EXPECT_EQ(picker.findChild<QSpinBox*>(QStringLiteral("timePickerHours"))->text(), QStringLiteral("00"));
    QTest::mouseClick(picker.findChild<QToolButton*>(QStringLiteral("timePickerMinutesDown")),
                      Qt::LeftButton);
    EXPECT_EQ(picker.time(), QTime(0, 59));
}

} // namespace

} // namespace time_picker_dialog_test
