#pragma once

#include "services/integrations/sync/tracker_sync.h"

// Asana's two-way sync: tasks assigned to "me" in the target workspace, with their due time.
class AsanaSyncService final : public TrackerSync<> {
  public:
    static inline const QString kWorkspaceKey = QStringLiteral("asana_dual_sync_workspace");

    explicit AsanaSyncService(TrackerSyncContext context);

    std::optional<QString> dualSyncWorkspace() const { return preferenceText(kWorkspaceKey); }
    std::optional<QString> syncTarget() const override { return dualSyncWorkspace(); }

    QCoro::Task<std::optional<QString>> createItem(QStringList credentials, QString target,
                                                   Task task) override;
    QCoro::Task<bool> updateItem(QStringList credentials, Task task) override;
    QCoro::Task<bool> clearSchedule(QStringList credentials, Task task) override;
    QCoro::Task<void> removeItem(QStringList credentials, Task task) override;
    QCoro::Task<std::optional<Items>> fetchItems(QStringList credentials, QString target) override;
    std::optional<Task> applyItem(const Task& task, const Json& item) const override;

  private:
    QCoro::Task<std::optional<HttpResponse>> request(QByteArray method, QString path, QString token,
                                                     std::optional<Json> body, QueryItems query = {});
};
