#pragma once

#include "platform/prefs/preferences_store.h"
#include "services/integrations/task_sync_integration.h"
#include "services/integrations/trello_board.h"

#include <memory>
#include <vector>

// The Trello two-way sync: a sync integration whose target is a board the user chooses.
class TrelloBoardSync : public TaskSyncIntegration {
  public:
    static inline const QString kBoardIdKey = QStringLiteral("trello_dual_sync_board_id");
    static inline const QString kListIdKey = QStringLiteral("trello_dual_sync_list_id");

    // Where the chosen board is kept.
    virtual std::shared_ptr<PreferencesStore> preferences() const = 0;
    // The open boards of the connected member. Throws TaskImportException.
    virtual QCoro::Task<std::vector<TrelloBoard>> fetchSyncTargets() = 0;
    // Stores the board and the list that receives new cards (none removes the stored list).
    // A failed write is thrown.
    virtual QCoro::Task<void> setDualSyncBoard(QString boardId, std::optional<QString> listId) = 0;
};
