/*
 * Sends messages through the static logger and checks where each level ends up: console, crash
 * report sink or log file. The sink, the console writer and the log file path are state of the
 * whole process, so the fixture installs the first two before each test and takes them out after
 * it, while the file test sets and clears its own path. A separate test checks how a caught
 * exception becomes an `ErrorInfo`.
 */
#include "platform/log/app_logger.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace app_logger_test {

namespace {

// Keeps what the logger hands over, in order of arrival, so a test can tell a breadcrumb from a
// recorded error.
struct RecordingSink : CrashReportSink {
    std::vector<QString> breadcrumbs;
    // Each entry holds the error, the stack and the reason, in the order `recordError` receives
    // them.
    std::vector<std::tuple<ErrorInfo, QString, QString>> errors;
    void addBreadcrumb(const QString& m) override { breadcrumbs.push_back(m); }
    void recordError(const ErrorInfo& e, const QString& st, const QString& reason) override {
        errors.emplace_back(e, st, reason);
    }
};

class AppLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sink = std::make_shared<RecordingSink>();
        AppLogger::setCrashReportSink(sink);
        AppLogger::setConsoleWriter([this](AppLogger::Level l, const QString& line) { console.emplace_back(l, line); });
    }
    // The console writer captures `this`, so it must be gone before the fixture is destroyed; a
    // later log call would otherwise write into a dead object.
    void TearDown() override {
        AppLogger::setCrashReportSink(nullptr);
        AppLogger::resetConsoleWriter();
    }
    // Shared with the logger, so the test can still read what was recorded through its own
    // pointer.
    std::shared_ptr<RecordingSink> sink;
    std::vector<std::pair<AppLogger::Level, QString>> console;
};

TEST_F(AppLoggerTest, WritesTaggedLinesAndBreadcrumbsForInfoAndWarningOnly) {
    AppLogger::debug(QStringLiteral("Tracking"), QStringLiteral("tick"));
    AppLogger::info(QStringLiteral("Main"), QStringLiteral("--- Launching Quarn ---"));
    AppLogger::warning(QStringLiteral("Sync"), QStringLiteral("slow"), ErrorInfo(QStringLiteral("Io"), QStringLiteral("secret detail")));

    ASSERT_EQ(console.size(), 3u);
    EXPECT_EQ(console[0].second, QStringLiteral("[Tracking] tick"));
    EXPECT_EQ(console[1].second, QStringLiteral("[Main] --- Launching Quarn ---"));
    // The debug line is missing here though the console got it, and the warning's breadcrumb ends
    // at "slow": the text of its `ErrorInfo` is left out.
    EXPECT_EQ(sink->breadcrumbs,
              (std::vector<QString>{QStringLiteral("[Main] --- Launching Quarn ---"), QStringLiteral("[Sync] slow")}));
    EXPECT_TRUE(sink->errors.empty());
}

TEST_F(AppLoggerTest, ErrorIsCapturedWithItsLineAndAnEmptyStackWhenNoneGiven) {
    AppLogger::error(QStringLiteral("TaskSyncCoordinator[asana]"), QStringLiteral("pull failed"),
                     ErrorInfo(QStringLiteral("ApiError"), QStringLiteral("500")));
    ASSERT_EQ(sink->errors.size(), 1u);
    const auto& [error, stack, reason] = sink->errors[0];
    EXPECT_EQ(error.message, QStringLiteral("500"));
    EXPECT_TRUE(stack.isEmpty());
    // The tag is wrapped as it stands, so its own brackets end up nested inside the outer pair.
    EXPECT_EQ(reason, QStringLiteral("[TaskSyncCoordinator[asana]] pull failed"));
    EXPECT_TRUE(sink->breadcrumbs.empty());
}

TEST_F(AppLoggerTest, WarningsAndErrorsGoToTheLogFileWithoutBodiesOrTokensAndItRotates) {
    QTemporaryDir dir;
    // The test creates only the temporary folder, so opening the file below succeeds only if the
    // logger made `state/quarn` itself.
    const QString path = dir.filePath(QStringLiteral("state/quarn/quarn.log"));
    AppLogger::setLogFile(path);
    AppLogger::debug(QStringLiteral("Tracking"), QStringLiteral("tick"));
    AppLogger::info(QStringLiteral("Main"), QStringLiteral("--- Launching Quarn ---"));
    // The private text sits after the line break, and only what comes before the break may reach
    // the file.
    AppLogger::warning(QStringLiteral("AuthenticatedHttpClient"),
                       QStringLiteral("Supabase error response: status 400 for POST http://x/rest/v1/tasks\n"
                                      "Body: {\"title\":\"My private task\"}"));
    AppLogger::error(QStringLiteral("TrackingService"), QStringLiteral("Error in _pollActiveWindow"),
                     ErrorInfo(QStringLiteral("SqliteError"),
                               QStringLiteral("disk full; Authorization: Bearer abc.def.ghi\nsecond line")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    file.close();
    // Four calls leave two lines: debug and info stay out, and the line breaks inside the other
    // two messages add none.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(
        QStringLiteral(" WARN [AuthenticatedHttpClient] Supabase error response: status 400 for POST")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" ERROR [TrackingService] Error in _pollActiveWindow | SqliteError: disk full")));
    for (const char* hidden : {"My private task", "abc.def.ghi", "second line", "tick", "Launching"})
        EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QLatin1String(hidden))) << hidden;

    // Past the limit the file starts again; the one before is kept once.
    const QString filler(1000, QLatin1Char('x'));
    // Counts the filler alone; the tag and level in front of it make the real total more than
    // twice the limit, so the file has to rotate on the way.
    for (qint64 written = 0; written < 2 * AppLogger::kLogFileLimit; written += filler.size())
        AppLogger::warning(QStringLiteral("Fill"), filler);
    // The allowance of 2000 leaves room for a line of a little over 1000 characters that carries
    // the file past its limit.
    EXPECT_LE(QFileInfo(path).size(), AppLogger::kLogFileLimit + 2000);
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".1")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".2")));
    // The path outlives this test, so it is cleared before the temporary folder goes; the next
    // warning shows that nothing more is written.
    AppLogger::setLogFile(QString());
    AppLogger::warning(QStringLiteral("After"), QStringLiteral("not written"));
    file.open(QIODevice::ReadOnly);
    EXPECT_FALSE(file.readAll().contains("not written"));
}

TEST(ErrorInfo, CaughtExceptionCarriesItsReadableTypeName) {
    ErrorInfo error;
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        // Has to run inside the handler, the only place where the exception being handled can
        // still be asked for.
        error = ErrorInfo::fromCurrentException();
    }
    // The readable name, not the mangled `St13runtime_error` that `typeid` gives with GCC or
    // Clang.
    EXPECT_EQ(error.type, QStringLiteral("std::runtime_error"));
    EXPECT_EQ(error.message, QStringLiteral("boom"));
}

} // namespace

} // namespace app_logger_test
