#include "services/tray/tray_service.h"

#include "i18n/translations.h"
#include "services/tray/tray_menu_keys.h"

#include "fakes/fake_tray_backend.h"
#include "fakes/log_capture.h"
#include "fakes/qstring_printer.h"

#include <gtest/gtest.h>

namespace tray_service_test {

namespace {

class TrayServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto record = [this](const QString& name) { return [this, name] { fired << name; }; };
        service.onToggleTracking = record(QStringLiteral("toggle"));
        service.onCompleteCurrentTask = record(QStringLiteral("completeCurrent"));
        service.onCompleteTaskById = [this](const QString& id) {
            fired << QStringLiteral("completeById ") + id;
        };
        service.onCreateTask = record(QStringLiteral("create"));
        service.onOpenSettings = record(QStringLiteral("settings"));
        service.onOpenApp = record(QStringLiteral("open"));
        service.onQuit = record(QStringLiteral("quit"));
        service.init();
        service.update(TrayMenuData{.tasks = {Task({.id = QStringLiteral("abc"),
                                                    .title = QStringLiteral("Plan"),
                                                    .status = QStringLiteral("scheduled")})},
                                    .now = DateTime::local(2026, 3, 2, 9)},
                       english);
    }

    void clickKey(const QString& key) {
        static_cast<TrayListener&>(service).onTrayMenuItemClick(TrayMenuItem{.key = key, .label = key});
    }

    const Translations english;
    std::shared_ptr<FakeTrayBackend> backend = std::make_shared<FakeTrayBackend>();
    TrayService service{backend};
    QStringList fired;
    LogCapture log;
};

TEST_F(TrayServiceTest, InitShowsTheIconAndUpdateSetsMenuAndTooltip) {
    EXPECT_EQ(backend->calls, (QStringList{"addListener", "setIcon images/tray_icon.ico", "setContextMenu",
                                           QString::fromUtf8("setToolTip Quarn — time tracker")}));
    EXPECT_TRUE(backend->find(QStringLiteral("tray_complete_task:abc")));
}

TEST_F(TrayServiceTest, EachMenuKeyRunsItsOneCallback) {
    const std::pair<QString, QString> cases[] = {
        {"tray_toggle_tracking", "toggle"},
        {"tray_complete_current_task", "completeCurrent"},
        {"tray_complete_task:abc", "completeById abc"},
        {"tray_complete_task:", "completeById "},
        {"tray_create_task", "create"},
        {"tray_settings", "settings"},
        {"tray_open_app", "open"},
        {"tray_quit", "quit"},
    };
    for (const auto& [key, callback] : cases) {
        fired.clear();
        clickKey(key);
        EXPECT_EQ(fired, QStringList{callback}) << key.toStdString();
    }
    EXPECT_TRUE(log.at(AppLogger::Level::debug).isEmpty());
}

TEST_F(TrayServiceTest, ClicksThroughTheBackendReachTheCallbacks) {
    ASSERT_TRUE(backend->click(QStringLiteral("tray_complete_task:abc")));
    ASSERT_TRUE(backend->click(QStringLiteral("tray_open_app")));
    EXPECT_EQ(fired, (QStringList{"completeById abc", "open"}));
}

TEST_F(TrayServiceTest, EntriesWithoutKeyDoNothingAndUnknownKeysAreLogged) {
    ASSERT_TRUE(backend->clickLabel(QStringLiteral("Today's tasks")));
    ASSERT_TRUE(backend->clickLabel(QStringLiteral("Tracking paused")));
    ASSERT_TRUE(backend->clickLabel(QStringLiteral("Plan"))); // the task's submenu itself
    EXPECT_TRUE(log.at(AppLogger::Level::debug).isEmpty());
    clickKey(QStringLiteral("tray_something_else"));
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_EQ(log.at(AppLogger::Level::debug),
              QStringList{"[TrayService] Unhandled tray menu key: tray_something_else"});
}

TEST_F(TrayServiceTest, UnsetCallbacksAreSkipped) {
    service.onQuit = nullptr;
    service.onCompleteTaskById = nullptr;
    clickKey(QStringLiteral("tray_quit"));
    clickKey(QStringLiteral("tray_complete_task:abc"));
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_TRUE(log.at(AppLogger::Level::debug).isEmpty());
}

TEST_F(TrayServiceTest, BothButtonsOpenTheMenuAndNothingElse) {
    backend->calls.clear();
    backend->pressIcon(TrayMouseButton::left);
    backend->pressIcon(TrayMouseButton::right);
    EXPECT_EQ(backend->calls, (QStringList{"popUpContextMenu", "popUpContextMenu"}));
    EXPECT_TRUE(fired.isEmpty());
}

TEST_F(TrayServiceTest, AfterDisposeClicksNoLongerArriveAndTheIconIsGone) {
    service.dispose();
    service.dispose();
    EXPECT_FALSE(backend->iconShown);
    EXPECT_TRUE(backend->listeners.empty());
    EXPECT_EQ(backend->count(QStringLiteral("removeListener")), 1);
    backend->click(QStringLiteral("tray_quit"));
    backend->pressIcon(TrayMouseButton::left);
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_EQ(backend->count(QStringLiteral("popUpContextMenu")), 0);
}

TEST(TrayService, LetsGoOfTheBackendWhenDestroyedWithoutDispose) {
    auto backend = std::make_shared<FakeTrayBackend>();
    {
        TrayService service(backend);
        service.init();
    }
    EXPECT_TRUE(backend->listeners.empty());
}

} // namespace

} // namespace tray_service_test
