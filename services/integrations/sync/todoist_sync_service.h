#pragma once

#include "services/integrations/sync/tracker_sync.h"

// Todoist's two-way sync: tasks with a due time and a duration, created only while the switch is
// on. Its pull reads what changed since the previous one through Todoist's incremental sync.
class TodoistSyncService final : public TrackerSync<> {
  public:
    static inline const QString kEnabledKey = QStringLiteral("todoist_dual_sync_enabled");
    static inline const QString kSyncTokenKey = QStringLiteral("todoist_sync_token");

    explicit TodoistSyncService(TrackerSyncContext context);

    bool dualSyncEnabled() const { return settings()->getBool(kEnabledKey).value_or(false); }
    // Todoist has no target of its own: the switch stands for one.
    std::optional<QString> syncTarget() const override {
        return dualSyncEnabled() ? std::optional<QString>(kEnabledKey) : std::nullopt;
    }

    QCoro::Task<void> pullRemoteChanges() override;

    QCoro::Task<std::optional<QString>> createItem(QStringList credentials, QString target,
                                                   Task task) override;
    QCoro::Task<bool> updateItem(QStringList credentials, Task task) override;
    QCoro::Task<bool> clearSchedule(QStringList credentials, Task task) override;
    QCoro::Task<void> removeItem(QStringList credentials, Task task) override;
    // The incremental pull is not one of linked items against a listing: these serve no pull.
    QCoro::Task<std::optional<Items>> fetchItems(QStringList, QString) override { co_return std::nullopt; }
    std::optional<Task> applyItem(const Task&, const Json&) const override { return std::nullopt; }

  private:
    QCoro::Task<std::optional<HttpResponse>> post(QString path, QString token, std::optional<Json> jsonBody,
                                                  FormFields form = {});
    // The task as the item says, or none when the item leaves it as it is.
    std::optional<Task> applyChange(const Task& task, const Json& item) const;
};
