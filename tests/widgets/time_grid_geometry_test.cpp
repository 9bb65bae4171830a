/*
 * Pins down the arithmetic of a day grid that draws one pixel per minute from midnight. The
 * helpers build local times in one month and wrap them in a task slot or an external event, and
 * the tests compare the rectangles made from them with figures worked out by hand. The remaining
 * tests go the other way, from pixels to times and blocks, or check labels, colours, height
 * thresholds and the scroll offset. No widget is created and no state passes between tests.
 */
#include "widgets/time_grid_geometry.h"

#include "fakes/qstring_printer.h"

#include <gtest/gtest.h>

namespace time_grid_geometry_test {

namespace {

using namespace TimeGridGeometry;

DateTime at(int day, int h, int m = 0) {
    return DateTime::local(2026, 3, day, h, m);
}

// The defaults describe a task alone in its column; column counts from 0 and count is how many
// sub-columns share the width.
TaskColumnSlot slot(DateTime start, DateTime end, int column = 0, int count = 1) {
    Task t({});
    t.id = QStringLiteral("t");
    t.scheduledStart = start;
    t.scheduledEnd = end;
    return TaskColumnSlot{t, column, count};
}

ExternalCalendarEvent event(DateTime start, DateTime end) {
    ExternalCalendarEvent e;
    e.id = QStringLiteral("e");
    e.start = start;
    e.end = end;
    return e;
}

TEST(TimeGridGeometry, BlocksStandAtTheirMinutesAndAreAtLeastFourPixelsHigh) {
    const DateTime day = at(2, 0);
    const struct {
        DateTime start, end;
        double top, height;
    } cases[] = {
        {at(2, 9), at(2, 10, 30), 540, 90},
        {at(2, 9), at(2, 9, 5), 540, 5},
        {at(2, 9), at(2, 9, 1), 540, 4},
        {at(2, 23, 30), at(3, 0, 30), 1410, 30}, // cut off at the bottom edge
    };
    // Height is the length in minutes with a floor of 4, so a 1-minute task gets 4 px while a
    // 5-minute one keeps its 5.
    for (const auto& c : cases) {
        const QRectF r = taskBlock(day, slot(c.start, c.end), 306, false);
        EXPECT_DOUBLE_EQ(r.top(), c.top);
        EXPECT_DOUBLE_EQ(r.height(), c.height);
    }
    // An event from 22:00 to 02:00 stands in both days.
    const ExternalCalendarEvent overnight = event(at(2, 22), at(3, 2));
    // The day argument picks the part: 22:00 gives top 1320 with 120 minutes left on the first
    // day, and the next day starts it at 0 for the other 120.
    EXPECT_EQ(eventBlock(day, overnight, 306).top(), 1320);
    EXPECT_EQ(eventBlock(day, overnight, 306).height(), 120);
    EXPECT_EQ(eventBlock(at(3, 0), overnight, 306).top(), 0);
    EXPECT_EQ(eventBlock(at(3, 0), overnight, 306).height(), 120);
    // A resize in progress draws the moved end.
    EXPECT_EQ(taskBlock(day, slot(at(2, 9), at(2, 10)), 306, false, at(2, 10, 45)).height(), 105);
}

TEST(TimeGridGeometry, OverlappingTasksShareTheColumn) {
    const DateTime day = at(2, 0);
    // Three overlapping tasks in a 306 px column without events: 100 px sub-columns.
    for (int c = 0; c < 3; ++c) {
        // A third of 306 − 6 is 100, so column 2 starts at 2 + 200 = 202 and ends at 300, 2 px
        // short of the next step.
        const QRectF r = taskBlock(day, slot(at(2, 9), at(2, 10), c, 3), 306, false);
        EXPECT_DOUBLE_EQ(r.left(), 2 + 100 * c);
        EXPECT_DOUBLE_EQ(r.width(), 98);
    }
    // With an event the tasks keep T = 163: S = 54.33…, and the event starts at 169.
    const QRectF second = taskBlock(day, slot(at(2, 9), at(2, 10), 1, 3), 306, true);
    EXPECT_NEAR(second.left(), 163.0 / 3 + 2, 1e-9);
    EXPECT_NEAR(second.width(), 163.0 / 3 - 2, 1e-9);
    EXPECT_DOUBLE_EQ(eventBlock(day, event(at(2, 9), at(2, 10)), 306).left(), 169);
    EXPECT_DOUBLE_EQ(eventBlock(day, event(at(2, 9), at(2, 10)), 306).right(), 302);
    // Alone: 2 px from the left, 4 from the right; beside events, T wide.
    EXPECT_DOUBLE_EQ(taskBlock(day, slot(at(2, 9), at(2, 10)), 306, false).right(), 302);
    EXPECT_DOUBLE_EQ(taskBlock(day, slot(at(2, 9), at(2, 10)), 306, true).width(), 163);
    // A task without scheduled times has no place in the grid and yields a null rectangle.
    EXPECT_TRUE(taskBlock(day, TaskColumnSlot{Task({}), 0, 1}, 306, false).isNull());
}

TEST(TimeGridGeometry, PixelsToTimesAndSnapping) {
    EXPECT_EQ(timeAt(at(2, 0), 607), at(2, 10, 7));
    // Positions outside the day are clamped: above the top means midnight, below the bottom means
    // the next midnight.
    EXPECT_EQ(timeAt(at(2, 0), -20), at(2, 0));
    EXPECT_EQ(timeAt(at(2, 0), 2000), at(3, 0));
    // Snapping rounds down, not to the nearest step: 614.9 with step 5 gives 610 although 615 is
    // closer.
    const std::tuple<double, int, int> snaps[] = {{607, 15, 600}, {615, 15, 615}, {614.9, 5, 610}, {3, 5, 0}};
    for (const auto& [minutes, step, snapped] : snaps)
        EXPECT_EQ(snapMinutes(minutes, step), snapped) << minutes;
}

TEST(TimeGridGeometry, HitTestsPreferTheBlockDrawnLast) {
    const std::vector<PlacedBlock> blocks{{"under", QRectF(2, 540, 300, 60)},
                                          {"over", QRectF(2, 570, 300, 60)}};
    // Both blocks cover y 570 to 600; the later entry in the list wins there.
    EXPECT_EQ(taskAt(blocks, {10, 580}), QStringLiteral("over"));
    EXPECT_EQ(taskAt(blocks, {10, 550}), QStringLiteral("under"));
    EXPECT_FALSE(taskAt(blocks, {10, 700}));
    // The handle lies along the bottom edge: the block ends at 600, so 598 grabs it and 580 does
    // not.
    EXPECT_TRUE(onResizeHandle(blocks[0].rect, {10, 598}));
    EXPECT_FALSE(onResizeHandle(blocks[0].rect, {10, 580}));
}

TEST(TimeGridGeometry, TextsAndColours) {
    const std::pair<int, const char*> hours[] = {{0, "12 AM"}, {1, "1 AM"},  {11, "11 AM"},
                                                 {12, "Noon"}, {13, "1 PM"}, {23, "11 PM"}};
    for (const auto& [h, text] : hours)
        EXPECT_EQ(hourLabel(h), QString::fromLatin1(text));
    EXPECT_EQ(parseHexColor(QStringLiteral("#10ac84")), QColor(0x10, 0xac, 0x84));
    EXPECT_EQ(parseHexColor(QStringLiteral("10AC84")), QColor(0x10, 0xac, 0x84));
    // Only six hex digits with an optional # are accepted; 0x1234 has six characters, but x is not
    // a digit.
    for (const char* bad : {"#abc", "#ff10ac84", "0x1234", "#12345g"})
        EXPECT_FALSE(parseHexColor(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(parseHexColor(std::nullopt));
    EXPECT_FALSE(showsTimeRange(21));
    EXPECT_TRUE(showsTimeRange(22));
    // Tracked time needs both a height of at least 34 and something tracked.
    EXPECT_FALSE(showsTracked(33, 60));
    EXPECT_FALSE(showsTracked(40, 0));
    EXPECT_TRUE(showsTracked(34, 60));
}

TEST(TimeGridGeometry, ScrollToNowCentresWithinTheBox) {
    // Half the 600 px box is put above now, then clamped to 0..840: minute 10 gives −290, so 0;
    // minute 1430 gives 1130, so 840; noon gives 720 − 300 = 420.
    EXPECT_EQ(scrollToNow(at(2, 0, 10), 600, 840), 0);
    EXPECT_EQ(scrollToNow(at(2, 23, 50), 600, 840), 840);
    EXPECT_EQ(scrollToNow(at(2, 12), 600, 840), 420);
}

} // namespace

} // namespace time_grid_geometry_test
