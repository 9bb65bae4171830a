#include "services/tracking/active_window_probe.h"

#include "models/record_error.h"
#include "platform/channel/in_process_messenger.h"
#include "platform/channel/platform_exception.h"
#include "platform/channel/window_channel_protocol.h"
#include "platform/log/app_logger.h"

#include "fakes/await_task.h"

#include <QCborMap>

#include <gtest/gtest.h>

namespace active_window_probe_test {

namespace {

// The host side of the window channel, answering "getActiveWindow" as the test says.
class ChannelActiveWindowProbeTest : public ::testing::Test {
  protected:
    void answer(std::function<void(MethodResult&)> reply) {
        host.setMethodCallHandler([reply](const MethodCall& call, std::shared_ptr<MethodResult> result) {
            if (call.method == WindowChannelProtocol::kGetActiveWindow)
                reply(*result);
        });
    }

    InProcessMessenger messenger;
    MethodChannel host{QString(WindowChannelProtocol::kChannel), &messenger};
    ChannelActiveWindowProbe probe{&messenger};
};

TEST_F(ChannelActiveWindowProbeTest, ReadsTheWindowMap) {
    answer([](MethodResult& r) {
        r.success(QCborMap{{QStringLiteral("appName"), QStringLiteral("Firefox")},
                           {QStringLiteral("bundleId"), QStringLiteral("42")},
                           {QStringLiteral("title"), QStringLiteral("Docs")},
                           {QStringLiteral("url"), QStringLiteral("https://example.com")}});
    });
    const auto window = awaitTask(probe.activeWindow());
    ASSERT_TRUE(window);
    EXPECT_EQ(*window, (WindowInfo{QStringLiteral("Firefox"), QStringLiteral("Docs"),
                                   QStringLiteral("https://example.com")}));

    answer([](MethodResult& r) { r.success(); });
    EXPECT_FALSE(awaitTask(probe.activeWindow()));
}

TEST_F(ChannelActiveWindowProbeTest, NoForegroundWindowIsNoneAndOnlyADebugLine) {
    QStringList lines;
    AppLogger::setConsoleWriter([&](AppLogger::Level level, const QString& line) {
        lines << QString::number(int(level)) + QLatin1Char(' ') + line;
    });
    answer([](MethodResult& r) {
        r.error(QString(WindowChannelProtocol::kUnavailable),
                QString(WindowChannelProtocol::kNoForegroundWindow));
    });
    EXPECT_FALSE(awaitTask(probe.activeWindow()));
    AppLogger::resetConsoleWriter();
    EXPECT_EQ(lines, QStringList{QStringLiteral("0 [TrackingService] No foreground window.")});
}

TEST_F(ChannelActiveWindowProbeTest, OtherErrorsAndMalformedAnswersFail) {
    answer([](MethodResult& r) { r.error(QStringLiteral("BROKEN"), QStringLiteral("no")); });
    EXPECT_THROW(awaitTask(probe.activeWindow()), PlatformException);
    answer([](MethodResult& r) { r.success(QCborValue(7)); });
    EXPECT_THROW(awaitTask(probe.activeWindow()), TypeError);
    answer([](MethodResult& r) { r.success(QCborMap{{QStringLiteral("title"), 3}}); });
    EXPECT_THROW(awaitTask(probe.activeWindow()), TypeError);
}

} // namespace

} // namespace active_window_probe_test
