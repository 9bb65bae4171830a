#pragma once

#include "services/integrations/sync/tracker_sync.h"

// monday.com's two-way sync over its GraphQL API: items of the target board. Items carry a name only,
// so only titles travel.
class MondaySyncService final : public TrackerSync<> {
  public:
    static inline const QString kBoardKey = QStringLiteral("monday_dual_sync_board_id");
    static inline const QString kTag = QStringLiteral("MondaySyncService");
    // Items per page, and pages read before a board counts as too long to pull.
    static constexpr int kItemLimit = 200;
    static constexpr int kPageLimit = 50;

    explicit MondaySyncService(TrackerSyncContext context);

    std::optional<QString> dualSyncBoardId() const { return preferenceText(kBoardKey); }
    std::optional<QString> syncTarget() const override { return dualSyncBoardId(); }

    // (board id, item id) of "board#item"; none for any other form.
    static std::optional<std::pair<QString, QString>> parseEventId(const QString& id);

    QCoro::Task<std::optional<QString>> createItem(QStringList credentials, QString target,
                                                   Task task) override;
    QCoro::Task<bool> updateItem(QStringList credentials, Task task) override;
    QCoro::Task<bool> clearSchedule(QStringList, Task) override { co_return false; }
    QCoro::Task<void> removeItem(QStringList credentials, Task task) override;
    QCoro::Task<std::optional<Items>> fetchItems(QStringList credentials, QString target) override;
    std::optional<Task> applyItem(const Task& task, const Json& item) const override;

  private:
    QCoro::Task<std::optional<Json>> request(QString token, QString query, Json variables);
};
