/*
 * Drains analytics and crash reports under one shared time limit and swallows failures, so
 * quitting goes on.
 */
#include "services/telemetry/telemetry_flush.h"

#include "platform/async/timeout.h"
#include "services/telemetry/aptabase_analytics_client.h"
#include "services/telemetry/crash_reporter.h"

namespace {

QCoro::Task<void> flushAnalytics() {
    if (const std::shared_ptr<AnalyticsClient> analytics = AptabaseAnalyticsClient::hostedClient())
        co_await analytics->flush();
}

QCoro::Task<void> both(QCoro::Task<void> first, QCoro::Task<void> second) {
    // QCoro tasks start running when called, so awaiting them in turn lasts as long as the slower:
    // 2 s and 3 s take about 3 s, not 5.
    co_await std::move(first);
    co_await std::move(second);
}

} // namespace

QCoro::Task<void> flushTelemetry(std::chrono::milliseconds limit, std::shared_ptr<TimerFactory> timers) {
    try {
        // Both rounds are under way before the wait begins.
        co_await finishesWithin(both(flushAnalytics(), CrashReporter::flush()), limit, *timers);
    } catch (...) {
        // Telemetry never holds up quitting.
    }
}
