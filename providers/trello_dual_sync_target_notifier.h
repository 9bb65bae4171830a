#pragma once

#include "platform/providers/state_notifier.h"
#include "services/integrations/trello_board_sync.h"

#include <functional>
#include <memory>
#include <optional>

// The Trello board that two-way sync writes to (its id), as chosen by the user.
class TrelloDualSyncTargetNotifier : public StateNotifier<std::optional<QString>> {
  public:
    // `afterPull` runs when the pull that follows a choice has completed (the refresh of the screens).
    TrelloDualSyncTargetNotifier(std::shared_ptr<TrelloBoardSync> sync, std::function<void()> afterPull);

    // Stores the board and its first list, shows the choice, then pulls the board's cards without
    // waiting; a failed pull is logged and runs no `afterPull`. A failed store is thrown.
    QCoro::Task<void> select(TrelloBoard board);

  private:
    static QCoro::Task<void> pullThenNotify(std::shared_ptr<TrelloBoardSync> sync,
                                            std::function<void()> afterPull);

    std::shared_ptr<TrelloBoardSync> m_sync;
    std::function<void()> m_afterPull;
};
