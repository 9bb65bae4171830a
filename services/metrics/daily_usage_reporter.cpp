/*
 * Works out yesterday's focus figures once and hands them to the analytics service. A run compares
 * yesterday's date with the stored key, loads sessions and categories, keeps the sessions that
 * began that day, sends the summary and then stores the date. The order matters: the date is
 * stored only after loading and sending went through, so a failure there leaves the day open for
 * the next run.
 */
#include "services/metrics/daily_usage_reporter.h"

#include "models/category.h"
#include "services/telemetry/analytics_service.h"
#include "platform/log/app_logger.h"

#include <algorithm>
#include <cmath>

namespace {

// Reads the exception being handled, so it may be called only from within a catch block.
void logFailure() {
    AppLogger::warning(DailyUsageReporter::kLogTag, QStringLiteral("Failed to report daily usage summary"),
                       ErrorInfo::fromCurrentException());
}

// A session belongs to the day it started on and is kept whole: one from 23:50 to 00:20 counts in
// full for the first day.
std::vector<AppSession> sessionsOn(const std::vector<AppSession>& sessions, const DateTime& day) {
    std::vector<AppSession> kept;
    for (const AppSession& session : sessions)
        if (DailyUsageReporter::isOn(session.startTime, day))
            kept.push_back(session);
    return kept;
}

// Needs at least one active second in `metrics`, as the share is divided by it. With 450
// uncategorised seconds to 3600 active ones the share is 12.5, sent as 13.
void sendSummary(const std::vector<AppSession>& sessions, const ChartDataHelper::TodayMetrics& metrics) {
    qint64 uncategorized = 0;
    for (const AppSession& session : sessions)
        if (DailyUsageReporter::isUncategorized(session))
            uncategorized += session.durationSeconds.value_or(0);
    // Sessions without a category are not active seconds, so the share can pass 100 before the clamp.
    const double share = double(uncategorized) * 100.0 / double(metrics.totalActiveSeconds);
    const qint64 pct = std::clamp<qint64>(std::llround(share), 0, 100);
    AnalyticsService::instance().trackDailySummary(metrics.totalActiveSeconds, metrics.focusSeconds,
                                                   metrics.score, metrics.switches, pct);
}

} // namespace

DailyUsageReporter::DailyUsageReporter(std::shared_ptr<PreferencesStore> preferences,
                                       SessionsLoader loadSessions, CategoriesLoader loadCategories,
                                       std::shared_ptr<Clock> clock)
    : m_shared(std::make_shared<const Shared>(Shared{std::move(preferences), std::move(loadSessions),
                                                     std::move(loadCategories), std::move(clock)})) {}

bool DailyUsageReporter::isOn(const DateTime& time, const DateTime& day) {
    return time.year() == day.year() && time.month() == day.month() && time.day() == day.day();
}

bool DailyUsageReporter::isUncategorized(const AppSession& session) {
    return !session.category || isMiscellaneous(*session.category);
}

QCoro::Task<void> DailyUsageReporter::reportYesterday() {
    // The run holds what it needs, so the reporter may go away while it waits on a loader.
    return run(m_shared);
}

// Takes the shared state by value: the coroutine keeps its own copy across each wait, where a
// reference could be left dangling.
QCoro::Task<void> DailyUsageReporter::run(std::shared_ptr<const Shared> shared) {
    // The clock is read once, before the waits, so a run that passes midnight still reports and
    // marks the same day.
    const DateTime yesterday = shared->clock->now().toLocal().startOfDay().addDays(-1);
    const QString dayKey = yesterday.isoDate();
    if (shared->preferences->getString(kLastDayKey) == dayKey)
        co_return;
    try {
        const std::vector<AppSession> all = co_await shared->loadSessions();
        const std::vector<AppSession> sessions = sessionsOn(all, yesterday);
        const ChartDataHelper::CategoryMap categories = co_await shared->loadCategories();
        // No history is passed, so the score sent holds no baseline bonus.
        const ChartDataHelper::TodayMetrics metrics =
            ChartDataHelper::calculateTodayMetrics(sessions, &categories);
        // A day without active seconds sends nothing but is still marked below, so later runs do
        // not load it again.
        if (metrics.totalActiveSeconds >= 1)
            sendSummary(sessions, metrics);
    } catch (...) {
        logFailure();
        co_return;
    }
    try {
        // A refused save is turned into an exception so that it is logged in the same way as one
        // that throws.
        if (!shared->preferences->setString(kLastDayKey, dayKey))
            throw std::runtime_error("the preference could not be saved");
    } catch (...) {
        logFailure();
    }
}
