/*
 * Keeps one state row per backup destination and runs the user's operations on them as coroutines.
 * Each operation looks up its destination by id, awaits it, then publishes a changed copy of the
 * whole state through `update`. Uploading, listing and staging go through `whileBusy`, which sets
 * and clears the busy flag around them, while restoring the rows, connecting and disconnecting do
 * not. Because other operations can run during a suspension, rows are read again after a co_await
 * instead of being carried across it.
 */
#include "services/backup/backup_controller.h"

#include "platform/log/app_logger.h"

#include <algorithm>

namespace {

const QString kBackupControllerTag = QStringLiteral("BackupProvider");

// Gives every destination a default row at once, so the rows and their order exist before
// `restore` has asked anything.
BackupState initialState(const BackupDestinations& destinations) {
    BackupState state;
    for (const auto& [id, destination] : destinations)
        state.destinations.emplace_back(id, BackupDestinationState{});
    return state;
}

} // namespace

BackupDestinationState BackupDestinationState::copyWith(std::optional<bool> connected,
                                                        std::optional<QString> accountName,
                                                        std::optional<DateTime> lastBackupAt,
                                                        std::optional<bool> busy) const {
    BackupDestinationState next = *this;
    if (connected)
        next.connected = *connected;
    // Absent means "keep", so an empty optional cannot clear the name. Code that must clear it
    // builds a fresh BackupDestinationState, as `disconnect` does.
    if (accountName)
        next.accountName = std::move(accountName);
    if (lastBackupAt)
        next.lastBackupAt = lastBackupAt;
    if (busy)
        next.busy = *busy;
    return next;
}

BackupDestinationState BackupState::of(const QString& providerId) const {
    for (const auto& [id, state] : destinations)
        if (id == providerId)
            return state;
    return {};
}

// The base class is initialised first, so `initialState` reads `destinations` before it is moved
// into the member.
BackupController::BackupController(BackupDestinations destinations, std::shared_ptr<BackupService> service)
    : StateNotifier<BackupState>(initialState(destinations)), m_destinations(std::move(destinations)),
      m_service(std::move(service)) {}

// Returns null for an unknown id, which each caller must test before use.
std::shared_ptr<BackupDestination> BackupController::find(const QString& providerId) const {
    for (const auto& [id, destination] : m_destinations)
        if (id == providerId)
            return destination;
    return nullptr;
}

void BackupController::update(const QString& providerId, const BackupDestinationState& state) {
    // Starts from the latest published state and replaces one row, so changes made to other rows
    // in the meantime are kept. There must be no suspension between this copy and `setState`.
    BackupState next = this->state();
    auto it = std::find_if(next.destinations.begin(), next.destinations.end(),
                           [&](const auto& entry) { return entry.first == providerId; });
    if (it != next.destinations.end())
        it->second = state;
    else
        next.destinations.emplace_back(providerId, state);
    setState(std::move(next));
}

QCoro::Task<void> BackupController::restore() {
    // `self` holds the controller through the suspensions, since `update` is called on it
    // afterwards.
    const auto self = keepAlive();
    const BackupDestinations destinations = m_destinations;
    const std::shared_ptr<BackupService> service = m_service;
    for (const auto& [id, destination] : destinations) {
        // The try sits inside the loop, so one failing destination does not stop the rows after it
        // from being filled.
        try {
            const bool connected = co_await destination->isConnected();
            // The account name is asked for only when connected; otherwise the row shows none.
            const std::optional<QString> accountName =
                connected ? destination->connectedAccountName() : std::nullopt;
            // Replaces the whole row, the busy flag included, instead of merging into it.
            update(id, BackupDestinationState{connected, accountName, service->lastBackupAt(id), false});
        } catch (...) {
            AppLogger::warning(kBackupControllerTag,
                               QStringLiteral("Restoring ") + id +
                                   QStringLiteral(" backup connection failed"),
                               ErrorInfo::fromCurrentException());
        }
    }
}

// Turns every failure into false, so callers need no try of their own. The busy flag is left as it
// is.
QCoro::Task<bool> BackupController::connect(QString providerId, QString token) {
    const auto self = keepAlive();
    const std::shared_ptr<BackupDestination> destination = find(providerId);
    if (!destination)
        co_return false;
    bool connected = false;
    try {
        connected = co_await destination->connect(token);
    } catch (...) {
        AppLogger::warning(kBackupControllerTag, QStringLiteral("Backup connect failed for ") + providerId,
                           ErrorInfo::fromCurrentException());
        connected = false;
    }
    // Read after the await, so a backup time or busy flag set while connecting is not overwritten
    // by an older value.
    const BackupDestinationState current = state().of(providerId);
    // On failure only `connected` changes; the account name and last backup time stay in the row.
    update(providerId,
           connected ? current.copyWith(true, destination->connectedAccountName()) : current.copyWith(false));
    co_return connected;
}

