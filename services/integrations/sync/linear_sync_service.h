#pragma once

#include "services/integrations/sync/tracker_sync.h"

// Linear's two-way sync over its GraphQL API: issues of the target team, with a due date.
class LinearSyncService final : public TrackerSync<> {
  public:
    static inline const QString kTeamKey = QStringLiteral("linear_dual_sync_team_id");
    static constexpr int kPageSize = 50;

    explicit LinearSyncService(TrackerSyncContext context);

    std::optional<QString> dualSyncTeamId() const { return preferenceText(kTeamKey); }
    std::optional<QString> syncTarget() const override { return dualSyncTeamId(); }

    QCoro::Task<std::optional<QString>> createItem(QStringList credentials, QString target,
                                                   Task task) override;
    QCoro::Task<bool> updateItem(QStringList credentials, Task task) override;
    QCoro::Task<bool> clearSchedule(QStringList credentials, Task task) override;
    QCoro::Task<void> removeItem(QStringList credentials, Task task) override;
    QCoro::Task<std::optional<Items>> fetchItems(QStringList credentials, QString target) override;
    std::optional<Task> applyItem(const Task& task, const Json& item) const override;

  private:
    QCoro::Task<std::optional<Json>> mutate(QString token, QString query, std::optional<Json> variables);
    QCoro::Task<bool> updateIssue(QString token, QString id, Json input);
};
