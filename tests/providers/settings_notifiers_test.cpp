/*
 * Drives the settings notifiers through a provider container and follows each change along its
 * path: first the state, then the local store, then, for some settings, a row sent to the remote.
 * The fakes record what arrives, so a test can also show that nothing was written or sent. An
 * empty user id in the remote stands for being signed out. The last tests use bare containers to
 * pin the error for a missing store override and the way a refresh reaches its watchers.
 */
#include "storage/preference_keys.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"

#include "fakes/await_task.h"
#include "fakes/failing_preferences_store.h"
#include "fakes/fake_locale_source.h"
#include "fakes/fake_user_preferences_remote.h"
#include "fakes/log_capture.h"
#include "fakes/manual_clock.h"
#include "fakes/recording_analytics_switch.h"
#include "platform/prefs/preferences_write_error.h"

#include <gtest/gtest.h>

namespace settings_notifiers_test {

namespace {

// `container` is initialized from the members above it, so it must stay the last of them. A test
// that replaces `store` has to call makeContainer() again, since the existing container was given
// the earlier pointer.
class SettingsTest : public ::testing::Test {
protected:
    std::shared_ptr<PreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<FakeUserPreferencesRemote> remote = std::make_shared<FakeUserPreferencesRemote>();
    // "de": what the device's locale gave at start.
    std::shared_ptr<FakeLocaleSource> locales = std::make_shared<FakeLocaleSource>(QStringLiteral("de"));
    std::shared_ptr<RecordingAnalyticsSwitch> analytics = std::make_shared<RecordingAnalyticsSwitch>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 2, 8, 0));

    // The service that mirrors settings is the real one over a fake remote; its time zone comes
    // from the lambda, so the rows do not depend on the machine's zone.
    std::unique_ptr<ProviderContainer> makeContainer() {
        return std::make_unique<ProviderContainer>(std::vector<Override>{
            sharedPreferencesProvider.overrideWithValue(store),
            localeSourceProvider.overrideWithValue(locales),
            analyticsSwitchProvider.overrideWithValue(analytics),
            userPreferencesServiceProvider.overrideWithValue(std::make_shared<UserPreferencesService>(
                remote, clock, [] { return QStringLiteral("Europe/Paris"); })),
        });
    }
    std::unique_ptr<ProviderContainer> container = makeContainer();

    // Gives the sent rows as JSON text without their time of writing. Each row is copied by the
    // loop before the erase, so the remote keeps what it received. The comparison is one of text
    // and therefore also depends on the order of the fields.
    QStringList mirroredBodies() const {
        QStringList out;
        for (auto row : remote->rows) {
            row.erase("updated_at");
            out << QString::fromStdString(row.dump());
        }
        return out;
    }
};

TEST_F(SettingsTest, AFreshInstallationReadsEveryDefaultAndWritesNothing) {
    EXPECT_EQ(container->read(localeStateProvider), "de"); // follows the device
    // The tours are listed by pointer to their common base, which lets one loop read them and name
    // the one that fails.
    for (const ProviderOf<bool>* tour : std::vector<const ProviderOf<bool>*>{&tourCompletedProvider, &categoriesTourCompletedProvider, &calendarTourCompletedProvider,
                             &integrationsTourCompletedProvider, &preferencesTourCompletedProvider,
                             &reportsTourCompletedProvider})
        EXPECT_FALSE(container->read(*tour)) << tour->name().toStdString();
    EXPECT_FALSE(container->read(onboardingCompletedProvider));
    EXPECT_TRUE(container->read(analyticsConsentProvider));
    EXPECT_TRUE(container->read(mcpServerEnabledProvider));
    EXPECT_EQ(container->read(themeStateProvider), (DesktopThemeState{DesktopThemePlatform::system, ThemeMode::system}));
    EXPECT_FALSE(container->read(showMicrosoftIntegrationsProvider));

    // Creating the consent notifier hands its starting value to the analytics switch as a restore,
    // not as a set, so a start does not count as a change of consent.
    EXPECT_EQ(analytics->calls, QStringList{"restore 1"});
    // Defaults are only read: even the language taken from the device is not saved, so it does not
    // turn into a stored choice.
    EXPECT_TRUE(store->getKeys().isEmpty());
    EXPECT_TRUE(remote->rows.empty());
}

TEST_F(SettingsTest, StoredValuesAreReadAtStart) {
    store->setBool(PreferenceKeys::hasCompletedTour, true);
    store->setBool(PreferenceKeys::hasCompletedTourReports, true);
    store->setBool(PreferenceKeys::hasCompletedOnboarding, true);
    store->setBool(PreferenceKeys::analyticsEnabled, false);
    store->setBool(PreferenceKeys::mcpServerEnabled, false);
    // The container is made after the values are stored, as on a later start of the application.
    container = makeContainer();
    EXPECT_TRUE(container->read(tourCompletedProvider));
    EXPECT_TRUE(container->read(reportsTourCompletedProvider));
    // This tour's key was not written; it shows that a completed tour does not speak for another
    // one.
    EXPECT_FALSE(container->read(calendarTourCompletedProvider));
    EXPECT_TRUE(container->read(onboardingCompletedProvider));
    EXPECT_FALSE(container->read(analyticsConsentProvider));
    EXPECT_FALSE(container->read(mcpServerEnabledProvider));
    EXPECT_EQ(analytics->calls, QStringList{"restore 0"});
}

