#include "controllers/calendar/calendar_drag_drop.h"

#include "fakes/qstring_printer.h"
#include "fakes/time_zone_guard.h"

#include <gtest/gtest.h>

namespace calendar_drag_drop_test {

namespace D = CalendarDragDrop;

namespace {

DateTime at(int month, int day, int h, int m = 0) {
    return DateTime::local(2026, month, day, h, m);
}

Task timed(DateTime start, DateTime end, std::optional<int> estimate = std::nullopt) {
    Task t({});
    t.id = QStringLiteral("t");
    t.title = QStringLiteral("Write");
    t.status = QStringLiteral("scheduled");
    t.scheduledStart = start;
    t.scheduledEnd = end;
    t.estimatedDurationMinutes = estimate;
    return t;
}

Task backlog(std::optional<int> estimate) {
    Task t({});
    t.id = QStringLiteral("b");
    t.title = QStringLiteral("Plan");
    t.status = QStringLiteral("backlog");
    t.estimatedDurationMinutes = estimate;
    return t;
}

} // namespace

TEST(CalendarDragDrop, SnapsDistancesToFiveMinutesHalvesAwayFromZero) {
    const std::vector<std::pair<double, int>> cases{{0, 0},   {2.4, 0}, {2.5, 5}, {-2.5, -5},
                                                    {37, 35}, {38, 40}, {62, 60}, {-60, -60}};
    for (const auto& [dy, minutes] : cases)
        EXPECT_EQ(D::snapMinutes(dy), minutes) << dy;
}

TEST(CalendarDragDrop, MovesKeepTheLengthAndStayWithinTheDropDay) {
    struct Case {
        DateTime start;
        DateTime end;
        DateTime dropDay;
        double dy;
        DateTime expected;
    };
    const std::vector<Case> cases{
        {at(3, 2, 9), at(3, 2, 10), at(3, 2, 0), 37, at(3, 2, 9, 35)},
        {at(3, 2, 9), at(3, 2, 10), at(3, 2, 0), 2, at(3, 2, 9)}, // still stored at its own start
        {at(3, 2, 23, 50), at(3, 3, 0, 10), at(3, 2, 0), 30, at(3, 2, 23, 55)}, // last slot
        {at(3, 2, 0, 10), at(3, 2, 0, 40), at(3, 2, 0), -60, at(3, 2, 0)},      // first slot
        {at(3, 2, 9), at(3, 2, 10), at(3, 4, 0), 0, at(3, 4, 9)},               // sideways in the week view
    };
    for (const Case& c : cases) {
        const Task moved = D::movedTask(timed(c.start, c.end), c.dropDay, D::snapMinutes(c.dy));
        EXPECT_EQ(*moved.scheduledStart, c.expected) << c.dy;
        EXPECT_EQ(moved.scheduledStart->microsecondsTo(*moved.scheduledEnd), c.start.microsecondsTo(c.end));
    }
}

TEST(CalendarDragDrop, MovesOnAClockChangeDayKeepTheClockTime) {
    TimeZoneGuard zone("Europe/Berlin");
    // 29 March 2026: the clocks go from 02:00 to 03:00.
    const Task task = timed(DateTime::local(2026, 3, 29, 9), DateTime::local(2026, 3, 29, 10));
    EXPECT_EQ(*D::movedTask(task, DateTime::local(2026, 3, 29), 0).scheduledStart,
              DateTime::local(2026, 3, 29, 9));
    EXPECT_EQ(*D::movedTask(task, DateTime::local(2026, 3, 30), 15).scheduledStart,
              DateTime::local(2026, 3, 30, 9, 15));
}

TEST(CalendarDragDrop, DropsLandOnTheSlotUnderTheImageTopEdge) {
    const DateTime now = at(3, 1, 8);
    struct Case {
        double y;
        std::optional<int> estimate;
        DateTime time;
        DateTime start;
        DateTime end;
    };
    const std::vector<Case> cases{
        {617.4, 45, at(3, 2, 10, 17), at(3, 2, 10, 15), at(3, 2, 11)},
        {617.4, std::nullopt, at(3, 2, 10, 17), at(3, 2, 10, 15), at(3, 2, 10, 45)},
        {0, std::nullopt, at(3, 2, 0), at(3, 2, 0), at(3, 2, 0, 30)},      // first slot
        {1439.4, 15, at(3, 2, 23, 59), at(3, 2, 23, 45), at(3, 3, 0)},     // last slot
        {1439.6, std::nullopt, at(3, 3, 0), at(3, 3, 0), at(3, 3, 0, 30)}, // across midnight
    };
    for (const Case& c : cases) {
        const DateTime time = D::dropTime(at(3, 2, 0), c.y);
        EXPECT_EQ(time, c.time) << c.y;
        const Task copy = D::droppedCopy(backlog(c.estimate), QStringLiteral("new"), time, now);
        EXPECT_EQ(copy.id, QStringLiteral("new"));
        EXPECT_EQ(copy.status, QStringLiteral("scheduled"));
        EXPECT_EQ(*copy.scheduledStart, c.start) << c.y;
        EXPECT_EQ(*copy.scheduledEnd, c.end) << c.y;
    }
}

TEST(CalendarDragDrop, DropsOnAClockChangeDayLandUnderThePointer) {
    TimeZoneGuard zone("Europe/Berlin");
    // On 29 March 2026 the column's y 600 is ten elapsed hours after midnight: 11:00 on the clock.
    const DateTime day = DateTime::local(2026, 3, 29);
    const DateTime time = D::dropTime(day, 607);
    EXPECT_EQ(time, DateTime::local(2026, 3, 29, 11, 7));
    const Task copy = D::droppedCopy(backlog(std::nullopt), QStringLiteral("n"), time, day);
    EXPECT_EQ(*copy.scheduledStart, DateTime::local(2026, 3, 29, 11));
}

TEST(CalendarDragDrop, ResizesSnapAndKeepFifteenMinutes) {
    const Task hour = timed(at(3, 2, 9), at(3, 2, 10));
    const Task tenMinutes = timed(at(3, 2, 9), at(3, 2, 9, 10));
    struct Case {
        const Task* task;
        double dy;
        int delta;
    };
    const std::vector<Case> cases{
        {&hour, 12, 10},     {&hour, 13, 15},      {&hour, -50, -45},
        {&hour, 2000, 1440}, {&tenMinutes, -3, 5}, {&tenMinutes, -400, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(D::resizeDeltaMinutes(*c.task, c.dy), c.delta) << c.dy;
    EXPECT_EQ(D::resizedEnd(hour, 0), std::nullopt);
    EXPECT_EQ(D::resizedEnd(hour, -45), at(3, 2, 9, 15));
}

TEST(CalendarDragDrop, PillShowsTheMovedRange) {
    EXPECT_EQ(D::pillText(at(3, 2, 9), at(3, 2, 10), 35), QStringLiteral("9:35 AM \u2013 10:35 AM"));
}

} // namespace calendar_drag_drop_test
