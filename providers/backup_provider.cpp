#include "providers/backup_provider.h"

#include "platform/async/fire_and_forget.h"
#include "platform/credentials/keychain_credential_store.h"
#include "providers/clock_providers.h"
#include "providers/service_providers.h"
#include "services/backup/dropbox_backup_service.h"
#include "services/backup/google_drive_backup_service.h"
#include "services/backup/icloud_backup_service.h"
#include "services/backup/onedrive_backup_service.h"
#include "services/repository/app_repository.h"

Provider<std::shared_ptr<CredentialStore>> backupCredentialStoreProvider{
    [](Ref&) -> std::shared_ptr<CredentialStore> {
        if (auto configured = AppRepository::dependencies().credentials)
            return configured;
        return std::make_shared<KeychainCredentialStore>();
    },
    {.name = QStringLiteral("backupCredentialStoreProvider")}};

Provider<std::shared_ptr<BackupService>> backupServiceProvider{
    [](Ref& ref) {
        // The folder is asked at each operation: the repository anchors it when it is configured.
        return std::make_shared<BackupService>(
            ref.watch(sharedPreferencesProvider),
            [] { return AppRepository::initDesktopDatabaseFactory().databasesPath(); },
            ref.watch(clockProvider));
    },
    {.name = QStringLiteral("backupServiceProvider")}};

Provider<BackupDestinations> backupDestinationsProvider{
    [](Ref& ref) {
        const auto preferences = ref.watch(sharedPreferencesProvider);
        const auto credentials = ref.watch(backupCredentialStoreProvider);
        return BackupDestinations{
            {QStringLiteral("dropbox"), std::make_shared<DropboxBackupService>(preferences, credentials)},
            {QStringLiteral("onedrive"), std::make_shared<OneDriveBackupService>(preferences, credentials)},
            {QStringLiteral("gdrive"), std::make_shared<GoogleDriveBackupService>(preferences, credentials)},
            {QStringLiteral("icloud"), std::make_shared<ICloudBackupService>(preferences)},
        };
    },
    {.name = QStringLiteral("backupDestinationsProvider")}};

NotifierProvider<BackupController> backupControllerProvider{
    [](Ref& ref) {
        auto controller = std::make_shared<BackupController>(ref.watch(backupDestinationsProvider),
                                                             ref.watch(backupServiceProvider));
        fireAndForget(controller->restore(), QStringLiteral("BackupProvider"),
                      QStringLiteral("Restoring the backup state failed"));
        return controller;
    },
    {.name = QStringLiteral("backupControllerProvider")}};
