#include "providers/backup_provider.h"

#include "fakes/await_task.h"
#include "fakes/fake_cloud_backend.h"
#include "fakes/fake_dropbox_api.h"
#include "fakes/manual_clock.h"
#include "providers/clock_providers.h"
#include "providers/service_providers.h"
#include "services/backup/dropbox_backup_service.h"
#include "services/backup/google_drive_backup_service.h"
#include "services/backup/icloud_backup_service.h"
#include "services/backup/onedrive_backup_service.h"
#include "services/repository/app_repository.h"
#include "services/repository/data_preferences.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace backup_provider_test {

namespace {

TEST(BackupProviders, TheGraphBuildsTheFourDestinationsAndAControllerThatRestoresItself) {
    auto preferences = std::make_shared<InMemoryPreferencesStore>();
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    credentials->seed(QStringLiteral("onedrive_backup_token"), QStringLiteral("pasted"));
    preferences->setString(QStringLiteral("onedrive_backup_account_name"), QStringLiteral("Ada"));
    ProviderContainer container({sharedPreferencesProvider.overrideWithValue(preferences),
                                 backupCredentialStoreProvider.overrideWithValue(credentials)});

    const BackupDestinations destinations = container.read(backupDestinationsProvider);
    ASSERT_EQ(destinations.size(), 4u);
    EXPECT_TRUE(std::dynamic_pointer_cast<DropboxBackupService>(destinations[0].second));
    EXPECT_TRUE(std::dynamic_pointer_cast<OneDriveBackupService>(destinations[1].second));
    EXPECT_TRUE(std::dynamic_pointer_cast<GoogleDriveBackupService>(destinations[2].second));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICloudBackupService>(destinations[3].second));
    for (const auto& [id, destination] : destinations)
        EXPECT_EQ(id, destination->providerId());

    const auto controller = container.read(backupControllerProvider.notifier());
    processEvents();
    const BackupState state = container.read(backupControllerProvider);
    ASSERT_EQ(state.destinations.size(), 4u);
    EXPECT_EQ(state.destinations[1].first, "onedrive");
    EXPECT_EQ(state.of(QStringLiteral("onedrive")),
              (BackupDestinationState{true, QStringLiteral("Ada"), std::nullopt, false}));
    EXPECT_FALSE(state.of(QStringLiteral("dropbox")).connected);
    EXPECT_EQ(container.read(backupControllerProvider.notifier()), controller);
}

// Backups and restores through the controller against the app's own repository configuration, over
// real files: what a user does from the preferences screen, then a restart.
class BackupRoundTest : public ::testing::Test {
  protected:
    DataStoragePreference savedPreference = DataPreferences::current();
    std::function<QString()> savedProvider = AppRepository::applicationSupportDirectoryProvider;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 5, 14, 7, 9));
    FakeCloudBackend backend{clock};
    FakeDropboxApi dropbox;
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("support/quarn"));
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::unique_ptr<ProviderContainer> container;

    void SetUp() override {
        DataPreferences::setCurrent(DataStoragePreference::offlineWithBackup);
        AppRepository::setInstance(nullptr);
        CloudClient::setShared(nullptr);
        AppRepository::setDependencies(RepositoryDependencies{.preferences = preferences,
                                                              .credentials = credentials,
                                                              .clock = clock,
                                                              .timers = clock,
                                                              .newHttpSender = {},
                                                              .checkRecords = {},
                                                              .onRecordsProblem = {}});
        AppRepository::applicationSupportDirectoryProvider = [this] { return folder; };
        configure();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            sharedPreferencesProvider.overrideWithValue(
                std::static_pointer_cast<PreferencesStore>(preferences)),
            clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(clock)),
            backupDestinationsProvider.overrideWith([this](Ref& ref) {
                const auto store = ref.watch(sharedPreferencesProvider);
                const auto tokens = ref.watch(backupCredentialStoreProvider);
                return BackupDestinations{
                    {QStringLiteral("dropbox"),
                     std::make_shared<DropboxBackupService>(store, tokens, nullptr, dropbox.baseUrl(),
                                                            dropbox.baseUrl())}};
            })});
    }
    void TearDown() override {
        container.reset();
        AppRepository::setInstance(nullptr);
        CloudClient::setShared(nullptr);
        AppRepository::setDependencies({});
        AppRepository::applicationSupportDirectoryProvider = savedProvider;
        DataPreferences::setCurrent(savedPreference);
    }

    void configure() { awaitTask(AppRepository::configure(backend.publishableKey(), backend.baseUrl())); }
    // As at the next start of the program.
    void restart() {
        AppRepository::setInstance(nullptr);
        CloudClient::setShared(nullptr);
        configure();
    }
    std::shared_ptr<BackupController> controller() {
        return container->read(backupControllerProvider.notifier());
    }
    void addSession(const QString& title) {
        awaitTask(AppRepository::instance().upsert(AppSession({.id = title,
                                                               .userId = QStringLiteral("user-1"),
                                                               .appName = QStringLiteral("Editor"),
                                                               .windowTitle = title,
                                                               .startTime = clock->now(),
                                                               .endTime = clock->now().addSeconds(60),
                                                               .durationSeconds = 60})));
    }
    QStringList sessionTitles() {
        QStringList titles;
        for (const AppSession& s :
             awaitTask(AppRepository::instance().get<AppSession>(ReadPolicy::localOnly)))
            titles << s.windowTitle.value_or(QString());
        titles.sort();
        return titles;
    }
};

