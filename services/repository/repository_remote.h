#pragma once

#include "platform/cloud/cloud_client.h"
#include "platform/offline/offline_queue.h"
#include "storage/local_query.h"
#include "storage/model_mapping.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <set>

// The cloud half of the repository: reads of cloud rows, and writes of cloud rows that
// pass the offline queue (the cloud client sends through the queue's client). The
// repository runs local-only without one.
class RepositoryRemote {
  public:
    RepositoryRemote(std::shared_ptr<CloudClient> cloud, std::shared_ptr<OfflineQueue> queue);

    CloudClient& cloud() const { return *m_cloud; }
    OfflineQueue& queue() const { return *m_queue; }

    // The cloud read of a local query: the same conditions, order and limit in the
    // backend's filter language, with the columns of `cloudSelect()`. None when a
    // condition or the order names a field that the cloud table does not have (the local
    // key, an association held as a local key).
    std::optional<CloudTableQuery> queryFor(const ModelMapping& mapping, const LocalQuery& query) const;

    // Upserts one cloud row into `table` (on its "id") and reads it back. An error status
    // (the queue's made-up 501 included) throws CloudRequestError; so does an answer
    // without a row. The queue keeps the job in both cases.
    QCoro::Task<nlohmann::ordered_json> upsert(QString table, nlohmann::ordered_json row) const;
    // Deletes the row of `table` whose "id" is `id`.
    QCoro::Task<void> remove(QString table, QString id) const;

    // Hands an upsert of one row (or a delete of the row `id`) to the queue without waiting for the
    // backend: completes once the queue holds it on disk, and the queue sends it in the background.
    QCoro::Task<void> handUpsert(QString table, nlohmann::ordered_json row) const;
    QCoro::Task<void> handRemove(QString table, QString id) const;

    // The ids of the rows of `table` with a write still waiting in the queue: a cloud read
    // must not put their older cloud state over the newer local one. Read on the queue's thread and
    // handed back.
    QCoro::Task<std::set<QString>> pendingIds(QString table) const;

    // The "id" of a cloud row as the filter text; empty when the row has none.
    static QString idText(const nlohmann::ordered_json& row);

  private:
    std::shared_ptr<CloudClient> m_cloud;
    std::shared_ptr<OfflineQueue> m_queue;
};
