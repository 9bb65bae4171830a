#pragma once

#include "services/integrations/sync/tracker_sync.h"

// Jira's two-way sync on the user's own site: issues of the target project, with a due date.
class JiraSyncService final : public TrackerSync<> {
  public:
    static inline const QString kProjectKey = QStringLiteral("jira_dual_sync_project_key");

    explicit JiraSyncService(TrackerSyncContext context);

    std::optional<QString> dualSyncProjectKey() const { return preferenceText(kProjectKey); }
    std::optional<QString> syncTarget() const override { return dualSyncProjectKey(); }

    QCoro::Task<std::optional<QString>> createItem(QStringList credentials, QString target,
                                                   Task task) override;
    QCoro::Task<bool> updateItem(QStringList credentials, Task task) override;
    QCoro::Task<bool> clearSchedule(QStringList credentials, Task task) override;
    QCoro::Task<void> removeItem(QStringList credentials, Task task) override;
    QCoro::Task<std::optional<Items>> fetchItems(QStringList credentials, QString target) override;
    std::optional<Task> applyItem(const Task& task, const Json& item) const override;

  private:
    // credentials: site address, e-mail, token.
    QCoro::Task<std::optional<HttpResponse>> request(QByteArray method, QString path, QStringList credentials,
                                                     std::optional<Json> body, QueryItems query = {});
};
