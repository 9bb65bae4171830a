#include "providers/trello_dual_sync_target_notifier.h"

#include "platform/async/fire_and_forget.h"

TrelloDualSyncTargetNotifier::TrelloDualSyncTargetNotifier(std::shared_ptr<TrelloBoardSync> sync,
                                                           std::function<void()> afterPull)
    : StateNotifier(sync->preferences()->getString(TrelloBoardSync::kBoardIdKey)), m_sync(std::move(sync)),
      m_afterPull(std::move(afterPull)) {}

QCoro::Task<void> TrelloDualSyncTargetNotifier::select(TrelloBoard board) {
    const auto self = keepAlive();
    const std::shared_ptr<TrelloBoardSync> sync = m_sync;
    const std::function<void()> afterPull = m_afterPull;
    const QString boardId = board.id;
    co_await sync->setDualSyncBoard(boardId, board.firstListId);
    setState(boardId);
    fireAndForget(pullThenNotify(sync, afterPull), QStringLiteral("TrelloDualSyncTargetNotifier"),
                  QStringLiteral("Pull after choosing a board failed"));
}

QCoro::Task<void> TrelloDualSyncTargetNotifier::pullThenNotify(std::shared_ptr<TrelloBoardSync> sync,
                                                               std::function<void()> afterPull) {
    co_await sync->pullRemoteChanges();
    if (afterPull)
        afterPull();
}
