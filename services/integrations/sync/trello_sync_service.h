#pragma once

#include "services/integrations/sync/tracker_sync.h"
#include "services/integrations/trello_board_sync.h"

// Trello's two-way sync with the board the user chooses: new cards go to the board's first open
// list; a pull reads every card of the board and takes the board's other open cards in as tasks.
class TrelloSyncService final : public TrackerSync<TrelloBoardSync> {
  public:
    explicit TrelloSyncService(TrackerSyncContext context);

    std::shared_ptr<PreferencesStore> preferences() const override { return settings(); }
    QCoro::Task<std::vector<TrelloBoard>> fetchSyncTargets() override;
    QCoro::Task<void> setDualSyncBoard(QString boardId, std::optional<QString> listId) override;

    std::optional<QString> syncTarget() const override { return preferenceText(kBoardIdKey); }
    std::optional<QString> pushTarget() const override { return preferenceText(kListIdKey); }

    QCoro::Task<void> pullRemoteChanges() override;

    QCoro::Task<std::optional<QString>> createItem(QStringList credentials, QString target,
                                                   Task task) override;
    QCoro::Task<bool> updateItem(QStringList credentials, Task task) override;
    QCoro::Task<bool> clearSchedule(QStringList credentials, Task task) override;
    QCoro::Task<void> removeItem(QStringList credentials, Task task) override;
    QCoro::Task<std::optional<Items>> fetchItems(QStringList credentials, QString target) override;
    std::optional<Task> applyItem(const Task& task, const Json& card) const override;

  private:
    // credentials: API key, member token; both go into the query after `query`.
    QCoro::Task<std::optional<HttpResponse>> request(QByteArray method, QString path, QStringList credentials,
                                                     QueryItems query = {});
    // The board's cards in the board's order, archived ones included; none when the read failed.
    QCoro::Task<std::optional<std::vector<Json>>> fetchBoardCards(QStringList credentials, QString boardId);
    Task importedCard(const Json& card, const QString& cardId) const;
};
