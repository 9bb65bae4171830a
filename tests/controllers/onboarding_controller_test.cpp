/*
 * Walks the onboarding controller through its pages and its finishing sequence, and checks the
 * analytics events, the stored preferences, the seeded rules and the row sent to the cloud
 * preferences. The fixture injects callbacks that append to one list of calls, which makes the
 * order of the steps visible. Finishing first applies the storage mode, then seeds the rules, then
 * marks onboarding as completed and switches tracking on if it was off. Tests change the fixture's
 * flags and user id to steer a run, also after the controller exists.
 */
#include "controllers/onboarding_controller.h"

#include "fakes/await_task.h"
#include "fakes/fake_locale_source.h"
#include "fakes/fake_user_preferences_remote.h"
#include "fakes/log_capture.h"
#include "fakes/manual_clock.h"
#include "fakes/manual_gate.h"
#include "fakes/qstring_printer.h"
#include "fakes/recording_analytics_client.h"
#include "providers/analytics_consent_notifier.h"
#include "providers/locale_state_notifier.h"
#include "providers/onboarding_completed_notifier.h"
#include "storage/preference_keys.h"
#include "services/telemetry/analytics_service.h"
#include "services/repository/app_repository.h"
#include "services/repository/data_preferences.h"
#include "services/repository/user_preferences_service.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace onboarding_controller_test {

namespace {

using Json = nlohmann::ordered_json;

// Member order matters here: later members are built from earlier ones, and the controller comes
// last because its dependencies copy or capture nearly everything above it.
class OnboardingControllerTest : public ::testing::Test {
  protected:
    // The storage preference is shared by the whole process. It is saved before a test can change
    // it and put back in the destructor, so that later tests do not inherit it.
    DataStoragePreference savedPreference = DataPreferences::current();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 2, 8, 0));
    std::shared_ptr<RecordingAnalyticsClient> analyticsClient = std::make_shared<RecordingAnalyticsClient>();
    AnalyticsService analytics{analyticsClient, clock};
    std::shared_ptr<PreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<FakeUserPreferencesRemote> remote = std::make_shared<FakeUserPreferencesRemote>();
    std::shared_ptr<UserPreferencesService> userPreferences = std::make_shared<UserPreferencesService>(
        remote, clock, [] { return QStringLiteral("Europe/Paris"); });
    std::shared_ptr<FakeLocaleSource> locales = std::make_shared<FakeLocaleSource>();
    std::shared_ptr<LocaleStateNotifier> locale =
        std::make_shared<LocaleStateNotifier>(locales, store, userPreferences);
    std::shared_ptr<AnalyticsConsentNotifier> consent =
        std::make_shared<AnalyticsConsentNotifier>(store, nullptr);
    std::shared_ptr<OnboardingCompletedNotifier> completed =
        std::make_shared<OnboardingCompletedNotifier>(store, userPreferences);
    QTemporaryDir dir;
    std::shared_ptr<AppRepository> repository = std::make_shared<AppRepository>(dir.path());
    QStringList calls;
    bool trackingOn = false;
    bool failStorage = false;
    // Null means that storage is applied without waiting. Not owned: it points to a gate in the
    // test's own frame, which has to live until the run has finished.
    ManualGate* storageGate = nullptr;

    // Runs after the controller has been built, which is fine because the controller asks for the
    // user id through a callback and not at construction.
    OnboardingControllerTest() { remote->userId = QStringLiteral("user-1"); }
    ~OnboardingControllerTest() override { DataPreferences::setCurrent(savedPreference); }

    // Values the tests vary are passed as callbacks that read the fixture when called, so a change
    // made after construction still takes effect.
    OnboardingController::Dependencies dependencies() {
        OnboardingController::Dependencies deps;
        // A plain pointer into the fixture, so the analytics service must outlive the controller
        // and also a run that goes on without it.
        deps.analytics = &analytics;
        deps.locale = locale;
        deps.consent = consent;
        deps.checkAccessibilityPermission = []() -> QCoro::Task<bool> { co_return true; };
        deps.repository = [this] { return repository; };
        deps.currentUserId = [this] { return remote->userId; };
        deps.userPreferences = userPreferences;
        deps.applyStorageMode = [this](DataStoragePreference mode) { return applyStorage(mode); };
        deps.onboardingCompleted = completed;
        deps.isTrackingOn = [this] { return trackingOn; };
        deps.toggleTracking = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("toggle tracking");
            trackingOn = !trackingOn;
            co_return;
        };
        return deps;
    }
    // The order of the steps is what the tests rely on: wait at the gate, record the call, fail if
    // asked to, and only then put the mode in force. A failing run therefore shows up in the list
    // of calls but leaves the preference unchanged.
    QCoro::Task<void> applyStorage(DataStoragePreference mode) {
        if (storageGate)
            co_await storageGate->wait();
        // The rule count goes into the text to prove the order: "storage offline_only with 0
        // rules" can appear only if nothing had been seeded by then.
        calls << QStringLiteral("storage %1 with %2 rules").arg(mode.storageKey()).arg(ruleCount());
        if (failStorage)
            throw std::runtime_error("preferences not saved");
        DataPreferences::setCurrent(mode);
    }

    std::unique_ptr<OnboardingController> controller = std::make_unique<OnboardingController>(dependencies());

    int ruleCount() { return int(repository->localStore().get<TrackingRule>().size()); }
    // The onboarding answers written to the cloud preferences row.
    std::vector<Json> answerRows() const {
        std::vector<Json> rows;
        // Other preferences can be written to the same remote, so only rows that carry a role
        // count as answers.
        for (const Json& row : remote->rows)
            if (row.contains("role"))
                rows.push_back(row);
        return rows;
    }
    QStringList funnelSteps() const {
        QStringList steps;
        for (const Json& event : analyticsClient->events())
            if (event["event"] == "funnel_step" && event["props"]["funnel_name"] == "onboarding")
                steps << QString::fromStdString(event["props"]["step_name"].get<std::string>());
        return steps;
    }
};

