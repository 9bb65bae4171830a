/*
 * Clicks one segment of the interval selector and checks that the signal, the selected value and
 * the bold caption all agree on it.
 */
#include "widgets/report_interval_selector.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace report_interval_selector_test {

namespace {

TEST(ReportIntervalSelector, ATappedSegmentBecomesTheSelectedIntervalAndIsReported) {
    ReportIntervalSelector selector;
    QStringList captions;
    for (ReportInterval interval : kReportIntervals)
        captions << selector.segment(interval)->text();
    // The segments are looked up by interval, so this pins the order of kReportIntervals as well
    // as the wording.
    EXPECT_EQ(captions, QStringList({"Daily", "Weekly", "Monthly", "Yearly"}));

    // The spy must exist before the click, since it records only what is emitted once it is
    // connected.
    QSignalSpy reported(&selector, &ReportIntervalSelector::intervalSelected);
    QTest::mouseClick(selector.segment(ReportInterval::yearly), Qt::LeftButton);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0][0].value<ReportInterval>(), ReportInterval::yearly);
    EXPECT_EQ(selector.selected(), ReportInterval::yearly);
    EXPECT_TRUE(selector.segment(ReportInterval::yearly)->styleSheet().contains(QStringLiteral("bold")));
    EXPECT_FALSE(selector.segment(ReportInterval::daily)->styleSheet().contains(QStringLiteral("bold")));
}

} // namespace

} // namespace report_interval_selector_test
