/*
 * Runs the background worker providers in a real provider container, with recording fakes in place
 * of nine sync services and a manual clock in place of time. Reading a coordinator makes its
 * provider build the fake it syncs through, and the fake is noted under its id, so a test can
 * count rebuilds and pulls. Invalidating the repository provider then shows the old coordinators
 * stopping and new ones starting unasked. The usage reporter tests move the clock through its
 * first hour and look at the stored day and at the local query it issued.
 */
#include "providers/worker_providers.h"

#include "fakes/await_task.h"
#include "fakes/recording_task_sync_integration.h"
#include "provider_graph_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace worker_providers_test {

namespace {

// Each sync service is rebuilt with the repository, as the real ones are.
struct WorkerGraph : ProviderGraphFixture {
    // Keeps the fakes in build order, so index 0 is the one from before a repository reset and
    // index 1 the one after it. Declared before the container, the map is still there while the
    // container is torn down.
    std::map<QString, std::vector<std::shared_ptr<RecordingTaskSyncIntegration>>> built;
    std::unique_ptr<ProviderContainer> container;

    template <class Service>
    Override fake(const Provider<std::shared_ptr<Service>>& provider, const QString& id) {
        // Watching the repository, rather than reading it once, ties the fake to it: an
        // invalidated repository makes this builder run again and append a second entry under the
        // same id.
        return provider.overrideWith([this, id](Ref& ref) -> std::shared_ptr<Service> {
            auto integration = std::make_shared<RecordingTaskSyncIntegration>(id, ref.watch(appRepositoryProvider), clock);
            built[id].push_back(integration);
            if constexpr (std::is_same_v<Service, TaskSyncIntegration>)
                return integration;
            else
                return nullptr; // the two-way sync services with targets are covered by the others
        });
    }

    WorkerGraph() {
        auto o = baseOverrides();
        o.push_back(fake(googleCalendarSyncServiceProvider, QStringLiteral("google")));
        o.push_back(fake(outlookCalendarSyncServiceProvider, QStringLiteral("outlook")));
        o.push_back(fake(appleCalendarSyncServiceProvider, QStringLiteral("apple")));
        o.push_back(fake(todoistSyncServiceProvider, QStringLiteral("todoist")));
        o.push_back(fake(asanaSyncServiceProvider, QStringLiteral("asana")));
        o.push_back(fake(jiraSyncServiceProvider, QStringLiteral("jira")));
        o.push_back(fake(linearSyncServiceProvider, QStringLiteral("linear")));
        o.push_back(fake(mondaySyncServiceProvider, QStringLiteral("monday")));
        o.push_back(fake(notionSyncServiceProvider, QStringLiteral("notion")));
        container = std::make_unique<ProviderContainer>(std::move(o));
    }
    // Starts the coordinators by reading their providers. Trello and GitHub are left out by
    // comparing provider addresses, as the constructor adds no fake for them. The returned
    // pointers keep the coordinators alive after the container has dropped them, so a test can
    // still ask whether they run.
    std::vector<std::shared_ptr<TaskSyncCoordinator>> readCoordinators() {
        std::vector<std::shared_ptr<TaskSyncCoordinator>> all;
        for (const auto* provider : syncCoordinatorProviders())
            if (provider != &trelloSyncCoordinatorProvider && provider != &githubSyncCoordinatorProvider)
                all.push_back(container->read(*provider));
        return all;
    }
    static int pulls(const RecordingTaskSyncIntegration& integration) {
        return int(integration.operations().count(QStringLiteral("pullRemoteChanges")));
    }
};

} // namespace

