#pragma once

#include "fakes/await_task.h"
#include "fakes/fake_cloud_backend.h"
#include "fakes/manual_clock.h"
#include "platform/cloud/cloud_client.h"
#include "platform/credentials/credential_store.h"
#include "platform/offline/offline_queue.h"
#include "services/repository/authenticated_http_client.h"

#include <QTemporaryDir>

#include <memory>

// The cloud client as the application stacks it, against the fake backend:
// cloud client → offline queue client → authenticated client → network.
// The queue database lies in a temporary folder; the queue is opened but not started.
// `serverAhead`: how far the backend's clock is ahead of the app's (behind when negative).
struct CloudStack {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeCloudBackend backend;
    QTemporaryDir dir;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<CloudClient> cloud;
    // A send still on its way when the stack ends (the queue sends in the background) finds no client.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::shared_ptr<AuthenticatedHttpClient> authenticated = std::make_shared<AuthenticatedHttpClient>(
        std::make_shared<HttpClientSender>(), backend.publishableKey(),
        [this, alive = alive]() -> std::shared_ptr<CloudAuthClient> {
            return *alive && cloud ? cloud->authClient() : nullptr;
        });
    std::shared_ptr<OfflineQueue> queue = OfflineQueue::create(
        dir.filePath(OfflineQueue::kDatabaseFileName), authenticated, backend.publishableKey(), clock, clock);

    explicit CloudStack(std::chrono::seconds serverAhead = {})
        : backend(serverAhead.count() == 0 ? std::shared_ptr<Clock>(clock)
                                           : std::make_shared<OffsetClock>(clock, serverAhead)) {
        queue->client()->store().open();
        cloud = std::make_shared<CloudClient>(backend.baseUrl(), backend.publishableKey(), queue->client(),
                                              credentials, clock);
    }
    ~CloudStack() { *alive = false; }
    CloudStack(const CloudStack&) = delete;
    CloudStack& operator=(const CloudStack&) = delete;

    HttpJobStore& jobs() { return queue->client()->store(); }

    // Signs an e-mail account in (created on first use).
    CloudSession signIn(const QString& email = QStringLiteral("ada@example.com")) {
        if (!backend.userIdForEmail(email))
            backend.addUser(email, QStringLiteral("Secret-1"));
        return awaitTask(cloud->auth().signInWithPassword(email, QStringLiteral("Secret-1")));
    }
};