TEST_F(SettingsTest, AnEqualValueWritesNothingAndSendsNothing) {
    auto consent = container->read(analyticsConsentProvider.notifier());
    auto mcp = container->read(mcpServerEnabledProvider.notifier());
    // Both settings start as true, so these two calls set what is already there: no key appears
    // and the switch hears nothing beyond its restore.
    awaitTask(consent->setConsent(true));
    awaitTask(mcp->setEnabled(true));
    EXPECT_TRUE(store->getKeys().isEmpty());
    EXPECT_EQ(analytics->calls, QStringList{"restore 1"});

    awaitTask(consent->setConsent(false));
    awaitTask(mcp->setEnabled(false));
    EXPECT_FALSE(container->read(analyticsConsentProvider));
    EXPECT_EQ(store->getBool(PreferenceKeys::analyticsEnabled), false);
    EXPECT_EQ(store->getBool(PreferenceKeys::mcpServerEnabled), false);
    // Only the real change adds a "set"; the equal value before it left no entry.
    EXPECT_EQ(analytics->calls, (QStringList{"restore 1", "set 0"}));
    EXPECT_TRUE(remote->rows.empty()); // neither is mirrored
}

TEST_F(SettingsTest, TheMainTourIsMirroredOnEveryCompletionAndResetRemovesItsKey) {
    remote->userId = QStringLiteral("user-1");
    auto tour = container->read(tourCompletedProvider.notifier());
    // Unlike the switches, completing a tour is not skipped when it is already complete. Two
    // completions and one reset give three rows: true, true, false.
    awaitTask(tour->completeTour());
    awaitTask(tour->completeTour());
    EXPECT_TRUE(container->read(tourCompletedProvider));
    EXPECT_EQ(store->getBool(PreferenceKeys::hasCompletedTour), true);

    awaitTask(tour->resetTour());
    EXPECT_FALSE(container->read(tourCompletedProvider));
    // A reset removes the key instead of storing false; a missing key reads as not completed, the
    // same as on a fresh installation.
    EXPECT_FALSE(store->containsKey(PreferenceKeys::hasCompletedTour));
    EXPECT_EQ(mirroredBodies(), (QStringList{R"({"user_id":"user-1","tutorial_completed":true})",
                                             R"({"user_id":"user-1","tutorial_completed":true})",
                                             R"({"user_id":"user-1","tutorial_completed":false})"}));
}

TEST_F(SettingsTest, ReplayingOneSectionTourLeavesTheOthersCompleted) {
    // A user is signed in here, so the empty row list at the end shows that section tours stay
    // local, and is not just the result of being signed out.
    remote->userId = QStringLiteral("user-1");
    awaitTask(container->read(categoriesTourCompletedProvider.notifier())->completeTour());
    awaitTask(container->read(calendarTourCompletedProvider.notifier())->completeTour());
    awaitTask(container->read(calendarTourCompletedProvider.notifier())->resetTour());
    EXPECT_TRUE(container->read(categoriesTourCompletedProvider));
    EXPECT_FALSE(container->read(calendarTourCompletedProvider));
    EXPECT_EQ(store->getBool(PreferenceKeys::hasCompletedTourCategories), true);
    EXPECT_FALSE(store->containsKey(PreferenceKeys::hasCompletedTourCalendar));
    EXPECT_TRUE(remote->rows.empty());
}

TEST_F(SettingsTest, CompletingTheOnboardingIsStoredAndMirrored) {
    remote->userId = QStringLiteral("user-1");
    awaitTask(container->read(onboardingCompletedProvider.notifier())->completeOnboarding());
    EXPECT_TRUE(container->read(onboardingCompletedProvider));
    EXPECT_EQ(store->getBool(PreferenceKeys::hasCompletedOnboarding), true);
    EXPECT_EQ(mirroredBodies(), QStringList{R"({"user_id":"user-1","onboarding_completed":true})"});
}

TEST_F(SettingsTest, SetLocaleChangesTheStateThroughTheLocaleSettingsThenStoresAndMirrorsIt) {
    remote->userId = QStringLiteral("user-1");
    // The listener is not called with the current "de"; it hears "ja" once, so the change must not
    // be announced a second time when it is stored or mirrored.
    std::vector<QString> heard;
    auto subscription = container->listen(localeStateProvider,
                                          [&](const std::optional<QString>&, const QString& next) { heard.push_back(next); });
    awaitTask(container->read(localeStateProvider.notifier())->setLocale(QStringLiteral("ja")));
    EXPECT_EQ(container->read(localeStateProvider), "ja");
    EXPECT_EQ(heard, std::vector<QString>{"ja"});
    EXPECT_EQ(store->getString(PreferenceKeys::selectedLanguage), "ja");
    // The language goes out together with the time zone that the fixture's lambda returns.
    EXPECT_EQ(mirroredBodies(), QStringList{R"({"user_id":"user-1","timezone":"Europe/Paris","language_code":"ja"})"});
}