TEST_F(BackupRoundTest, ARestoredBackupIsTheDatabaseAfterTheNextStart) {
    addSession(QStringLiteral("before backup 1"));
    addSession(QStringLiteral("before backup 2"));
    ASSERT_TRUE(awaitTask(controller()->connect(QStringLiteral("dropbox"), FakeDriveApi::kToken)));
    const BackupEntry backup = awaitTask(controller()->backupNow(QStringLiteral("dropbox")));
    EXPECT_EQ(backup.id, "/quarn_backups/quarn_backup_20260305_140709.sqlite");
    EXPECT_EQ(controller()->state().of(QStringLiteral("dropbox")).lastBackupAt, clock->now());

    addSession(QStringLiteral("after backup"));
    EXPECT_EQ(awaitTask(controller()->restoreLatest(QStringLiteral("dropbox"))), backup);
    EXPECT_EQ(sessionTitles().size(), 3) << "the database in use is not touched";

    restart();
    EXPECT_EQ(sessionTitles(), QStringList({"before backup 1", "before backup 2"}));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("quarn_restore_pending.sqlite"))));
    addSession(QStringLiteral("after restore"));
    EXPECT_EQ(sessionTitles().size(), 3) << "the restored database is in use";
}

TEST_F(BackupRoundTest, ACorruptedDownloadIsReportedAndTheDatabaseStays) {
    addSession(QStringLiteral("kept"));
    ASSERT_TRUE(awaitTask(controller()->connect(QStringLiteral("dropbox"), FakeDriveApi::kToken)));
    awaitTask(controller()->backupNow(QStringLiteral("dropbox")));
    ASSERT_EQ(dropbox.files.size(), 1u);
    QByteArray& stored = dropbox.files[0].bytes;
    for (qsizetype i = 4096 + 100; i < stored.size(); i += 7)
        stored[i] = static_cast<char>(0xA5);

    try {
        awaitTask(controller()->restoreLatest(QStringLiteral("dropbox")));
        ADD_FAILURE() << "a corrupted download must fail";
    } catch (const BackupException& e) {
        EXPECT_EQ(e.type(), BackupErrorType::api);
    }
    EXPECT_FALSE(controller()->state().of(QStringLiteral("dropbox")).busy);
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("quarn_restore_pending.sqlite"))));
    restart();
    EXPECT_EQ(sessionTitles(), QStringList({"kept"}));
}

} // namespace

} // namespace backup_provider_test
