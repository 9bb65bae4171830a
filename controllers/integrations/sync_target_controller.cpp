/*
 * Turns the state of the Trello board list or the GitHub repository list into rows for a chooser,
 * and hands the chosen row to the matching notifier. The kind given at construction decides which
 * provider is listened to, read and stored through. A change of the watched provider only emits
 * changed(); no rows are cached here, so the listener calls candidates() again to get the new
 * state.
 */
#include "controllers/integrations/sync_target_controller.h"

#include "platform/async/fire_and_forget.h"
#include "providers/integration_providers.h"
#include "utils/user_facing_error.h"

namespace {

const QString kSyncTargetControllerTag = QStringLiteral("IntegrationsView");

// Loading is tested first, then the error, so items are filled only when neither applies. An empty
// list and a missing value look the same: no items, not loading, no error.
template <class T, class Convert>
SyncTargetController::Candidates candidatesOf(const AsyncValue<T>& value, Convert convert) {
    SyncTargetController::Candidates out;
    if (value.isLoading()) {
        out.loading = true;
        return out;
    }
    if (value.hasError()) {
        out.error = candidateErrorText(value.error());
        return out;
    }
    if (const T* items = value.valueOrNull())
        for (const auto& item : *items)
            out.items.push_back(convert(item));
    return out;
}

} // namespace

QString candidateErrorText(std::exception_ptr error) {
    return QStringLiteral("Error: ") + userErrorText(error);
}

SyncTargetController::SyncTargetController(ProviderContainer& container, Kind kind, QObject* parent)
    : QObject(parent), m_container(container), m_kind(kind) {
    // The generic parameters let one lambda serve both providers, whose value types differ.
    const auto notify = [this](const auto&, const auto&) { emit changed(); };
    if (kind == Kind::trello)
        m_subscriptions.push_back(container.listen(trelloSyncTargetsProvider, notify));
    else
        m_subscriptions.push_back(container.listen(githubSyncTargetsProvider, notify));
}

SyncTargetController::~SyncTargetController() = default;

SyncTargetController::Candidates SyncTargetController::candidates() const {
    if (m_kind == Kind::trello)
        return candidatesOf(m_container.read(trelloSyncTargetsProvider), [](const TrelloBoard& board) {
            return Candidate{board.id, board.name};
        });
    return candidatesOf(m_container.read(githubSyncTargetsProvider), [](const QString& repo) {
        return Candidate{repo, repo};
    });
}

QString SyncTargetController::rowKey(const Candidate& candidate) const {
    return (m_kind == Kind::trello ? QStringLiteral("trello-sync-target-")
                                   : QStringLiteral("github-sync-target-")) +
           candidate.id;
}

void SyncTargetController::select(const Candidate& candidate) {
    if (m_kind == Kind::github) {
        const auto notifier = m_container.read(githubDualSyncTargetProvider.notifier());
        fireAndForget(notifier->select(candidate.id), kSyncTargetControllerTag, QStringLiteral("Choosing the repository failed"));
        return;
    }
    // The notifier stores the whole board: its first list receives the new cards.
    const AsyncValue<std::vector<TrelloBoard>> boards = m_container.read(trelloSyncTargetsProvider);
    // A candidate carries only an id and a label, so the full board is found again by id in the
    // list as it stands now. If the list has no value or no longer holds that id, nothing is
    // stored.
    if (const auto* list = boards.valueOrNull())
        for (const TrelloBoard& board : *list)
            if (board.id == candidate.id) {
                const auto notifier = m_container.read(trelloDualSyncTargetProvider.notifier());
                fireAndForget(notifier->select(board), kSyncTargetControllerTag, QStringLiteral("Choosing the board failed"));
                return;
            }
}
