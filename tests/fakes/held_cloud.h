#pragma once

#include "fakes/held_http_sender.h"
#include "fakes/manual_clock.h"
#include "platform/cloud/cloud_client.h"
#include "platform/credentials/credential_store.h"
#include "platform/offline/offline_queue.h"
#include "services/repository/repository_remote.h"

#include <QTemporaryDir>

#include <memory>

// The cloud half of a repository whose every request the test answers (see HeldHttpSender): the
// cloud client over the offline queue over a held HTTP client. The queue's pass never runs.
struct HeldCloud {
    QTemporaryDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<HeldHttpSender> sender = std::make_shared<HeldHttpSender>();
    std::shared_ptr<OfflineQueue> queue = OfflineQueue::create(dir.filePath(QStringLiteral("q.sqlite")), sender,
                                                               QStringLiteral("key"), clock, clock);
    std::shared_ptr<CloudClient> cloud =
        std::make_shared<CloudClient>(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("key"), queue->client(),
                                      std::make_shared<InMemoryCredentialStore>(), clock);

    std::unique_ptr<RepositoryRemote> remote() { return std::make_unique<RepositoryRemote>(cloud, queue); }
};
