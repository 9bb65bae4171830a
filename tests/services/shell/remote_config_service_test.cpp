/*
 * Checks the remote configuration service's ready state, the update check that notifies a screen,
 * and the opening of outside links. The update check refreshes the service and only then notifies,
 * so the screen may be gone by that time; the test makes this happen by deleting it from the
 * changed signal. Links go through a recording launcher, which shows what was passed on to be
 * opened.
 */
#include "services/shell/external_url.h"
#include "services/shell/remote_config_service.h"
#include "services/shell/update_check.h"

#include "fakes/await_task.h"
#include "fakes/log_capture.h"

#include <gtest/gtest.h>

namespace remote_config_service_test {

namespace {

using Level = AppLogger::Level;

TEST(RemoteConfigService, BecomesReadyOnceAndRefreshAloneDoesNotMakeItReady) {
    LogCapture log;
    RemoteConfigService service;
    int changes = 0;
    QObject::connect(&service, &RemoteConfigService::changed, [&] { ++changes; });

    // Emits changed but leaves the service not ready; only initialize() makes it ready.
    awaitTask(service.refresh());
    EXPECT_FALSE(service.isReady());
    awaitTask(service.initialize(std::make_shared<InMemoryPreferencesStore>()));
    awaitTask(service.initialize(std::make_shared<InMemoryPreferencesStore>()));
    EXPECT_TRUE(service.isReady());
    // One signal from the refresh and one from the two initialize() calls together, so repeating
    // initialize() announces nothing new.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(log.at(Level::debug), QStringList{"[RemoteConfigService] Skipping — unsupported platform."});
}

TEST(UpdateCheck, TellsTheScreenItIsUpToDateUnlessTheScreenClosedMeanwhile) {
    RemoteConfigService service;
    QStringList notified;
    auto notify = [&](QObject* screen) { notified << screen->objectName(); };

    QObject open;
    open.setObjectName("settings");
    awaitTask(checkForUpdatesAndNotify(&open, notify, service));
    EXPECT_EQ(notified, QStringList{"settings"});

    auto* closing = new QObject;
    // The screen dies while the refresh is running. Passing it to notify afterwards would read the
    // name of a deleted object.
    auto connection = QObject::connect(&service, &RemoteConfigService::changed, [&] { delete closing; });
    awaitTask(checkForUpdatesAndNotify(closing, notify, service)); // closed while the refresh ran
    // The lambda still holds the deleted pointer, so another changed signal would delete it a
    // second time.
    QObject::disconnect(connection);
    EXPECT_EQ(notified, QStringList{"settings"});
}

class RecordingLauncher : public UrlLauncher {
public:
    QList<QUrl> opened;
    bool succeed = true;
    bool openExternal(const QUrl& url) override {
        // Recorded even when the launcher reports failure, so opened counts attempts and not
        // successes.
        opened << url;
        return succeed;
    }
};

TEST(LaunchExternalUrl, OpensOnlyWebAddressesAndNeverThrows) {
    struct Case {
        QString text;
        bool opened;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"https://quarn.app/terms", true, false},
        {"http://localhost:54321/privacy", true, false},
        {"http://[::1", false, false},   // not a URL: nothing at all
        {"mailto:me@example.com", false, true},
        {"file:///etc/passwd", false, true},
        {"javascript:alert(1)", false, true},
        {"quarn.app/terms", false, true}, // no scheme
    };
    for (const auto& c : cases) {
        LogCapture log;
        RecordingLauncher launcher;
        launchExternalUrl(c.text, &launcher);
        EXPECT_EQ(!launcher.opened.isEmpty(), c.opened) << c.text.toStdString();
        EXPECT_EQ(log.at(Level::warning) == QStringList{"[RemoteConfigUiHelpers] Could not launch URL"}, c.warned)
            << c.text.toStdString();
        // The comparison above would also accept some other warning in a quiet case, so here the
        // list has to be empty.
        if (!c.warned) {
            EXPECT_TRUE(log.at(Level::warning).isEmpty());
        }
    }

    LogCapture log;
    RecordingLauncher failing;
    failing.succeed = false;
    launchExternalUrl("https://quarn.app/privacy", &failing);
    launchExternalUrl("https://quarn.app/privacy", nullptr);
    // One warning from the launcher that reports failure and one from the missing launcher.
    // Neither call may throw.
    EXPECT_EQ(log.at(Level::warning).size(), 2);
}

} // namespace

} // namespace remote_config_service_test
