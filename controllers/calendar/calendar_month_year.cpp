#include "controllers/calendar/calendar_month_year.h"

#include "controllers/calendar/calendar_dates.h"

#include <algorithm>

namespace CalendarMonthYear {

int weekRows(int year, int month) {
    return (CalendarDates::leadingBlankDays(year, month) + CalendarDates::daysInMonth(year, month) + 6) / 7;
}

int dayOfCell(int year, int month, int index) {
    return index - CalendarDates::leadingBlankDays(year, month) + 1;
}

std::map<int, std::vector<Task>> tasksByDay(const std::vector<Task>& tasks, int year, int month) {
    std::map<int, std::vector<Task>> byDay;
    for (const Task& task : tasks) {
        if (!task.scheduledStart)
            continue;
        const DateTime start = task.scheduledStart->toLocal();
        if (start.year() == year && start.month() == month)
            byDay[start.day()].push_back(task);
    }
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
    if (maxCount < 1 || count <= 0)
        return 0;
    return 0.12 + 0.68 * (double(count) / double(maxCount));
}

} // namespace CalendarMonthYear
