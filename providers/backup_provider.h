#pragma once

#include "platform/credentials/credential_store.h"
#include "platform/providers/notifier_provider.h"
#include "platform/providers/provider.h"
#include "services/backup/backup_controller.h"
#include "services/backup/backup_service.h"

#include <memory>

// Where the backup destinations keep their tokens: the credential store the repository was
// configured with (the OS store), or a new OS store before that.
extern Provider<std::shared_ptr<CredentialStore>> backupCredentialStoreProvider;
// The one backup service, over the preferences, the repository's database folder and the clock.
extern Provider<std::shared_ptr<BackupService>> backupServiceProvider;
// Dropbox, OneDrive, Google Drive and iCloud Drive, in that order; each HTTP destination with a
// client of its own.
extern Provider<BackupDestinations> backupDestinationsProvider;
// The backup rows' state; built with every destination not connected and restored in the background.
extern NotifierProvider<BackupController> backupControllerProvider;