QCoro::Task<void> BackupController::disconnect(QString providerId) {
    const auto self = keepAlive();
    const std::shared_ptr<BackupDestination> destination = find(providerId);
    if (!destination)
        co_return;
    // Not caught here: if it throws, the update below is skipped and the row still shows the
    // connection.
    co_await destination->disconnect();
    // A fresh row drops the account name, and the last backup time is read again from the service
    // so that it survives the disconnect.
    update(providerId,
           BackupDestinationState{false, std::nullopt, m_service->lastBackupAt(providerId), false});
}

// Shared frame for the longer operations: mark busy, await the work, clear the mark, then return
// the result or rethrow. `work` is taken by value, so its captures live in this coroutine's frame
// until the operation ends. An unknown id throws before any state is changed.
template <class T, class Work> QCoro::Task<T> BackupController::whileBusy(QString providerId, Work work) {
    const auto self = keepAlive();
    const std::shared_ptr<BackupDestination> destination = find(providerId);
    if (!destination)
        throw BackupException(BackupErrorType::api, QStringLiteral("Unknown backup destination"));
    update(providerId, state().of(providerId).copyWith(std::nullopt, std::nullopt, std::nullopt, true));
    // An optional lets T do without a default constructor and stays empty if the work throws.
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        result = co_await work(destination);
    } catch (...) {
        // The exception is kept instead of leaving at once, so that the busy flag is cleared on
        // failure too. Without this the row would stay busy after a failed operation.
        failure = std::current_exception();
    }
    // What the operation changed stays; only the flag goes.
    update(providerId, state().of(providerId).copyWith(std::nullopt, std::nullopt, std::nullopt, false));
    if (failure)
        std::rethrow_exception(failure);
    // Reached only when nothing was thrown, so `result` holds a value here.
    co_return std::move(*result);
}

QCoro::Task<BackupEntry> BackupController::backupNow(QString providerId) {
    const std::shared_ptr<BackupService> service = m_service;
    // The work is named outside the co_await: GCC 12 destroys a temporary function object there twice.
    const auto work = [this, service, providerId](std::shared_ptr<BackupDestination> destination) {
        // Delegates to a member coroutine whose parameters are copied into its own frame, so it
        // does not depend on the lambda's captures after suspending.
        return uploadAndStamp(service, providerId, destination);
    };
    co_return co_await whileBusy<BackupEntry>(providerId, work);
}

QCoro::Task<BackupEntry> BackupController::uploadAndStamp(std::shared_ptr<BackupService> service,
                                                          QString providerId,
                                                          std::shared_ptr<BackupDestination> destination) {
    const auto self = keepAlive();
    const BackupEntry entry = co_await service->backupNow(destination);
    // Runs while `whileBusy` still has the row marked, and the omitted busy argument keeps that
    // mark. The new time is therefore already in the state when the flag is cleared. A failed
    // upload throws before this line, leaving the old time.
    update(providerId,
           state().of(providerId).copyWith(std::nullopt, std::nullopt, service->lastBackupAt(providerId)));
    co_return entry;
}

// Leaves the row's last backup time alone, as only an upload sets a new one.
QCoro::Task<BackupEntry> BackupController::restoreLatest(QString providerId) {
    const std::shared_ptr<BackupService> service = m_service;
    const auto work = [service](std::shared_ptr<BackupDestination> destination) {
        return service->restoreLatest(destination);
    };
    co_return co_await whileBusy<BackupEntry>(providerId, work);
}

QCoro::Task<std::optional<BackupEntry>> BackupController::latestBackup(QString providerId) {
    const auto work = [](std::shared_ptr<BackupDestination> destination) {
        // Listing goes through `whileBusy` as well, so an unknown id throws here and does not look
        // like an empty destination.
        return destination->listBackups();
    };
    const std::vector<BackupEntry> backups = co_await whileBusy<std::vector<BackupEntry>>(providerId, work);
    if (backups.empty())
        co_return std::nullopt;
    // Takes the first entry without sorting, so it relies on `listBackups` putting the newest
    // first.
    co_return backups.front();
}

QCoro::Task<BackupEntry> BackupController::restoreBackup(QString providerId, BackupEntry entry) {
    const std::shared_ptr<BackupService> service = m_service;
    // The entry is captured by copy, so the work keeps the exact backup the caller chose for as
    // long as it runs.
    const auto work = [service, entry](std::shared_ptr<BackupDestination> destination) {
        return service->restore(destination, entry);
    };
    co_return co_await whileBusy<BackupEntry>(providerId, work);
}
