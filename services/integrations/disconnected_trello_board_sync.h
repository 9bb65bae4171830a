#pragma once

#include "services/integrations/disconnected_task_sync_integration.h"
#include "services/integrations/trello_board_sync.h"

// The Trello two-way sync while the Trello service is not available in this build: never connected,
// so no board can be listed; a board chosen earlier is still stored and kept.
class DisconnectedTrelloBoardSync final : public DisconnectedSync<TrelloBoardSync> {
  public:
    explicit DisconnectedTrelloBoardSync(std::shared_ptr<PreferencesStore> preferences);

    std::shared_ptr<PreferencesStore> preferences() const override { return m_preferences; }
    // Throws TaskImportException (unauthorized): "Trello is not connected".
    QCoro::Task<std::vector<TrelloBoard>> fetchSyncTargets() override;
    QCoro::Task<void> setDualSyncBoard(QString boardId, std::optional<QString> listId) override;

  private:
    std::shared_ptr<PreferencesStore> m_preferences;
};
