#include "controllers/calendar/calendar_month_year.h"

#include "fakes/qstring_printer.h"

#include <gtest/gtest.h>

namespace calendar_month_year_test {

namespace M = CalendarMonthYear;

namespace {

Task startingAt(const char* id, DateTime start, DateTime end) {
    Task t({});
    t.id = QString::fromLatin1(id);
    t.title = QString::fromLatin1(id);
    t.status = QStringLiteral("completed");
    t.scheduledStart = start;
    t.scheduledEnd = end;
    return t;
}

} // namespace

TEST(CalendarMonthYear, MonthsHaveFourToSixWeekRows) {
    // February 2026 starts on a Sunday and has 28 days; August 2026 starts on a Saturday.
    EXPECT_EQ(M::weekRows(2026, 2), 4);
    EXPECT_EQ(M::dayOfCell(2026, 2, 0), 1);
    EXPECT_EQ(M::weekRows(2026, 8), 6);
    EXPECT_EQ(M::dayOfCell(2026, 8, 5), 0); // a filler
    EXPECT_EQ(M::dayOfCell(2026, 8, 6), 1);
    EXPECT_EQ(M::weekRows(2026, 3), 5);
}

TEST(CalendarMonthYear, TasksGoToTheirStartDayEarliestFirst) {
    std::vector<Task> tasks;
    for (int h : {15, 9, 11, 8, 20})
        tasks.push_back(startingAt(QByteArray::number(h).constData(), DateTime::local(2026, 3, 4, h),
                                   DateTime::local(2026, 3, 4, h, 30)));
    tasks.push_back(startingAt("late", DateTime::local(2026, 3, 31, 23), DateTime::local(2026, 4, 1, 1)));
    tasks.push_back(startingAt("before", DateTime::local(2026, 2, 28, 22), DateTime::local(2026, 3, 1, 2)));
    Task unscheduled({});
    unscheduled.id = QStringLiteral("none");
    tasks.push_back(unscheduled);

    const auto byDay = M::tasksByDay(tasks, 2026, 3);
    ASSERT_EQ(byDay.size(), 2u);
    QStringList day4;
    for (const Task& t : byDay.at(4))
        day4 << *t.id;
    EXPECT_EQ(day4, (QStringList{"8", "9", "11", "15", "20"}));
    EXPECT_EQ(*byDay.at(31).front().id, QStringLiteral("late"));
}

TEST(CalendarMonthYear, DaysAreShadedRelativeToTheBusiestDay) {
    EXPECT_EQ(M::maxCount({}), 0);
    EXPECT_EQ(M::heatOpacity(0, 0), 0);
    EXPECT_DOUBLE_EQ(M::heatOpacity(3600, 3600), 0.80);
    EXPECT_DOUBLE_EQ(M::heatOpacity(1800, 3600), 0.46);
    EXPECT_EQ(M::heatOpacity(0, 3600), 0);
    const std::map<DateTime, qint64> activity{{DateTime::local(2026, 1, 2), 50},
                                              {DateTime::local(2026, 5, 1), 900}};
    EXPECT_EQ(M::maxCount(activity), 900);
}

TEST(CalendarMonthYear, TheYearsKeysMoveByCalendarDaysAndStopAtTheYearsEnds) {
    using Step = M::YearStep;
    const auto d = [](int y, int m, int day) { return DateTime::local(y, m, day); };
    const struct {
        DateTime from;
        Step step;
        DateTime to;
    } cases[] = {
        {d(2026, 1, 31), Step::nextDay, d(2026, 2, 1)},
        {d(2026, 3, 1), Step::previousDay, d(2026, 2, 28)},
        {d(2024, 3, 1), Step::previousDay, d(2024, 2, 29)},
        {d(2026, 3, 5), Step::nextWeek, d(2026, 3, 12)},
        // Across the change of the clocks (29 March 2026 in much of Europe) the day stays a day.
        {d(2026, 3, 26), Step::nextWeek, d(2026, 4, 2)},
        {d(2026, 1, 3), Step::previousWeek, d(2026, 1, 1)},
        {d(2026, 12, 29), Step::nextWeek, d(2026, 12, 31)},
        {d(2026, 12, 31), Step::nextDay, d(2026, 12, 31)},
        {d(2026, 1, 1), Step::previousDay, d(2026, 1, 1)},
        {d(2026, 1, 31), Step::nextMonth, d(2026, 2, 28)},
        {d(2026, 12, 15), Step::nextMonth, d(2026, 12, 15)},
        {d(2026, 1, 15), Step::previousMonth, d(2026, 1, 15)},
        {d(2026, 4, 17), Step::monthStart, d(2026, 4, 1)},
        {d(2026, 4, 17), Step::monthEnd, d(2026, 4, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.toIso8601().toStdString() + " step " + std::to_string(int(c.step)));
        EXPECT_EQ(M::yearStep(c.from, c.step), c.to);
    }
}

} // namespace calendar_month_year_test