TEST_F(OnboardingControllerTest, StartsOnTheLanguagePageWithTheDefaultAnswers) {
    // Building the controller is enough to record these: the screen view comes first, then the
    // start of the funnel.
    const Json events = analyticsClient->events();
    EXPECT_EQ(events[0]["props"]["screen_name"], "OnboardingScreen");
    EXPECT_EQ(events[1]["event"], "funnel_start");
    EXPECT_EQ(events[1]["props"]["funnel_name"], "onboarding");
    EXPECT_EQ(controller->currentPage(), 0);
    EXPECT_EQ(controller->role(), QStringLiteral("developer"));
    EXPECT_EQ(controller->workStart(), QTime(9, 0));
    EXPECT_EQ(controller->workEnd(), QTime(17, 0));
    // Positions 1 to 5 are on and both ends are off.
    EXPECT_EQ(controller->workDays(), (std::array<bool, 7>{false, true, true, true, true, true, false}));
    EXPECT_EQ(controller->storageMode(), DataStoragePreference::offlineOnly);
    EXPECT_EQ(controller->accessibility(), OnboardingController::Accessibility::granted);
    // The first page records no step when the screen opens; a step is recorded only when a page is
    // reached by moving.
    EXPECT_TRUE(funnelSteps().isEmpty());
}

TEST_F(OnboardingControllerTest, FourContinuesRecordTheFunnelStepsInOrder) {
    QSignalSpy pages(controller.get(), &OnboardingController::pageChanged);
    for (int i = 0; i < 4; ++i)
        controller->nextPage();
    EXPECT_EQ(controller->currentPage(), 4);
    // Each name is the page arrived at: the first continue goes from page 0 to page 1 and records
    // "welcome_role".
    EXPECT_EQ(funnelSteps(), (QStringList{"welcome_role", "schedule", "privacy_permissions", "success"}));
    // The done page is the end: no further page and no way back.
    controller->nextPage();
    controller->prevPage();
    EXPECT_EQ(controller->currentPage(), 4);
    // Four moves give four signals; the two refused calls above add none.
    EXPECT_EQ(pages.count(), 4);
}

TEST_F(OnboardingControllerTest, GoingBackRecordsThePageReachedAgain) {
    controller->nextPage();
    controller->nextPage();
    controller->prevPage();
    EXPECT_EQ(controller->currentPage(), 1);
    EXPECT_EQ(funnelSteps(), (QStringList{"welcome_role", "schedule", "welcome_role"}));
    controller->prevPage();
    // The first of these two calls goes from page 1 to page 0, and this one has nowhere to go, so
    // the page stays at 0.
    controller->prevPage();
    EXPECT_EQ(controller->currentPage(), 0);
    EXPECT_EQ(funnelSteps().last(), QStringLiteral("language"));
}

TEST_F(OnboardingControllerTest,
       FinishingWithTheDefaultsAppliesOfflineOnlyBeforeSeedingAndStoresTheSchedule) {
    awaitTask(controller->completeOnboarding());

    // "Offline only" is in force before the first rule is written.
    EXPECT_EQ(calls, (QStringList{"storage offline_only with 0 rules", "toggle tracking"}));
    // The number of seeded rules depends on the role: eight for the default developer, seven for
    // the writer in the next test.
    EXPECT_EQ(ruleCount(), 8);
    // "Offline only": the answers stay on this device, none reaches the cloud's preferences row.
    EXPECT_TRUE(answerRows().empty());
    EXPECT_TRUE(completed->state());
    EXPECT_EQ(store->getBool(PreferenceKeys::hasCompletedOnboarding), true);

    const Json events = analyticsClient->events();
    bool funnelCompleted = false;
    for (const Json& event : events)
        if (event["event"] == "funnel_complete" && event["props"]["funnel_name"] == "onboarding") {
            funnelCompleted = true;
            EXPECT_EQ(event["props"]["role"], "developer");
        }
    EXPECT_TRUE(funnelCompleted);
    // Matches the dumped text, so it depends on the keys coming in this order and on the compact
    // form without spaces.
    EXPECT_NE(analyticsClient->calls.dump().find(R"({"property":"user_role","value":"developer"})"),
              std::string::npos);
    EXPECT_TRUE(trackingOn);
    EXPECT_FALSE(controller->isCompleting());
}

