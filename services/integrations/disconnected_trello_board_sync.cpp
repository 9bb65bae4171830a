/*
 * Refuses to list boards but records the chosen board, and optionally a list on it, in the
 * preferences.
 */
#include "services/integrations/disconnected_trello_board_sync.h"

#include "platform/prefs/preferences_write_error.h"
#include "services/integrations/task_import_exception.h"

DisconnectedTrelloBoardSync::DisconnectedTrelloBoardSync(std::shared_ptr<PreferencesStore> preferences)
    : DisconnectedSync(QStringLiteral("trello")), m_preferences(std::move(preferences)) {}

QCoro::Task<std::vector<TrelloBoard>> DisconnectedTrelloBoardSync::fetchSyncTargets() {
    throw TaskImportException(TaskImportErrorType::unauthorized, QStringLiteral("Trello is not connected"));
    co_return std::vector<TrelloBoard>();
}

QCoro::Task<void> DisconnectedTrelloBoardSync::setDualSyncBoard(QString boardId,
                                                                std::optional<QString> listId) {
    // The two keys are kept as a pair. Without a list id the old one is removed, because it
    // belonged to the earlier choice: after board B1 with list L1, choosing B2 with no list leaves
    // B2 alone, not B2 with L1.
    requireSaved(m_preferences->setString(kBoardIdKey, boardId), kBoardIdKey);
    if (listId)
        requireSaved(m_preferences->setString(kListIdKey, *listId), kListIdKey);
    else
        requireSaved(m_preferences->remove(kListIdKey), kListIdKey);
    co_return;
}
