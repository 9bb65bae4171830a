#pragma once

#include "controllers/settings_screens_graph.h"
#include "fakes/recording_task_sync_integration.h"
#include "platform/credentials/credential_store.h"
#include "providers/current_user.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"
#include "providers/worker_providers.h"
#include "services/repository/repository_remote.h"

#include <QCoreApplication>

// The calendar's provider graph: a real task service over the graph's repository (the tasks of the
// signed-in account `userId`; local, or writing to the fake backend as well), one recording sync
// integration and the manual clock, set to `now`.
struct CalendarGraph {
    SettingsScreensGraph graph;
    std::shared_ptr<RecordingTaskSyncIntegration> sync;
    std::shared_ptr<TaskService> service;
    QString userId;

    // `throughCloud`: the repository also writes to the fake backend through the offline queue.
    // `extra`: further overrides of the graph.
    explicit CalendarGraph(const DateTime& now, bool throughCloud = false, std::vector<Override> extra = {}) {
        graph.clock->set(now);
        if (throughCloud)
            graph.repository = std::make_shared<AppRepository>(
                graph.dir.filePath(QStringLiteral("cloud-db")),
                std::make_unique<RepositoryRemote>(graph.cloud.cloud, graph.cloud.queue));
        userId = graph.cloud.signIn().user.id;
        sync = std::make_shared<RecordingTaskSyncIntegration>(QStringLiteral("todoist"), graph.repository,
                                                              graph.clock);
        service = std::make_shared<TaskService>(
            graph.repository, TaskService::Integrations{sync},
            [supabase = graph.supabase] { return signedInUserId(*supabase); }, graph.clock);
        std::vector<Override> overrides{
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(graph.clock)),
            timerFactoryProvider.overrideWithValue(graph.clock),
            sharedPreferencesProvider.overrideWithValue(graph.preferences),
            supabaseServiceProvider.overrideWithValue(graph.supabase),
            credentialStoreProvider.overrideWithValue(std::make_shared<InMemoryCredentialStore>()),
            appRepositoryProvider.overrideWith([this](Ref&) { return graph.repository; }),
            taskSyncIntegrationsProvider.overrideWithValue(TaskService::Integrations{sync}),
            taskServiceProvider.overrideWithValue(service),
            // No read worker: the read models read on this thread, so turns of the loop settle them.
            localTotalsWorkerProvider.overrideWithValue(std::shared_ptr<SqliteReadWorker>()),
        };
        for (Override& o : extra)
            overrides.push_back(std::move(o));
        graph.container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    ProviderContainer& container() { return *graph.container; }
    // Lets the read models finish their recomputation.
    static void settle() {
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    }
    Task scheduled(const QString& title, const DateTime& start, const DateTime& end) {
        Task task = awaitTask(service->createTask(title));
        return awaitTask(service->scheduleTask(task, start, end));
    }
    void refresh() {
        container().read(dashboardRefreshProvider.notifier())->triggerRefresh();
        settle();
    }
};
