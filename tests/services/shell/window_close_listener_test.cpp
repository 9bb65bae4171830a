/*
 * Checks that a window-close request on the events channel is answered only after the registered
 * stopping work has ended, and that missing or throwing work does not stop the answer. The fixture
 * installs the singleton listener on an in-process messenger, and closeRequested() plays the host
 * by invoking the method over that same messenger.
 */
#include "services/shell/window_close_listener.h"

#include "platform/channel/in_process_messenger.h"
#include "platform/channel/method_channel.h"
#include "platform/channel/window_channel_protocol.h"
#include "platform/log/app_logger.h"

#include "fakes/await_task.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace window_close_listener_test {

namespace {

class WindowCloseListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowCloseListener::instance().install(&messenger);
        AppLogger::setConsoleWriter([](AppLogger::Level, const QString&) {});
    }
    void TearDown() override {
        // The listener is a singleton, so work left registered would run in the next test, and the
        // first test's work holds a reference to a local vector that is gone by then.
        WindowCloseListener::instance().setStoppingWork({});
        AppLogger::resetConsoleWriter();
    }
    // What the host sends when its window is about to close.
    QCoro::Task<QCborValue> closeRequested() {
        return MethodChannel(QString(WindowChannelProtocol::kEventsChannel), &messenger)
            .invokeMethod(QString(WindowChannelProtocol::kWindowCloseRequested));
    }

    InProcessMessenger messenger;
};

TEST_F(WindowCloseListenerTest, AnswersOnlyAfterTheStoppingWorkHasFinished) {
    std::vector<QString> order;
    WindowCloseListener::instance().setStoppingWork([&order]() -> QCoro::Task<void> {
        order.push_back(QStringLiteral("stopping"));
        QTimer timer;
        timer.start(1);
        co_await timer; // work that waits, like storing the open session
        order.push_back(QStringLiteral("stopped"));
    });
    awaitTask(closeRequested());
    order.push_back(QStringLiteral("answered"));
    // An answer sent without awaiting the work would put "answered" ahead of "stopped", because
    // the timer suspends the work in between.
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("stopping"), QStringLiteral("stopped"),
                                           QStringLiteral("answered")}));
}

TEST_F(WindowCloseListenerTest, AnswersAlsoWithoutWorkOrWhenTheWorkFails) {
    EXPECT_NO_THROW(awaitTask(closeRequested()));
    WindowCloseListener::instance().setStoppingWork([]() -> QCoro::Task<void> {
        throw std::runtime_error("database_closed");
        // Never reached, but it makes the lambda a coroutine, so the exception is held in the
        // returned task and appears when that task is awaited.
        co_return;
    });
    EXPECT_NO_THROW(awaitTask(closeRequested()));
}

} // namespace

} // namespace window_close_listener_test
