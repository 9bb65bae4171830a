/*
 * Retries opening the records until it succeeds, and builds the callbacks behind the problem
 * screen's choices. The loop knows nothing of those callbacks: it only awaits `ask`, then opens
 * again. Backup lookup and staging share one provider container over the given preferences store.
 */
#include "controllers/records_recovery.h"

#include "controllers/backup_card_controller.h"
#include "platform/log/app_logger.h"
#include "platform/providers/provider_container.h"
#include "platform/sqlite/sqlite_database_factory.h"
#include "providers/backup_provider.h"
#include "providers/service_providers.h"

#include <QCoreApplication>
#include <QDateTime>

#include <optional>

namespace {

const QString kRecordsRecoveryTag = QStringLiteral("Main");

} // namespace

QCoro::Task<void> RecordsRecovery::openRecords(Open open, Ask ask) {
    for (;;) {
        std::optional<RecordsDatabaseUnusable> problem;
        try {
            co_await open();
            co_return;
        } catch (const RecordsDatabaseUnusable& e) {
            AppLogger::error(kRecordsRecoveryTag, QStringLiteral("The records database cannot be used"),
                             ErrorInfo::fromException(e));
            // Copied out because C++ allows no co_await inside a catch block, and the caught
            // exception may not outlive it.
            problem = e;
        }
        // Reached only with a problem set: success has returned, and any other exception has left
        // the loop.
        co_await ask(*problem);
    }
}

RecordsProblemController::Actions RecordsRecovery::actions(std::shared_ptr<PreferencesStore> preferences) {
    auto container = std::make_shared<ProviderContainer>(
        std::vector<Override>{sharedPreferencesProvider.overrideWithValue(std::move(preferences))});
    RecordsProblemController::Actions actions;
    actions.setAside = [](const QString& path) {
        return SqliteDatabaseFactory::moveAside(path, QDateTime::currentDateTime());
    };
    // The captured container lives in the lambda, not in the coroutine frame, so this callback
    // must outlive the task it returns; the same holds for `stageNewestBackup`.
    actions.connectedBackups =
        [container]() -> QCoro::Task<std::vector<RecordsProblemController::BackupSource>> {
        const std::shared_ptr<BackupController> backups =
            container->read(backupControllerProvider.notifier());
        // Awaited first, because the connected flags below are read from the state it leaves.
        co_await backups->restore();
        std::vector<RecordsProblemController::BackupSource> sources;
        for (const BackupCardController::Destination& destination : BackupCardController::destinations())
            if (backups->state().of(destination.providerId).connected)
                sources.push_back({destination.providerId, destination.label});
        co_return sources;
    };
    actions.stageNewestBackup = [container](QString providerId) -> QCoro::Task<void> {
        const std::shared_ptr<BackupController> backups =
            container->read(backupControllerProvider.notifier());
        co_await backups->restoreLatest(providerId);
    };
    actions.quit = [] { QCoreApplication::quit(); };
    return actions;
}
