/*
 * Checks that one flush before quitting posts what analytics and crash reporting still hold, and
 * that a silent server delays it no longer than the limit. A Telemetry object starts both services
 * against one base URL and leaves one item in each; a test then flushes and looks at the requests
 * or at a flag. The manual clock also supplies the flush's timer, so the two seconds pass without
 * real waiting.
 */
#include "services/telemetry/telemetry_flush.h"

#include "fakes/await_task.h"
#include "fakes/fake_http_server.h"
#include "fakes/manual_clock.h"
#include "platform/log/app_logger.h"
#include "services/telemetry/aptabase_analytics_client.h"
#include "services/telemetry/crash_reporter.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace telemetry_flush_test {

namespace {

// Usage analytics and crash reporting set up against `baseUrl`; both hold one item.
struct Telemetry {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 2, 8, 0));
    QTemporaryDir dir;

    // Both services are process-wide, so just one Telemetry object may exist at a time.
    explicit Telemetry(const QString& baseUrl) {
        AppLogger::setConsoleWriter({});
        AnalyticsClient::Options options;
        options.appKey = QStringLiteral("A-EU-1");
        // Sends the key's region, EU, to the test server instead of a public host.
        options.regionHosts = {{QStringLiteral("EU"), baseUrl}};
        // Has to finish before hostedClient() is used on the next line.
        awaitTask(AptabaseAnalyticsClient::initialize(options, std::make_shared<HttpClient>(), clock, clock));
        AptabaseAnalyticsClient::hostedClient()->trackEvent(QStringLiteral("app_started"),
                                                            AnalyticsProperties::object());
        // The DSN below needs just the port, so crash reports go to the same local server as the
        // analytics events.
        const QUrl url(baseUrl);
        auto crash = std::make_shared<CrashReportClient>(
            CrashReportClient::Options{
                QStringLiteral("http://4f9e2b7a0c5d8e1f3a6b9c2d5e8f0a1b@127.0.0.1:%1/42").arg(url.port()),
                QStringLiteral("prod"), QStringLiteral("quarn@test"), 10},
            std::make_shared<HttpClient>(), clock);
        CrashReporter::start(crash, dir.filePath(QStringLiteral("crash.txt")), false);
        // Not awaited, so that delivering the report is left to the flush under test.
        crash->captureError(ErrorInfo(QStringLiteral("E"), QStringLiteral("boom")), QString(),
                            QStringLiteral("[T] boom"));
    }
    // Runs before the members are destroyed, so both services are stopped while the clock and the
    // directory still exist.
    ~Telemetry() {
        CrashReporter::shutdown();
        AptabaseAnalyticsClient::reset();
        AppLogger::resetConsoleWriter();
    }
};

// The timers are taken by value so that the coroutine owns them while suspended. The flag is a
// plain pointer and must outlive the task.
QCoro::Task<void> flushThenMark(std::shared_ptr<TimerFactory> timers, bool* done) {
    co_await flushTelemetry(std::chrono::seconds(2), std::move(timers));
    *done = true;
}

TEST(TelemetryFlush, QuittingPostsWhatAnalyticsAndCrashReportingHold) {
    FakeHttpServer server;
    server.on("POST", "/api/v0/events", {200, {}, "{}", false});
    server.on("POST", "/api/42/envelope/", {200, {}, "{}", false});
    Telemetry telemetry(server.baseUrl());
    // The clock is never advanced here, so the flush can end only because the posts are done, not
    // because the limit is reached.
    awaitTask(flushTelemetry(std::chrono::seconds(2), telemetry.clock));
    EXPECT_EQ(server.requestsTo("POST", "/api/v0/events").size(), 1u);
    EXPECT_EQ(server.requestsTo("POST", "/api/42/envelope/").size(), 1u);
}

TEST(TelemetryFlush, AServiceThatNeverAnswersHoldsQuittingUpOnlyUntilTheLimit) {
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    Telemetry telemetry(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    bool done = false;
    // A QCoro task starts at once and runs to its first suspension. Waiting for it here would
    // block, because this same thread has to advance the clock.
    auto flushing = flushThenMark(telemetry.clock, &done);
    processEvents(10);
    EXPECT_FALSE(done);
    // Reaches the limit exactly; real time has no part in it.
    telemetry.clock->advance(std::chrono::seconds(2));
    // Lets the resumed coroutine run on to the line that sets the flag.
    processEvents(10);
    EXPECT_TRUE(done);
}

} // namespace

} // namespace telemetry_flush_test
