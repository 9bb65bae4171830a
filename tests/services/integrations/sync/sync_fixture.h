/*
 * Bundles what a tracker service needs to run in a test: fake APIs, a repository in a temporary
 * directory, a manual clock, and stores for tokens and preferences. A test fills in secrets and
 * preferences, builds a service from the context, and reads the stored tasks back to see what a
 * push or pull did.
 */
#pragma once

#include "fakes/await_task.h"
#include "fakes/fake_tracker_apis.h"
#include "fakes/manual_clock.h"
#include "fakes/qstring_printer.h"
#include "platform/credentials/credential_store.h"
#include "services/integrations/sync/tracker_sync.h"

#include <QTemporaryDir>

#include <stdexcept>

inline DateTime at(int day, int hour, int minute = 0) {
    return DateTime::local(2026, 3, day, hour, minute);
}

// The eight trackers against the fake APIs, over a real repository.
struct SyncFixture {
    SyncFixture() { repository = std::make_shared<AppRepository>(dir.path()); }

    // The services see whoever `signedIn` names at the time they ask.
    TrackerSyncContext context() {
        // The callback holds a pointer to this fixture, so a service built from the context must
        // not be used after the fixture is gone.
        return {preferences, tokens, repository, http, clock, apis.base(), [this] { return signedIn; }};
    }
    void secret(const QString& key, const QString& value) { awaitTask(tokens->write(key, value)); }
    std::vector<Task> tasks() { return awaitTask(repository->get<Task>(ReadPolicy::localOnly)); }
    Task stored(const QString& id) {
        for (const Task& task : tasks())
            if (task.id == id)
                return task;
        // Throwing makes a missing task fail the test at once, instead of comparing an empty one.
        throw std::runtime_error("no such task");
    }

    FakeTrackerApis apis;
    std::optional<QString> signedIn = QStringLiteral("user-1");
    // Declared before the repository, whose path the constructor takes from it.
    QTemporaryDir dir;
    std::shared_ptr<AppRepository> repository;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at(2, 9));
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<TokenStore> tokens =
        std::make_shared<TokenStore>(std::make_shared<InMemoryCredentialStore>(), preferences);
    std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>();
};
