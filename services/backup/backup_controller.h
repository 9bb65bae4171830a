#pragma once

#include "platform/providers/state_notifier.h"
#include "services/backup/backup_destination.h"
#include "services/backup/backup_service.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What the preferences screen shows of one destination.
struct BackupDestinationState {
    bool connected = false;
    std::optional<QString> accountName;
    std::optional<DateTime> lastBackupAt;
    bool busy = false; // an operation on it is running

    // Every value given replaces its field; an absent one keeps it, so neither the account name nor
    // the last backup time is ever cleared here.
    BackupDestinationState copyWith(std::optional<bool> connected = std::nullopt,
                                    std::optional<QString> accountName = std::nullopt,
                                    std::optional<DateTime> lastBackupAt = std::nullopt,
                                    std::optional<bool> busy = std::nullopt) const;

    friend bool operator==(const BackupDestinationState&, const BackupDestinationState&) = default;
};

// The state of every destination by provider id, in the destinations' order.
struct BackupState {
    std::vector<std::pair<QString, BackupDestinationState>> destinations;

    // The default state for an id that is not there.
    BackupDestinationState of(const QString& providerId) const;

    friend bool operator==(const BackupState&, const BackupState&) = default;
};

// The destinations by provider id, in the order the screen shows them.
using BackupDestinations = std::vector<std::pair<QString, std::shared_ptr<BackupDestination>>>;

// The backup rows of the preferences screen: their state, and the user's actions on one destination.
// Every change publishes a whole new state made from the latest one, so operations running side by
// side never lose each other's changes.
class BackupController : public StateNotifier<BackupState> {
  public:
    BackupController(BackupDestinations destinations, std::shared_ptr<BackupService> service);

    // Fills each destination's row from the destination and the stored last backup time, one after
    // the other; a row that cannot be read is logged and keeps its state.
    QCoro::Task<void> restore();
    // False for an unknown id, a refused token or any failure (which is logged).
    QCoro::Task<bool> connect(QString providerId, QString token = QString());
    // Nothing for an unknown id; a failure of the destination passes on and changes no state.
    QCoro::Task<void> disconnect(QString providerId);
    // Busy while it runs; a success shows the new last backup time.
    QCoro::Task<BackupEntry> backupNow(QString providerId);
    // Busy while it runs; stages the newest backup for the next start.
    QCoro::Task<BackupEntry> restoreLatest(QString providerId);
    // Busy while it lists: the newest backup the destination holds, none when it holds none.
    QCoro::Task<std::optional<BackupEntry>> latestBackup(QString providerId);
    // Busy while it runs; stages that backup for the next start.
    QCoro::Task<BackupEntry> restoreBackup(QString providerId, BackupEntry entry);

  private:
    std::shared_ptr<BackupDestination> find(const QString& providerId) const;
    // Runs `work` on the destination of a known id while it is marked busy; an unknown id throws.
    template <class T, class Work> QCoro::Task<T> whileBusy(QString providerId, Work work);
    QCoro::Task<BackupEntry> uploadAndStamp(std::shared_ptr<BackupService> service, QString providerId,
                                            std::shared_ptr<BackupDestination> destination);
    void update(const QString& providerId, const BackupDestinationState& state);

    BackupDestinations m_destinations;
    std::shared_ptr<BackupService> m_service;
};
