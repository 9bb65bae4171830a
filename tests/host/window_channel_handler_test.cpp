#include "host/host_window.h"
#include "host/window_channel_handler.h"
#include "platform/channel/in_process_messenger.h"
#include "platform/channel/method_channel.h"
#include "platform/channel/missing_plugin_exception.h"
#include "platform/channel/platform_exception.h"

#include "fakes/await_task.h"

#include <QCborMap>

#include <gtest/gtest.h>

namespace window_channel_handler_test {

namespace {

struct ScriptedProbe : ForegroundProbe {
    std::optional<NativeWindowId> window = 7;
    std::string appName = "Google Chrome";
    std::string address = "https://example.org/a?b=c";
    std::optional<NativeWindowId> foregroundWindow() override { return window; }
    std::string readWindowTitle(NativeWindowId) override { return "Example – Ünïcode"; }
    std::uint32_t readProcessId(NativeWindowId) override { return 4026531839u; }
    std::string readApplicationName(NativeWindowId, std::uint32_t) override { return appName; }
    std::string readBrowserAddress(NativeWindowId) override { return address; }
};

class WindowChannelHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { InstallWindowChannel(messenger, window, probe); }
    QCborValue call(const QString& method, const QCborValue& arguments = QCborValue(QCborValue::Null)) {
        return awaitTask(channel.invokeMethod(method, arguments));
    }

    ScriptedProbe probe;
    HostWindow window{EngineProject::forDataFolder("data"), std::make_unique<ScriptedProbe>()};
    InProcessMessenger messenger;
    MethodChannel channel{QStringLiteral("io.quarn/window"), &messenger};
};

TEST_F(WindowChannelHandlerTest, GetActiveWindowAnswersTextMapInKeyOrder) {
    const QCborMap map = call(QStringLiteral("getActiveWindow"), QCborValue(42)).toMap(); // arguments ignored
    QStringList keys;
    for (auto it = map.begin(); it != map.end(); ++it) {
        keys << it.key().toString();
        EXPECT_TRUE(it.value().isString());
    }
    EXPECT_EQ(keys, (QStringList{"appName", "bundleId", "title", "url"}));
    EXPECT_EQ(map[QStringLiteral("bundleId")].toString(), QStringLiteral("4026531839"));
    EXPECT_EQ(map[QStringLiteral("title")].toString(), QStringLiteral("Example – Ünïcode"));
    EXPECT_EQ(map[QStringLiteral("url")].toString(), QStringLiteral("https://example.org/a?b=c"));
}

TEST_F(WindowChannelHandlerTest, NoForegroundWindowIsUnavailableWithoutDetails) {
    probe.window = std::nullopt;
    try {
        call(QStringLiteral("getActiveWindow"));
        FAIL() << "no error";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("UNAVAILABLE"));
        EXPECT_EQ(e.message(), QStringLiteral("No foreground window"));
        EXPECT_TRUE(e.details().isNull());
    }
}

TEST_F(WindowChannelHandlerTest, MethodNamesAreExact) {
    for (const char* name : {"ShowWindow", "getactivewindow", "quitApp ", "", "showwindow"})
        EXPECT_THROW(call(QString::fromLatin1(name)), MissingPluginException) << name;
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowChannelHandlerTest, ShowWindowRestoresMinimisedAndMaximisedWindows) {
    for (const Qt::WindowStates state : {Qt::WindowStates(Qt::WindowMinimized), Qt::WindowStates(Qt::WindowMaximized),
                                         Qt::WindowStates(Qt::WindowNoState)}) {
        window.setWindowState(state);
        EXPECT_TRUE(call(QStringLiteral("showWindow")).isNull());
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowStates());
    }
}

struct CloseRecorder : QObject {
    std::vector<QString>* order;
    explicit CloseRecorder(std::vector<QString>* order) : order(order) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close)
            order->push_back(QStringLiteral("close"));
        return false;
    }
};

TEST_F(WindowChannelHandlerTest, QuitAppRepliesBeforeTheWindowReceivesItsCloseRequest) {
    window.show();
    std::vector<QString> order;
    CloseRecorder recorder(&order);
    window.installEventFilter(&recorder);
    channel.invokeMethod(QStringLiteral("quitApp"), QCborValue(), [&](const MethodReply& reply) {
        order.push_back(reply.kind == MethodReply::Kind::success ? QStringLiteral("reply") : QStringLiteral("bad"));
    });
    processEvents(5);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("reply"), QStringLiteral("close")}));
    EXPECT_FALSE(window.isVisible());
}

} // namespace

} // namespace window_channel_handler_test
