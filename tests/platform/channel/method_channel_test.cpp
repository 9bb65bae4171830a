#include "platform/channel/in_process_messenger.h"
#include "platform/channel/method_channel.h"
#include "platform/channel/missing_plugin_exception.h"
#include "platform/channel/platform_exception.h"

#include "fakes/await_task.h"

#include <QCborMap>

#include <gtest/gtest.h>

namespace method_channel_test {

namespace {

class MethodChannelTest : public ::testing::Test {
protected:
    InProcessMessenger messenger;
    MethodChannel channel{QStringLiteral("test/channel"), &messenger};
};

TEST_F(MethodChannelTest, HandlerAnswersWithValueOrErrorAndArgumentsArrive) {
    channel.setMethodCallHandler([](const MethodCall& call, std::shared_ptr<MethodResult> result) {
        if (call.method == QStringLiteral("echo"))
            result->success(call.arguments);
        else if (call.method == QStringLiteral("fail"))
            result->error(QStringLiteral("BAD"), QStringLiteral("went wrong"), QCborValue(7));
        else
            result->notImplemented();
    });
    const QCborMap args{{QStringLiteral("k"), QStringLiteral("v")}};
    EXPECT_EQ(awaitTask(channel.invokeMethod(QStringLiteral("echo"), args)), QCborValue(args));
    try {
        awaitTask(channel.invokeMethod(QStringLiteral("fail")));
        FAIL() << "no exception";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("BAD"));
        EXPECT_EQ(e.message(), QStringLiteral("went wrong"));
        EXPECT_EQ(e.details(), QCborValue(7));
    }
    EXPECT_THROW(awaitTask(channel.invokeMethod(QStringLiteral("unknown"))), MissingPluginException);
}

TEST_F(MethodChannelTest, MissingHandlerMissingMessengerAndDroppedResultAllFailAsMissingPlugin) {
    EXPECT_THROW(awaitTask(channel.invokeMethod(QStringLiteral("anything"))), MissingPluginException);
    EXPECT_THROW(awaitTask(MethodChannel(QStringLiteral("x"), nullptr).invokeMethod(QStringLiteral("m"))),
                 MissingPluginException);
    channel.setMethodCallHandler([](const MethodCall&, std::shared_ptr<MethodResult>) {}); // never answers
    EXPECT_THROW(awaitTask(channel.invokeMethod(QStringLiteral("m"))), MissingPluginException);
    channel.setMethodCallHandler({});
    EXPECT_THROW(awaitTask(channel.invokeMethod(QStringLiteral("m"))), MissingPluginException);
}

TEST_F(MethodChannelTest, ThrowingHandlerAnswersErrorAndOnlyTheFirstAnswerCounts) {
    channel.setMethodCallHandler([](const MethodCall& call, std::shared_ptr<MethodResult> result) {
        if (call.method == QStringLiteral("twice")) {
            result->success(QCborValue(1));
            result->success(QCborValue(2));
            return;
        }
        throw std::runtime_error("boom");
    });
    EXPECT_EQ(awaitTask(channel.invokeMethod(QStringLiteral("twice"))), QCborValue(1));
    try {
        awaitTask(channel.invokeMethod(QStringLiteral("throws")));
        FAIL() << "no exception";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("error"));
        EXPECT_EQ(e.message(), QStringLiteral("boom"));
    }
}

TEST_F(MethodChannelTest, HandlerAndReplyRunOnLaterTurnsNeverInsideTheCall) {
    std::vector<QString> order;
    channel.setMethodCallHandler([&](const MethodCall&, std::shared_ptr<MethodResult> result) {
        order.push_back(QStringLiteral("handler"));
        result->success(QCborValue(QStringLiteral("late")));
        order.push_back(QStringLiteral("answered"));
    });
    channel.invokeMethod(QStringLiteral("m"), QCborValue(), [&](const MethodReply& reply) {
        order.push_back(QStringLiteral("reply ") + reply.value.toString());
    });
    order.push_back(QStringLiteral("sent"));
    processEvents();
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("sent"), QStringLiteral("handler"), QStringLiteral("answered"),
                                           QStringLiteral("reply late")}));
}

TEST_F(MethodChannelTest, HandlerMayAnswerLaterAfterAwaiting) {
    std::shared_ptr<MethodResult> pending;
    channel.setMethodCallHandler([&](const MethodCall&, std::shared_ptr<MethodResult> result) { pending = result; });
    bool replied = false;
    channel.invokeMethod(QStringLiteral("slow"), QCborValue(), [&](const MethodReply& reply) {
        replied = reply.kind == MethodReply::Kind::success;
    });
    processEvents();
    ASSERT_TRUE(pending);
    EXPECT_FALSE(replied);
    pending->success();
    pending.reset();
    processEvents();
    EXPECT_TRUE(replied);
}

} // namespace

} // namespace method_channel_test
