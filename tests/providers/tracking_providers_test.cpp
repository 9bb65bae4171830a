#include "providers/tracking_providers.h"

#include "fakes/await_task.h"
#include "fakes/scripted_window_probe.h"
#include "providers/activity_read_models.h"
#include "provider_graph_fixture.h"

#include <gtest/gtest.h>

namespace {

struct TrackingGraph : ProviderGraphFixture {
    std::shared_ptr<ScriptedWindowProbe> probe = std::make_shared<ScriptedWindowProbe>();
    std::unique_ptr<ProviderContainer> container;

    TrackingGraph() {
        auto overrides = baseOverrides();
        overrides.push_back(activeWindowProbeProvider.overrideWithValue(probe));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        probe->show(QStringLiteral("Code"), QStringLiteral("main.cpp"));
    }
    std::shared_ptr<TrackingStateNotifier> notifier() { return container->read(trackingStateProvider.notifier()); }
};

} // namespace

TEST(TrackingProviders, TwoOverlappingTogglesLeaveOnePollTimer) {
    TrackingGraph g;
    g.cloud.signIn();
    auto notifier = g.notifier();

    g.probe->hold(); // the first start waits for its first probe
    auto first = notifier->toggleTracking();
    auto second = notifier->toggleTracking(); // the end of onboarding and the first frame, at once
    g.probe->release();
    awaitTask(std::move(first));
    awaitTask(std::move(second));

    EXPECT_TRUE(g.container->read(trackingStateProvider));
    const int whileOn = g.clock->activeTimerCount(); // the poll timer, and the unknown app's rule poll

    awaitTask(notifier->toggleTracking());
    EXPECT_FALSE(g.container->read(trackingStateProvider));
    EXPECT_EQ(whileOn - g.clock->activeTimerCount(), 1); // exactly one poll timer went away
}

TEST(TrackingProviders, ToggleWithoutSignedInUserStaysOff) {
    TrackingGraph g;
    awaitTask(g.notifier()->toggleTracking());
    EXPECT_FALSE(g.container->read(trackingStateProvider));
}

TEST(TrackingProviders, TodaysSessionsShowOnlyTheSignedInUsersRows) {
    TrackingGraph g;
    const QString me = g.cloud.signIn().user.id;
    auto repository = g.container->read(appRepositoryProvider);
    for (const QString& user : {me, QStringLiteral("former-account")})
        repository->localStore().upsert(AppSession({.id = user, .userId = user, .appName = QStringLiteral("Code"),
                                                    .startTime = g.clock->now().addSeconds(-60)}));
    const auto sessions = awaitTask(g.container->readFuture(todaySessionsProvider));
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].userId, me);
}
