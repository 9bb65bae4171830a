/*
 * Runs the service providers against the fake cloud backend, with the preferences store and the
 * cloud service replaced by objects the tests keep hold of. A test acts through a provider read
 * from the container, then looks at the store, at the requests the backend recorded or at the
 * process-wide instances. Deliveries that go through the event loop need processEvents() before
 * they can be seen.
 */
#include "providers/service_providers.h"
#include "providers/settings_providers.h"

#include "fakes/cloud_stack.h"
#include "fakes/log_capture.h"
#include "fakes/recording_analytics_client.h"
#include "services/telemetry/analytics_service.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace service_providers_test {

namespace {

using Json = nlohmann::ordered_json;

// The members depend on their order: the container's initializer calls makeContainer(), which uses
// `store` and `supabase`, so both must be declared before it. The container is also destroyed
// before them.
class ServiceProvidersTest : public ::testing::Test {
  protected:
    CloudStack stack;
    std::shared_ptr<PreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<SupabaseService> supabase =
        std::make_shared<SupabaseService>(stack.cloud, stack.clock, stack.clock);

    // Containers made here share one store and one cloud service but hold their own provider
    // states, so a second one acts as a reader that comes late.
    std::unique_ptr<ProviderContainer> makeContainer() {
        return std::make_unique<ProviderContainer>(std::vector<Override>{
            sharedPreferencesProvider.overrideWithValue(store),
            supabaseServiceProvider.overrideWithValue(supabase),
        });
    }
    std::unique_ptr<ProviderContainer> container = makeContainer();

    // Requests that the backend answered with an error are listed too, as the failing upsert test
    // relies on.
    std::vector<RecordedRequest> preferenceWrites() const {
        return stack.backend.requestsTo("POST", "/rest/v1/user_preferences");
    }
};

TEST_F(ServiceProvidersTest, OnboardingAnswersReachTheCloudRowThroughTheAccount) {
    const CloudSession session = stack.signIn();
    // The list starts at Sunday and the row holds the indexes of the true entries: false at 0 and
    // 6, true at 1 to 5, gives [1,2,3,4,5].
    const QList<bool> mondayToFriday{false, true, true, true, true, true, false};
    awaitTask(
        container->read(userPreferencesServiceProvider)
            ->syncOnboardingAnswers(QStringLiteral("developer"), QTime(7, 5), QTime(17, 0), mondayToFriday));

    const auto writes = preferenceWrites();
    ASSERT_EQ(writes.size(), 1u);
    const Json body = Json::parse(writes[0].body.toStdString());
    // The time is taken from the body itself, so the comparison below fixes the other fields. A
    // missing field gives "" here and still fails, because the expected object has the key.
    const std::string updatedAt = body.value("updated_at", "");
    EXPECT_EQ(body, (Json{{"user_id", session.user.id.toStdString()},
                          {"role", "developer"},
                          {"work_start", "07:05"},
                          {"work_end", "17:00"},
                          {"work_days", Json::array({1, 2, 3, 4, 5})},
                          {"updated_at", updatedAt}}));
    EXPECT_TRUE(updatedAt.ends_with('Z')) << updatedAt;
}

TEST_F(ServiceProvidersTest, AFailingUpsertLogsOneErrorAndTheSettingStillChanges) {
    stack.signIn();
    stack.backend.failPath("/rest/v1/user_preferences", 500);
    LogCapture log;

    auto tour = container->read(tourCompletedProvider.notifier());
    EXPECT_NO_THROW(awaitTask(tour->completeTour()));

    EXPECT_TRUE(container->read(tourCompletedProvider));
    EXPECT_EQ(store->getBool(QStringLiteral("has_completed_tour")), true);
    // The one write is the refused request: it was sent once and not repeated while the task was
    // awaited.
    EXPECT_EQ(preferenceWrites().size(), 1u);
    EXPECT_EQ(log.at(AppLogger::Level::error),
              QStringList{QStringLiteral("[UserPreferencesService] Sync tutorial completed failed")})
        << log.all().toStdString();
}

TEST_F(ServiceProvidersTest, SignedOutNothingIsWritten) {
    // No signIn() comes before this, so the answer can only go to the local state.
    awaitTask(container->read(onboardingCompletedProvider.notifier())->completeOnboarding());
    EXPECT_TRUE(container->read(onboardingCompletedProvider));
    EXPECT_TRUE(preferenceWrites().empty());
}

TEST_F(ServiceProvidersTest, TheAuthStateFollowsTheAccountAndALateReaderGetsTheLatest) {
    EXPECT_TRUE(container->read(authStateProvider).isLoading());
    const CloudSession session = stack.signIn();
    // The sign-in event reaches the provider through the event loop; before it runs the state is
    // still loading.
    processEvents();
    const AsyncValue<AuthState> state = container->read(authStateProvider);
    ASSERT_TRUE(state.hasValue());
    EXPECT_EQ(state.requireValue().event, AuthChangeEvent::signedIn);

    // This container is made after the sign-in and no further event follows, so its value must be
    // the latest one handed on to a new listener.
    auto late = makeContainer();
    EXPECT_TRUE(late->read(authStateProvider).isLoading());
    processEvents();
    ASSERT_TRUE(late->read(authStateProvider).hasValue());
    EXPECT_EQ(late->read(authStateProvider).requireValue().session->user.id, session.user.id);

    awaitTask(supabase->signOut());
    EXPECT_EQ(container->read(authStateProvider).requireValue().event, AuthChangeEvent::signedOut);
}

TEST_F(ServiceProvidersTest, TheAnalyticsSwitchTurnsTheProcessWideAnalytics) {
    auto client = std::make_shared<RecordingAnalyticsClient>();
    AnalyticsService::setInstance(std::make_unique<AnalyticsService>(client, stack.clock));
    auto analytics = container->read(analyticsSwitchProvider);

    analytics->restoreEnabled(false);
    EXPECT_FALSE(AnalyticsService::instance().isEnabled());
    awaitTask(analytics->setEnabled(true));
    EXPECT_TRUE(AnalyticsService::instance().isEnabled());
    EXPECT_FALSE(client->events().empty()); // the change of consent is reported
    // The instance is shared by the whole test process; clearing it keeps this test's client out
    // of later tests.
    AnalyticsService::setInstance(nullptr);
}

TEST_F(ServiceProvidersTest, FeedbackIsStoredThroughTheConfiguredRepository) {
    QTemporaryDir dir;
    AppRepository::setInstance(std::make_shared<AppRepository>(dir.path()));
    awaitTask(container->read(feedbackServiceProvider)
                  ->submit(FeedbackCategory::bug, false, QStringLiteral("Oops")));
    const auto rows = awaitTask(AppRepository::sharedInstance()->get<FeedbackEntry>(ReadPolicy::localOnly));
    // The teardown comes before the assertions because a failed ASSERT_EQ returns at once and
    // would leave the process-wide repository set, over a folder that is deleted with `dir`. The
    // rows were already fetched into a local.
    container.reset();
    AppRepository::setInstance(nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].message, QStringLiteral("Oops"));
}

} // namespace

} // namespace service_providers_test
