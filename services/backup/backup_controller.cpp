#include "services/backup/backup_controller.h"

#include "platform/log/app_logger.h"

#include <algorithm>

namespace {

const QString kTag = QStringLiteral("BackupProvider");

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

BackupController::BackupController(BackupDestinations destinations, std::shared_ptr<BackupService> service)
    : StateNotifier<BackupState>(initialState(destinations)), m_destinations(std::move(destinations)),
      m_service(std::move(service)) {}

std::shared_ptr<BackupDestination> BackupController::find(const QString& providerId) const {
    for (const auto& [id, destination] : m_destinations)
        if (id == providerId)
            return destination;
    return nullptr;
}

void BackupController::update(const QString& providerId, const BackupDestinationState& state) {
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
    const auto self = keepAlive();
    const BackupDestinations destinations = m_destinations;
    const std::shared_ptr<BackupService> service = m_service;
    for (const auto& [id, destination] : destinations) {
        try {
            const bool connected = co_await destination->isConnected();
            const std::optional<QString> accountName =
                connected ? destination->connectedAccountName() : std::nullopt;
            update(id, BackupDestinationState{connected, accountName, service->lastBackupAt(id), false});
        } catch (...) {
            AppLogger::warning(
                kTag, QStringLiteral("Restoring ") + id + QStringLiteral(" backup connection failed"),
                ErrorInfo::fromCurrentException());
        }
    }
}

QCoro::Task<bool> BackupController::connect(QString providerId, QString token) {
    const auto self = keepAlive();
    const std::shared_ptr<BackupDestination> destination = find(providerId);
    if (!destination)
        co_return false;
    bool connected = false;
    try {
        connected = co_await destination->connect(token);
    } catch (...) {
        AppLogger::warning(kTag, QStringLiteral("Backup connect failed for ") + providerId,
                           ErrorInfo::fromCurrentException());
        connected = false;
    }
    const BackupDestinationState current = state().of(providerId);
    update(providerId,
           connected ? current.copyWith(true, destination->connectedAccountName()) : current.copyWith(false));
    co_return connected;
}

QCoro::Task<void> BackupController::disconnect(QString providerId) {
    const auto self = keepAlive();
    const std::shared_ptr<BackupDestination> destination = find(providerId);
    if (!destination)
        co_return;
    co_await destination->disconnect();
    update(providerId,
           BackupDestinationState{false, std::nullopt, m_service->lastBackupAt(providerId), false});
}

QCoro::Task<BackupEntry> BackupController::backupNow(QString providerId) {
    co_return co_await whileBusy(std::move(providerId), &BackupController::runBackup);
}

QCoro::Task<BackupEntry> BackupController::restoreLatest(QString providerId) {
    co_return co_await whileBusy(std::move(providerId), &BackupController::runRestore);
}

QCoro::Task<BackupEntry> BackupController::runBackup(QString providerId,
                                                     std::shared_ptr<BackupDestination> destination) {
    const auto self = keepAlive();
    const std::shared_ptr<BackupService> service = m_service;
    const BackupEntry entry = co_await service->backupNow(destination);
    update(providerId,
           state().of(providerId).copyWith(std::nullopt, std::nullopt, service->lastBackupAt(providerId)));
    co_return entry;
}

QCoro::Task<BackupEntry> BackupController::runRestore(QString,
                                                      std::shared_ptr<BackupDestination> destination) {
    const std::shared_ptr<BackupService> service = m_service;
    co_return co_await service->restoreLatest(destination);
}

QCoro::Task<BackupEntry> BackupController::whileBusy(QString providerId, Action action) {
    const auto self = keepAlive();
    const std::shared_ptr<BackupDestination> destination = find(providerId);
    if (!destination)
        throw BackupException(BackupErrorType::api, QStringLiteral("Unknown backup destination"));
    update(providerId, state().of(providerId).copyWith(std::nullopt, std::nullopt, std::nullopt, true));
    std::optional<BackupEntry> entry;
    std::exception_ptr failure;
    try {
        entry = co_await (this->*action)(providerId, destination);
    } catch (...) {
        failure = std::current_exception();
    }
    // What the action changed stays; only the flag goes.
    update(providerId, state().of(providerId).copyWith(std::nullopt, std::nullopt, std::nullopt, false));
    if (failure)
        std::rethrow_exception(failure);
    co_return *entry;
}
