/*
 * Checks what WindowControlService does when the host answers, refuses or is absent: a failed
 * showWindow leaves a warning, while a failed quitApp also runs the exit callback. The fixture's
 * callback counts in `exits` instead of ending the process, and answerWith() puts a host handler
 * on the messenger that the service calls.
 */
#include "services/shell/window_control_service.h"

#include "platform/channel/in_process_messenger.h"
#include "platform/channel/method_channel.h"
#include "platform/channel/window_channel_protocol.h"
#include "platform/log/app_logger.h"

#include "fakes/await_task.h"
#include "fakes/log_capture.h"

#include <gtest/gtest.h>

namespace window_control_service_test {

namespace {

class WindowControlServiceTest : public ::testing::Test {
protected:
    // The host's side, answering every call with `answer` and recording the method names.
    void answerWith(std::function<void(MethodResult&)> answer) {
        // The channel object is a temporary, so the handler must live on in the messenger after
        // this statement.
        MethodChannel(QString(WindowChannelProtocol::kChannel), &messenger)
            .setMethodCallHandler([this, answer](const MethodCall& call, std::shared_ptr<MethodResult> result) {
                calls.push_back(call.method);
                answer(*result);
            });
    }

    // Declared before the service, which receives its address, so it is built first and destroyed
    // last of the two.
    InProcessMessenger messenger;
    LogCapture log;
    std::vector<QString> calls;
    int exits = 0;
    WindowControlService service{[this] { ++exits; }, &messenger};
};

TEST_F(WindowControlServiceTest, WithoutHostHandlerShowWindowOnlyWarnsAndQuitAppExitsOnce) {
    awaitTask(service.showWindow());
    EXPECT_EQ(exits, 0);
    awaitTask(service.quitApp());
    EXPECT_EQ(exits, 1);
    const QStringList warnings = log.at(AppLogger::Level::warning);
    // One warning per call, in call order.
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("[WindowControlService] showWindow failed")));
    EXPECT_TRUE(warnings[1].startsWith(QStringLiteral("[WindowControlService] quitApp failed, exiting process")));
}

TEST_F(WindowControlServiceTest, AnsweredCallsNeverExitAndErrorsCountAsFailures) {
    answerWith([](MethodResult& result) { result.success(); });
    awaitTask(service.showWindow());
    awaitTask(service.quitApp());
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("showWindow"), QStringLiteral("quitApp")}));
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(log.at(AppLogger::Level::warning).isEmpty());

    // This handler takes the place of the succeeding one. An error answer counts as a failed quit,
    // so `exits` goes from 0 to 1.
    answerWith([](MethodResult& result) { result.error(QStringLiteral("E"), QStringLiteral("refused")); });
    awaitTask(service.quitApp());
    EXPECT_EQ(exits, 1);
}

TEST_F(WindowControlServiceTest, WithoutAnyMessengerQuitAppStillEndsTheProcess) {
    // With a null messenger there is no channel to ask, which leaves the callback as the one way
    // out.
    WindowControlService detached([this] { ++exits; }, nullptr);
    awaitTask(detached.quitApp());
    EXPECT_EQ(exits, 1);
}

} // namespace

} // namespace window_control_service_test