TEST_F(OnboardingControllerTest, TheAnswersAreSentAsChosen) {
    controller->selectRole(QStringLiteral("writer"));
    controller->setWorkStart(QTime(18, 30));
    controller->setWorkEnd(QTime(8, 5)); // before the start: accepted as chosen
    // These are the days that are on by default, so toggling them leaves none selected. That is
    // accepted and sent as an empty list.
    for (int day = 1; day <= 5; ++day)
        controller->toggleWorkDay(day);
    controller->selectStorageMode(DataStoragePreference::cloudSync);
    // Finishing must leave tracking alone when it is already on, because the callback is a toggle
    // and would switch it off.
    trackingOn = true;

    awaitTask(controller->completeOnboarding());

    EXPECT_EQ(calls, (QStringList{"storage cloud_sync with 0 rules"})); // tracking already on
    EXPECT_EQ(ruleCount(), 7);
    const std::vector<Json> rows = answerRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["role"], "writer");
    EXPECT_EQ(rows[0]["work_start"], "18:30");
    // Hours and minutes are padded to two digits, so QTime(8, 5) becomes "08:05".
    EXPECT_EQ(rows[0]["work_end"], "08:05");
    EXPECT_EQ(rows[0]["work_days"], Json::array());
}

TEST_F(OnboardingControllerTest, WithoutASignedInUserTheSeedingIsSkippedAndTheLocalStepsRun) {
    // With no user there is nobody to own the rules, so none are seeded, yet the run must go on to
    // the completed flag instead of failing.
    remote->userId.reset();
    awaitTask(controller->completeOnboarding());
    EXPECT_EQ(ruleCount(), 0);
    EXPECT_TRUE(remote->rows.empty());
    EXPECT_TRUE(completed->state());
    EXPECT_EQ(calls.first(), QStringLiteral("storage offline_only with 0 rules"));
}

TEST_F(OnboardingControllerTest, AFailingStepStopsTheSequenceAndTheButtonWorksAgain) {
    LogCapture log;
    failStorage = true;
    awaitTask(controller->completeOnboarding());

    EXPECT_TRUE(log.contains(AppLogger::Level::warning,
                             QStringLiteral("[OnboardingView] Error completing onboarding")));
    EXPECT_FALSE(controller->isCompleting());
    // Storage is applied before anything else, so its failure leaves no rules, no answers, no
    // completed flag and tracking still off.
    EXPECT_EQ(ruleCount(), 0);
    EXPECT_TRUE(answerRows().empty());
    EXPECT_FALSE(completed->state());
    EXPECT_FALSE(trackingOn);

    failStorage = false;
    awaitTask(controller->completeOnboarding());
    // Eight and not sixteen: the failed run had seeded nothing, so the retry can run the whole
    // sequence from the start.
    EXPECT_EQ(ruleCount(), 8);
    EXPECT_TRUE(completed->state());
    EXPECT_TRUE(trackingOn);
}

TEST_F(OnboardingControllerTest, WhileFinishingASecondPressStartsNothingAndTheRunOutlivesTheScreen) {
    ManualGate gate;
    storageGate = &gate;
    // The run is now suspended at the gate inside applyStorage, with the controller marked as
    // completing.
    auto running = controller->completeOnboarding();
    EXPECT_TRUE(controller->isCompleting());
    awaitTask(controller->completeOnboarding()); // ignored while the first one runs
    // Had the second press started a run of its own, it would be waiting here too.
    EXPECT_EQ(gate.waitingCount(), 1);

    // The controller is destroyed before the gate opens, so the rest of the sequence has to work
    // from what the run itself holds and not from the controller's members.
    controller.reset(); // the root view moved on
    gate.open();
    awaitTask(std::move(running));
    EXPECT_EQ(calls, (QStringList{"storage offline_only with 0 rules", "toggle tracking"}));
    EXPECT_EQ(ruleCount(), 8);
    EXPECT_TRUE(completed->state());
}

TEST_F(OnboardingControllerTest, LanguageAndConsentTakeEffectWhenChosen) {
    QSignalSpy localeChanged(controller.get(), &OnboardingController::localeChanged);
    controller->chooseLocale(AppLocale::de);
    // Choosing a language returns nothing to await; running the event loop lets the store write
    // and the notification go through before they are checked.
    processEvents();
    EXPECT_EQ(locales->current, QStringLiteral("de"));
    EXPECT_EQ(controller->currentLocale(), AppLocale::de);
    EXPECT_EQ(store->getString(PreferenceKeys::selectedLanguage), QStringLiteral("de"));
    EXPECT_EQ(localeChanged.count(), 1);

    // Nothing has been stored yet, so this is the default: consent counts as given until the user
    // turns it off.
    EXPECT_TRUE(controller->analyticsConsent());
    controller->setAnalyticsConsent(false);
    processEvents();
    EXPECT_FALSE(controller->analyticsConsent());
    EXPECT_EQ(store->getBool(PreferenceKeys::analyticsEnabled), false);
}

} // namespace

} // namespace onboarding_controller_test