TEST(WorkerProviders, CoordinatorsPullAtOnceAndAgainAfterARepositoryReset) {
    WorkerGraph g;
    const auto first = g.readCoordinators();
    processEvents();
    // One id for each fake added in the constructor; a missing one would mean that a coordinator
    // never reached its service.
    ASSERT_EQ(g.built.size(), 9u);
    for (const auto& [id, integrations] : g.built) {
        ASSERT_EQ(integrations.size(), 1u) << id.toStdString();
        EXPECT_EQ(WorkerGraph::pulls(*integrations[0]), 1) << id.toStdString();
    }

    g.container->invalidate(appRepositoryProvider); // the account reset
    processEvents();

    for (const auto& c : first)
        EXPECT_FALSE(c->isRunning());
    for (const auto& [id, integrations] : g.built) {
        ASSERT_EQ(integrations.size(), 2u) << id.toStdString(); // rebuilt without anyone reading it
        EXPECT_EQ(WorkerGraph::pulls(*integrations[1]), 1) << id.toStdString();
    }
    for (const auto& c : g.readCoordinators())
        EXPECT_TRUE(c->isRunning());

    // The old coordinators in first are still alive here, so a count of zero means their timers
    // were cancelled and not merely freed along with them.
    g.container.reset(); // the end of the run stops every coordinator
    EXPECT_EQ(g.clock->activeTimerCount(), 0);
}

TEST(WorkerProviders, UsageReporterFirstReportsOneHourAfterItWasBuilt) {
    WorkerGraph g;
    g.container->read(dailyUsageReporterProvider);
    // One second short of the hour. The event turn gives a report that came too early the chance
    // to show itself before the check.
    g.clock->advanceSeconds(3599);
    processEvents();
    EXPECT_FALSE(g.preferences->getString(DailyUsageReporter::kLastDayKey));

    g.clock->advanceSeconds(1);
    // Its reads (the categories among them) answer from workers' threads.
    runUntil([&] { return g.preferences->getString(DailyUsageReporter::kLastDayKey).has_value(); });
    EXPECT_EQ(g.preferences->getString(DailyUsageReporter::kLastDayKey), QStringLiteral("2026-03-01"));
}

TEST(WorkerProviders, UsageReporterReadsYesterdaysSessionsAlone) {
    WorkerGraph g;
    const std::shared_ptr<AppRepository> repository = g.container->read(appRepositoryProvider);
    // Counting back from the start of the local day puts s1 nine to ten hours into yesterday and
    // s9 at the same hours nine days ago, whatever time of day the clock shows.
    const DateTime today = g.clock->now().toLocal().startOfDay();
    for (int daysBack : {1, 9})
        repository->localStore().upsert(AppSession({.id = QStringLiteral("s%1").arg(daysBack),
                                                    .userId = QStringLiteral("u"),
                                                    .appName = QStringLiteral("Code"),
                                                    .windowTitle = QStringLiteral("main.cpp"),
                                                    .startTime = today.addDays(-daysBack).addSeconds(9 * 3600),
                                                    .endTime = today.addDays(-daysBack).addSeconds(10 * 3600),
                                                    .durationSeconds = 3600}));
    std::vector<std::vector<LocalQuery>> reads;
    // Set before the reporter is built, so that its first session read is caught too. Reads of
    // other record types are ignored.
    repository->localStore().setReadObserver([&](const QString& type, const std::vector<LocalQuery>& queries) {
        if (type == QStringLiteral("AppSession"))
            reads.push_back(queries);
    });
    g.container->read(dailyUsageReporterProvider);
    g.clock->advanceSeconds(3600);
    runUntil([&] { return g.preferences->getString(DailyUsageReporter::kLastDayKey).has_value(); });
    // Removed before the captured query is run again below: the observer could otherwise append to
    // reads while its first element is in use, and that growth could move the element.
    repository->localStore().setReadObserver({});
    EXPECT_EQ(g.preferences->getString(DailyUsageReporter::kLastDayKey), QStringLiteral("2026-03-01"));
    ASSERT_EQ(reads.size(), 1u);
    // The reporter keeps yesterday's sessions whatever it is given: what the query selects shows its bounds.
    std::set<QString> selected;
    for (const AppSession& session : repository->localStore().getAny<AppSession>(reads.front()))
        selected.insert(session.id.value_or(QString()));
    EXPECT_EQ(selected, std::set<QString>{QStringLiteral("s1")}) << "the session of nine days ago is not read";
}

} // namespace worker_providers_test
