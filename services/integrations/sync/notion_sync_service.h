#pragma once

#include "services/integrations/sync/tracker_sync.h"

// Notion's two-way sync: pages of the target database, titled and dated by the database's own
// title and date properties.
class NotionSyncService final : public TrackerSync<> {
  public:
    static inline const QString kDatabaseKey = QStringLiteral("notion_dual_sync_database_id");

    // The properties a push writes: the database's title property and its date property, if any.
    struct Schema {
        QString titleProperty;
        std::optional<QString> dateProperty;
    };

    explicit NotionSyncService(TrackerSyncContext context);

    std::optional<QString> dualSyncDatabaseId() const { return preferenceText(kDatabaseKey); }
    std::optional<QString> syncTarget() const override { return dualSyncDatabaseId(); }

    QCoro::Task<std::optional<QString>> createItem(QStringList credentials, QString target,
                                                   Task task) override;
    QCoro::Task<bool> updateItem(QStringList credentials, Task task) override;
    QCoro::Task<bool> clearSchedule(QStringList credentials, Task task) override;
    QCoro::Task<void> removeItem(QStringList credentials, Task task) override;
    QCoro::Task<std::optional<Items>> fetchItems(QStringList credentials, QString target) override;
    std::optional<Task> applyItem(const Task& task, const Json& page) const override;

  private:
    QCoro::Task<std::optional<HttpResponse>> request(QByteArray method, QString path, QString token,
                                                     std::optional<Json> body);
    // Read afresh at every push: the user may change the database's properties at any time.
    QCoro::Task<std::optional<Schema>> databaseSchema(QString token, QString databaseId);
    QCoro::Task<bool> patchPage(QString token, QString pageId, Json body);
};
