#include "models/app_session.h"

#include <algorithm>

AppSession::AppSession(Params p)
    : id(std::move(p.id)), userId(std::move(p.userId)), appName(std::move(p.appName)),
      windowTitle(std::move(p.windowTitle)), category(std::move(p.category)),
      categoryId(derivedCategoryId(p.categoryId, category)), startTime(p.startTime), endTime(p.endTime),
      durationSeconds(p.durationSeconds) {}

DateTime AppSession::effectiveEnd() const {
    return endTime.value_or(startTime.addSeconds(durationSeconds.value_or(0)));
}

std::vector<DateTime> localDaysOf(const DateTime& start, const DateTime& end) {
    std::vector<DateTime> days;
    DateTime day = start.toLocal().startOfDay();
    const DateTime last = std::max(start, end).toLocal().startOfDay();
    for (int i = 0; i < kMaxDaysOfASession && day <= last; ++i, day = day.addDays(1).startOfDay())
        days.push_back(day);
    return days;
}