TEST_F(SettingsTest, SignedOutEveryOperationStillChangesStateAndStoreButSendsNothing) {
    // `remote->userId` is left unset, which is what the service takes as signed out; state and
    // store must not depend on it.
    awaitTask(container->read(tourCompletedProvider.notifier())->completeTour());
    awaitTask(container->read(onboardingCompletedProvider.notifier())->completeOnboarding());
    awaitTask(container->read(localeStateProvider.notifier())->setLocale(QStringLiteral("es")));
    EXPECT_TRUE(container->read(tourCompletedProvider));
    EXPECT_TRUE(container->read(onboardingCompletedProvider));
    EXPECT_EQ(store->getString(PreferenceKeys::selectedLanguage), "es");
    EXPECT_TRUE(remote->rows.empty());
}

TEST_F(SettingsTest, AFailingMirrorLogsOneErrorAndTheSetterSucceeds) {
    // A user id is needed for the upsert to be tried at all; without it the failure would never be
    // reached.
    remote->userId = QStringLiteral("user-1");
    remote->failUpserts = true;
    LogCapture log;
    EXPECT_NO_THROW(awaitTask(container->read(tourCompletedProvider.notifier())->completeTour()));
    EXPECT_TRUE(container->read(tourCompletedProvider));
    EXPECT_EQ(store->getBool(PreferenceKeys::hasCompletedTour), true);
    // The error is logged and swallowed, so a remote that is down cannot make the setter fail once
    // the local write is done.
    EXPECT_EQ(log.at(AppLogger::Level::error), QStringList{"[UserPreferencesService] Sync tutorial completed failed"});
}

TEST_F(SettingsTest, AStoreThatCannotSaveFailsTheOperationAfterTheStateChanged) {
    // The container from the fixture still holds the in-memory store, so the new store takes
    // effect only with the container made on the next line.
    store = std::make_shared<FailingPreferencesStore>();
    container = makeContainer();
    remote->userId = QStringLiteral("user-1");
    auto tour = container->read(tourCompletedProvider.notifier());
    // A local write that fails is reported to the caller, unlike a failing mirror, yet the state
    // has already changed and is not rolled back.
    EXPECT_THROW(awaitTask(tour->completeTour()), PreferencesWriteError);
    EXPECT_TRUE(container->read(tourCompletedProvider));
    EXPECT_TRUE(remote->rows.empty()); // the mirror follows a successful local write only
    // False is a real change from the default true; setting true would be skipped as equal and
    // never touch the store.
    EXPECT_THROW(awaitTask(container->read(mcpServerEnabledProvider.notifier())->setEnabled(false)), PreferencesWriteError);
    EXPECT_FALSE(container->read(mcpServerEnabledProvider));
}

TEST(ServiceProviders, ThePreferencesStoreMustBeOverridden) {
    ProviderContainer container;
    // The store is read once directly and once through a provider that depends on it: the same
    // error type and text must come out of both, without a wrapper.
    for (auto read : std::vector<std::function<void()>>{[&] { container.read(sharedPreferencesProvider); },
                                                        [&] { container.read(tourCompletedProvider); }}) {
        try {
            read();
            // Reached only when the read did not throw; FAIL() also leaves the test.
            FAIL() << "expected the missing override";
        } catch (const UnimplementedError& e) {
            EXPECT_STREQ(e.what(), "sharedPreferencesProvider must be overridden in main");
        }
    }
}

TEST(ServiceProviders, EachRefreshAddsOneAndEveryWatcherRecomputes) {
    int recomputed = 0;
    // The comma expression counts the run first and then returns the watched counter; the watch is
    // what makes this provider run again on a refresh.
    Provider<qint64> readModel{[&](Ref& ref) { return ++recomputed, ref.watch(dashboardRefreshProvider); },
                               {.name = "readModel"}};
    ProviderContainer container;
    std::vector<qint64> heard;
    // Listening computes the model once, with the value 0, but does not report that value.
    auto subscription = container.listen(readModel, [&](const std::optional<qint64>&, const qint64& v) { heard.push_back(v); });
    auto refresh = container.read(dashboardRefreshProvider.notifier());
    refresh->triggerRefresh();
    refresh->triggerRefresh();
    EXPECT_EQ(container.read(dashboardRefreshProvider), 2);
    EXPECT_EQ(heard, (std::vector<qint64>{1, 2}));
    // One run for the first value and one for each refresh: 1 + 2 = 3. The two refreshes follow
    // each other directly and are still not merged into one.
    EXPECT_EQ(recomputed, 3);
}

} // namespace

} // namespace settings_notifiers_test
