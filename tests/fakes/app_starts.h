#pragma once

#include "fakes/await_task.h"
#include "fakes/cloud_stack.h"
#include "services/repository/app_repository.h"

#include <QTemporaryDir>

#include <memory>

// One account's records and queue files over the fake backend, and the starts of the application on them:
// each `start` ends the last one and makes the repository, the queue (its thread, its memory) and the cloud
// client anew on the same files, the account signed in again. The queue sends through `network`.
struct AppStarts {
    CloudStack stack;
    QTemporaryDir dir;
    QTemporaryDir queueDir;
    std::shared_ptr<HttpSender> network = stack.authenticated;
    std::shared_ptr<OfflineQueue> queue;
    std::shared_ptr<CloudClient> cloud;
    std::shared_ptr<AppRepository> repository;

    AppStarts() = default;
    ~AppStarts() { repository.reset(); }
    AppStarts(const AppStarts&) = delete;
    AppStarts& operator=(const AppStarts&) = delete;

    void start() {
        repository.reset();
        if (queue) {
            queue->stop();
            queue->client()->store().close();
        }
        queue = OfflineQueue::create(queueDir.filePath(OfflineQueue::kDatabaseFileName), network,
                                     stack.backend.publishableKey(), stack.clock, stack.clock);
        queue->client()->store().open();
        cloud = std::make_shared<CloudClient>(stack.backend.baseUrl(), stack.backend.publishableKey(), queue->client(),
                                              std::make_shared<InMemoryCredentialStore>(), stack.clock);
        signIn();
        repository = std::make_shared<AppRepository>(dir.path(), std::make_unique<RepositoryRemote>(cloud, queue));
    }
    void signIn() {
        awaitTask(cloud->auth().signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("Secret-1")));
    }
};
