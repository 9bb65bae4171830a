/*
 * Works out the contents of a month grid and a year heat map from dates, tasks and activity,
 * without holding state. The month side pairs a row count with cell numbering, both resting on the
 * same count of leading blanks, and groups tasks under the local day they start on. The year side
 * scales activity to an opacity, moves the focused day inside its year and puts that day into
 * words.
 */
#include "controllers/calendar/calendar_month_year.h"

#include "controllers/calendar/calendar_dates.h"

#include <QStringList>

#include <algorithm>

namespace CalendarMonthYear {

int weekRows(int year, int month) {
    // Adding 6 makes the integer division round up: 4 blanks and 31 days give 41 / 7 = 5 rows, 0
    // blanks and 28 days give 34 / 7 = 4.
    return (CalendarDates::leadingBlankDays(year, month) + CalendarDates::daysInMonth(year, month) + 6) / 7;
}

int dayOfCell(int year, int month, int index) {
    // With 3 leading blanks, index 3 is day 1 and index 0 is -2, so a caller has to check the
    // range before using the number as a date.
    return index - CalendarDates::leadingBlankDays(year, month) + 1;
}

std::map<int, std::vector<Task>> tasksByDay(const std::vector<Task>& tasks, int year, int month) {
    std::map<int, std::vector<Task>> byDay;
    for (const Task& task : tasks) {
        if (!task.scheduledStart)
            continue;
        // Year, month and day are all read from the local time, so a start near midnight counts
        // for the local date.
        const DateTime start = task.scheduledStart->toLocal();
        if (start.year() == year && start.month() == month)
            byDay[start.day()].push_back(task);
    }
    // Tasks without a start were skipped above, so the comparison may dereference both starts. The
    // stable sort leaves tasks with equal starts in their input order.
    for (auto& [day, list] : byDay)
        std::stable_sort(list.begin(), list.end(),
                         [](const Task& a, const Task& b) { return *a.scheduledStart < *b.scheduledStart; });
    return byDay;
}

qint64 maxCount(const std::map<DateTime, qint64>& activity) {
    qint64 most = 0;
    for (const auto& [day, seconds] : activity)
        most = std::max(most, seconds);
    return most;
}

double heatOpacity(qint64 count, qint64 maxCount) {
    // Also keeps the division below from a zero divisor.
    if (maxCount < 1 || count <= 0)
        return 0;
    // The 0.12 floor sets the smallest activity apart from none: half of the busiest day gives
    // 0.46, the busiest day itself 0.80.
    return 0.12 + 0.68 * (double(count) / double(maxCount));
}

DateTime yearStep(const DateTime& day, YearStep step) {
    const int year = day.year();
    int month = day.month();
    int date = day.day();
    const auto monthMove = [&](int delta) {
        // The month is settled before the date is cut to its length: March 31 moved back becomes
        // February 28 or 29. In January a move back changes nothing.
        month = std::clamp(month + delta, 1, 12);
        date = std::min(date, CalendarDates::daysInMonth(year, month));
    };
    // Days are counted on the calendar, not in hours: a change of the clocks moves no day.
    const auto dayMove = [&](int delta) {
        const DateTime moved = DateTime::local(year, month, date).addDays(delta);
        // January 3 less 7 days falls in the year before and stops at January 1; the next check
        // does the same for December 31.
        if (moved.year() < year)
            return DateTime::local(year, 1, 1);
        if (moved.year() > year)
            return DateTime::local(year, 12, 31);
        return DateTime::local(moved.year(), moved.month(), moved.day());
    };
    // Day and week moves return from inside the switch; the other steps only adjust month or date
    // and share the final return.
    switch (step) {
    case YearStep::previousDay:
        return dayMove(-1);
    case YearStep::nextDay:
        return dayMove(1);
    case YearStep::previousWeek:
        return dayMove(-7);
    case YearStep::nextWeek:
        return dayMove(7);
    case YearStep::monthStart:
        date = 1;
        break;
    case YearStep::monthEnd:
        date = CalendarDates::daysInMonth(year, month);
        break;
    case YearStep::previousMonth:
        monthMove(-1);
        break;
    case YearStep::nextMonth:
        monthMove(1);
        break;
    }
    return DateTime::local(year, month, date);
}

QString spokenYearDay(const DateTime& day, bool today, const std::vector<Task>& tasks, const QString& todayText,
                      const QString& moreText) {
    QStringList parts{CalendarDates::spokenDay(day)};
    if (today)
        parts << todayText;
    QStringList spoken;
    for (std::size_t i = 0; i < tasks.size() && i < std::size_t(kPillsPerDay); ++i)
        spoken << CalendarDates::spokenTask(tasks[i]);
    // With five tasks, three are spoken and this text follows once, whatever the number left over.
    if (tasks.size() > std::size_t(kPillsPerDay))
        spoken << moreText;
    // Tasks are joined by semicolons because the outer list already uses commas. A day without
    // tasks adds no empty part.
    if (!spoken.isEmpty())
        parts << spoken.join(QStringLiteral("; "));
    return parts.join(QStringLiteral(", "));
}

} // namespace CalendarMonthYear
