/*
 * Drives the range selector by mouse, first with a daily range and then with a monthly one. The
 * spies live for the whole test, so each count includes the earlier clicks.
 */
#include "widgets/report_range_selector.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace report_range_selector_test {

namespace {

TEST(ReportRangeSelector, ChevronsShiftAndOnlyTheDailyLabelOpensThePicker) {
    ReportRangeSelector selector;
    QSignalSpy shifts(&selector, &ReportRangeSelector::shiftRequested);
    QSignalSpy picker(&selector, &ReportRangeSelector::datePickerRequested);

    selector.setRange(QStringLiteral("Tuesday, Mar 4, 2025"), true);
    EXPECT_FALSE(selector.labelButton()->icon().isNull());
    QTest::mouseClick(selector.labelButton(), Qt::LeftButton);
    EXPECT_EQ(picker.size(), 1);

    selector.setRange(QStringLiteral("March 2025"), false);
    EXPECT_EQ(selector.labelButton()->text(), QStringLiteral("March 2025"));
    EXPECT_TRUE(selector.labelButton()->icon().isNull());
    QTest::mouseClick(selector.labelButton(), Qt::LeftButton);
    // Still 1, the count left by the click on the daily label: the click on March 2025 added
    // nothing.
    EXPECT_EQ(picker.size(), 1);

    QTest::mouseClick(selector.backButton(), Qt::LeftButton);
    QTest::mouseClick(selector.forwardButton(), Qt::LeftButton);
    // The size is asserted first because the lines below index both emissions; the argument is the
    // step, -1 for back and 1 for forward.
    ASSERT_EQ(shifts.size(), 2);
    EXPECT_EQ(shifts[0][0].toInt(), -1);
    EXPECT_EQ(shifts[1][0].toInt(), 1);
}

} // namespace

} // namespace report_range_selector_test
