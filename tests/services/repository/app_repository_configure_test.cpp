/*
 * Runs AppRepository::configure against a temporary folder, a fake backend and a hand-moved clock,
 * and checks what becomes of the files it finds there: leftover, staged for a restore, damaged,
 * locked, read-only or half cleared. The fixture installs its dependencies as process-wide state
 * and puts that state back afterwards. A typical test configures, writes something, calls restart
 * to drop the shared instance, changes files on disk and configures again. The repository's clock
 * moves only when a test advances it, and that is what sets off the next pass of the upload queue.
 */
#include "services/repository/app_repository.h"

#include "fakes/await_task.h"
#include "fakes/failing_preferences_store.h"
#include "fakes/fake_cloud_backend.h"
#include "fakes/locale_guard.h"
#include "fakes/log_capture.h"
#include "fakes/manual_clock.h"
#include "fakes/manual_gate.h"
#include "fakes/qstring_printer.h"
#include "platform/cloud/cloud_errors.h"
#include "platform/sqlite/sqlite_database_factory.h"
#include "services/repository/data_preferences.h"
#include "services/repository/offline_queue_notice.h"
#include "services/repository/records_database_problem.h"
#include "storage/db/migration_runner.h"
#include "storage/db/schema_migrations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace app_repository_configure_test {

namespace {

// Looks the name up in SQLite's own schema table, so a missing table gives false instead of a
// failed query.
bool hasTable(SqliteDatabase& db, const QString& name) {
    return !db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
                     {name})
                .empty();
}

// Marks a database file: if the table is still there after a configure, the file was kept; if not,
// it was replaced. The connection closes on return, before configure touches the file.
void addLeftoverTable(const QString& path) {
    SqliteDatabase db(path);
    db.executeScript(QStringLiteral("CREATE TABLE Leftover (x INTEGER)"));
}

// Holds what a simulated start of the program needs. The folder, the preferences and the
// credentials outlive a restart, as they would on disk.
class RepositoryConfigureTest : public ::testing::Test {
  protected:
    // Read while the fixture is built, before SetUp changes the process-wide values, so that
    // TearDown can restore them.
    DataStoragePreference savedPreference = DataPreferences::current();
    std::function<QString()> savedProvider = AppRepository::applicationSupportDirectoryProvider;
    // Passed on as both the clock and the timers, so one advance moves the time and fires what is
    // due.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeCloudBackend backend{clock};
    QTemporaryDir dir;
    // Only a path at first: configure creates the folder, and tests that place files there
    // beforehand must create it themselves.
    QString folder = dir.filePath(QStringLiteral("support/quarn"));
    std::shared_ptr<PreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    // The records check of the next configures: the real one unless a test sets it.
    std::function<QCoro::Task<void>(QString)> check;
    // Filled when the records check fails after configure has already returned.
    std::optional<RecordsDatabaseUnusable> lateProblem;

    // Clears the instance and the cloud client first, since configure keeps an existing
    // repository.
    void SetUp() override {
        DataPreferences::setCurrent(DataStoragePreference::cloudSync);
        AppRepository::setInstance(nullptr);
        CloudClient::setShared(nullptr);
        useDependencies();
        // Reads the member at each call, so a test that assigns a new folder redirects the next
        // configure without further setup.
        AppRepository::applicationSupportDirectoryProvider = [this] { return folder; };
    }
    // The instance and the client go before the dependencies they were built with.
    void TearDown() override {
        AppRepository::setInstance(nullptr);
        CloudClient::setShared(nullptr);
        // The installed functions capture this fixture, so they must not stay behind when it is
        // destroyed.
        AppRepository::setDependencies({});
        AppRepository::applicationSupportDirectoryProvider = savedProvider;
        DataPreferences::setCurrent(savedPreference);
    }
    // Hands over the pointers as they are now. A test that replaces preferences must call this
    // again, or configure goes on with the old store.
    void useDependencies() {
        AppRepository::setDependencies(RepositoryDependencies{
            .preferences = preferences,
            .credentials = credentials,
            .clock = clock,
            .timers = clock,
            .newHttpSender = {},
            .checkRecords =
                [this](QString path) {
                    // Looks at check when the records are checked, so setting that member needs no
                    // second useDependencies.
                    return check ? check(std::move(path)) : RecordsDatabaseCheck::check(path);
                },
            .onRecordsProblem = [this](const RecordsDatabaseUnusable& problem) { lateProblem = problem; }});
    }

    // Waits for the whole task; an exception from configure surfaces here.
    void configure() { awaitTask(AppRepository::configure(backend.publishableKey(), backend.baseUrl())); }
    // As at the next start of the program: no instance, no cloud client.
    void restart() {
        AppRepository::setInstance(nullptr);
        CloudClient::setShared(nullptr);
    }
    // Follows the current value of folder, so the path changes with it.
    QString file(const QString& name) const { return QDir(folder).filePath(name); }
    // Categories the backend refuses for now: each stays queued as a job.
    void queueRefusedCategories(std::initializer_list<int> ids) {
        // Needs a configured repository in cloud sync mode. The refusal reaches the caller as an
        // exception, yet the write stays queued. The backend goes on refusing until clearFailures
        // is called.
        backend.failPath("/rest/v1/categories", 503);
        for (int id : ids)
            EXPECT_THROW(
                awaitTask(AppRepository::instance().upsert(Category{
                    .id = id, .displayName = QStringLiteral("Work"), .colorHex = QStringLiteral("#112233")})),
                CloudRequestError);
    }
    // Read from the queue's own database, so it shows what would outlive a restart.
    std::vector<HttpJob> jobs() {
        return AppRepository::instance().remote()->queue().client()->store().all();
    }
    // Local reads only, so the result does not depend on what the backend holds.
    std::vector<Category> categories() {
        return awaitTask(AppRepository::instance().get<Category>(ReadPolicy::localOnly));
    }
};

// Covers calls that overlap as well as calls that follow one another.
TEST_F(RepositoryConfigureTest, BuildsOneRepositoryOverTheSupportFolderAndLaterCallsKeepIt) {
    EXPECT_THROW(AppRepository::instance(), AppRepositoryNotConfigured);
    LogCapture log;
    // Neither task is awaited before the other is started, so the second call meets a configure
    // that is still under way.
    auto first = AppRepository::configure(backend.publishableKey(), backend.baseUrl());
    auto second =
        AppRepository::configure(backend.publishableKey(), backend.baseUrl()); // while the first runs
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    const auto instance = AppRepository::sharedInstance();
    ASSERT_TRUE(instance);
    // One message for two calls: the second joined the first rather than building again.
    EXPECT_EQ(log.at(AppLogger::Level::info).filter(QStringLiteral("One-time reset")).size(), 1);

    EXPECT_EQ(instance->database().path(), file(QStringLiteral("quarn_repository.sqlite")));
    // As many versions applied as there are migrations, so a new database is brought up to date in
    // one go.
    EXPECT_EQ(MigrationRunner::appliedVersions(instance->database()).size(), schemaMigrations().size());
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("offline_queue.sqlite"))));
    EXPECT_TRUE(
        hasTable(instance->remote()->queue().client()->store().database(), QStringLiteral("HttpJobs")));
    EXPECT_TRUE(instance->remote()->queue().isRunning());
    ASSERT_TRUE(CloudClient::shared());
    EXPECT_EQ(CloudClient::shared()->url(), backend.baseUrl());
    // The saved flag is what keeps the next start from resetting again.
    EXPECT_EQ(preferences->getBool(AppRepository::kResetDoneKey), true);

    configure();
    // Compares pointers: the same object is kept, not an equal one built anew.
    EXPECT_EQ(AppRepository::sharedInstance(), instance);
}

// Other users of the machine read nothing of the records, whatever the umask: the folder is the
// owner's alone and so is every file in it, those of an earlier version included.
TEST_F(RepositoryConfigureTest, TheDataFolderAndItsFilesAreTheOwnersAloneUnderUmask022) {
    // The umask belongs to the whole process, so it is saved here and put back before the checks.
    // With 022, new files would by default be readable by everyone (0644).
    const mode_t savedMask = ::umask(022);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Qt writes permissions as hexadecimal digits for owner, user, group and others, so 0x7755 is
    // mode 0755. The folder thus exists with wide permissions, and configure has to narrow them.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
    {
        // Stands for a file left from before; it gets its wide mode here, since configure did not
        // create it.
        QFile earlier(file(QStringLiteral("quarn_repository-damaged-20260101-000000.sqlite")));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    }
    configure();
    // A write is needed for the log file to exist and be checked below.
    AppRepository::instance().database().executeScript(
        QStringLiteral("CREATE TABLE Probe (x INTEGER); INSERT INTO Probe VALUES (1);")); // the -wal file
    ::umask(savedMask);

    // Uses lstat, which looks at the entry itself and does not follow a link. The mask drops the
    // file type and keeps the permission and special bits.
    const auto mode = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode(folder), 0700u);
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // Makes sure the loop below really meets these files; without it a missing one would pass
    // unnoticed.
    for (const char* name : {"quarn_repository.sqlite", "quarn_repository.sqlite-wal", "quarn_repository.sqlite-shm",
                             "offline_queue.sqlite", "quarn_repository-damaged-20260101-000000.sqlite"})
        EXPECT_TRUE(files.contains(QString::fromLatin1(name))) << name << " in " << files.join(' ').toStdString();
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(mode(file(name)), 0600u);
    }
}

// The marker table tells whether a file was deleted: it is gone after the first start and survives
// the second, when the flag is set.
TEST_F(RepositoryConfigureTest, TheOneTimeResetDeletesBothDatabasesOnce) {
    QDir().mkpath(folder);
    addLeftoverTable(file(QStringLiteral("quarn_repository.sqlite")));
    addLeftoverTable(file(QStringLiteral("offline_queue.sqlite")));
    LogCapture log;
    configure();
    EXPECT_TRUE(log.contains(
        AppLogger::Level::info,
        QStringLiteral("One-time reset: cleared offline queue and local database successfully.")));
    EXPECT_FALSE(hasTable(AppRepository::instance().database(), QStringLiteral("Leftover")));
    EXPECT_FALSE(hasTable(AppRepository::instance().remote()->queue().client()->store().database(),
                          QStringLiteral("Leftover")));

    restart();
    // Added to the database the first configure created, so only a second reset could remove it.
    addLeftoverTable(file(QStringLiteral("quarn_repository.sqlite")));
    configure();
    EXPECT_TRUE(hasTable(AppRepository::instance().database(), QStringLiteral("Leftover")));
}

// A reset that fails is reported in the log and must not keep the repository from being built.
TEST_F(RepositoryConfigureTest, AResetWhoseFlagCannotBeSavedIsLoggedAndConfigureGoesOn) {
    preferences = std::make_shared<FailingPreferencesStore>();
    // Installs the failing store; the assignment alone would leave the former one in use.
    useDependencies();
    LogCapture log;
    configure();
    EXPECT_TRUE(log.contains(AppLogger::Level::error, QStringLiteral("One-time reset failed")));
    EXPECT_TRUE(AppRepository::isConfigured());
}

TEST_F(RepositoryConfigureTest, AStagedRestoreReplacesTheDatabaseBeforeTheMigrations) {
    // Marks the reset as done, so that the restore is the only thing that replaces files here.
    preferences->setBool(AppRepository::kResetDoneKey, true);
    {
        // The block ends the backup's connection before the copy. SQLite moves the log into the
        // main file when the last connection closes, so copying that one file is enough.
        AppRepository backup(dir.filePath(QStringLiteral("backup")));
        awaitTask(backup.upsert(Category{
            .id = 4, .displayName = QStringLiteral("Restored"), .colorHex = QStringLiteral("#112233")}));
    }
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("backup/quarn_repository.sqlite")),
                            file(QStringLiteral("quarn_restore_pending.sqlite"))));
    LogCapture log;
    configure();
    EXPECT_TRUE(log.contains(AppLogger::Level::info, QStringLiteral("Applied pending backup restore.")));
    // Exactly one category: the restored content replaces the current one and is not merged into
    // it.
    ASSERT_EQ(categories().size(), 1u);
    EXPECT_EQ(categories()[0].displayName, QStringLiteral("Restored"));
    // The staged file is used up, so a later start does not restore it over newer records.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("quarn_restore_pending.sqlite"))));
}

// A failed restore must cost nothing: the current records stay and configure completes.
TEST_F(RepositoryConfigureTest, AStagedFileThatIsNoDatabaseLeavesTheCurrentOneIntact) {
    configure();
    awaitTask(AppRepository::instance().upsert(
        Category{.id = 4, .displayName = QStringLiteral("Kept"), .colorHex = QStringLiteral("#112233")}));
    restart();
    QFile staged(file(QStringLiteral("quarn_restore_pending.sqlite")));
    ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
    staged.write("this is a half-downloaded backup");
    // Closed so that the bytes are on disk before configure reads them.
    staged.close();

    LogCapture log;
    configure();
    EXPECT_TRUE(log.contains(AppLogger::Level::error, QStringLiteral("Pending backup restore failed")));
    ASSERT_EQ(categories().size(), 1u);
    EXPECT_EQ(categories()[0].displayName, QStringLiteral("Kept"));
    // Set aside, so that the next start does not try it again.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("quarn_restore_pending.sqlite"))));
    // Kept under another name rather than deleted.
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("quarn_restore_rejected.sqlite"))));
}

// Walks through four starts on one folder: create, refuse a newer backup, start with nothing
// staged, restore a sound one.
TEST_F(RepositoryConfigureTest, ARestoreOfANewerVersionIsRefusedAndARestoredDatabaseKeepsTheOneItReplaced) {
    configure();
    awaitTask(AppRepository::instance().upsert(
        Category{.id = 4, .displayName = QStringLiteral("Current"), .colorHex = QStringLiteral("#112233")}));
    restart();
    {
        // A real database with every known migration, so that only its version speaks against it.
        SqliteDatabase newer(file(QStringLiteral("quarn_restore_pending.sqlite")));
        MigrationRunner::migrate(newer, schemaMigrations());
        // One above the latest version known here is the smallest number that must be refused.
        newer.execute(QStringLiteral("INSERT INTO MigrationVersions (version) VALUES (?)"),
                      {std::int64_t(kLatestSchemaVersion + 1)});
    }
    {
        LogCapture log;
        configure();
        EXPECT_TRUE(log.contains(AppLogger::Level::error, QStringLiteral("newer version")));
        EXPECT_EQ(categories()[0].displayName, QStringLiteral("Current"));
        EXPECT_TRUE(QFile::exists(file(QStringLiteral("quarn_restore_rejected.sqlite"))));
    }
    restart();
    {
        LogCapture log;
        configure();
        // The refused file was renamed, so the following start finds nothing to restore and logs
        // no failure.
        EXPECT_FALSE(log.contains(AppLogger::Level::error, QStringLiteral("Pending backup restore failed")));
    }

    // A sound backup is put in place; the database it replaces is kept beside it.
    restart();
    {
        // The category has another id than the current one, so a merge would leave two rows where
        // the test expects one.
        AppRepository backup(dir.filePath(QStringLiteral("backup")));
        awaitTask(backup.upsert(Category{.id = 5, .displayName = QStringLiteral("Restored")}));
    }
    ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("backup/quarn_repository.sqlite")),
                            file(QStringLiteral("quarn_restore_pending.sqlite"))));
    configure();
    ASSERT_EQ(categories().size(), 1u);
    EXPECT_EQ(categories()[0].displayName, QStringLiteral("Restored"));
    // The replaced database is opened directly, showing that it is still readable and holds the
    // row from before the restore.
    SqliteDatabase replaced(file(QStringLiteral("quarn_repository_before_restore.sqlite")));
    EXPECT_EQ(std::get<QString>(replaced.query(QStringLiteral("SELECT display_name FROM Category"))
                                    .at(0)
                                    .value(QStringLiteral("display_name"))),
              QStringLiteral("Current"));
}

// A missing flag looks like a first start, on which the reset would delete the files. Records in
// the database must prevent that.
TEST_F(RepositoryConfigureTest, TheResetNeverDeletesADatabaseWithRecordsWhateverThePreferencesSay) {
    {
        AppRepository earlier(folder);
        awaitTask(earlier.upsert(Category{.id = 4, .displayName = QStringLiteral("Mine")}));
    }
    // The preferences file cannot be read, and the flag cannot be saved either.
    QFile broken(file(QStringLiteral("shared_preferences.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // JSON broken off in the middle of a value, so the flag cannot be read from it.
    broken.write("{ \"has_cleared_queue_for_uuid_v5_v2\": tr");
    broken.close();
    preferences = std::make_shared<FilePreferencesStore>(broken.fileName());
    useDependencies();
    configure();
    EXPECT_EQ(categories().size(), 1u);
    restart();
    // Second round: the store is now one that fails, over the same records.
    preferences = std::make_shared<FailingPreferencesStore>();
    useDependencies();
    configure();
    EXPECT_EQ(categories().size(), 1u);
}

// The clear removes the databases but not what belongs to the account: the cloud client and its
// session stay.
TEST_F(RepositoryConfigureTest, ClearingAllLocalDataThenConfiguringGivesEmptyDatabasesAndKeepsTheSession) {
    configure();
    backend.addUser(QStringLiteral("ada@example.com"), QStringLiteral("Secret-1"));
    const CloudSession session = awaitTask(CloudClient::shared()->auth().signInWithPassword(
        QStringLiteral("ada@example.com"), QStringLiteral("Secret-1")));
    // The cloud took everything: the files hold no record of their own and go.
    awaitTask(AppRepository::instance().upsert(
        Category{.id = 4, .displayName = QStringLiteral("Work"), .colorHex = QStringLiteral("#112233")}));
    // A precondition of the deletion below: with a write still queued, the files would be moved
    // aside instead.
    ASSERT_TRUE(jobs().empty());
    // Kept to compare with the client after the clear, by pointer.
    const auto cloud = CloudClient::shared();

    awaitTask(AppRepository::instance().clearAllLocalData());
    // The clear also drops the shared instance, so a new configure is needed before further use.
    EXPECT_FALSE(AppRepository::isConfigured());
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("quarn_repository.sqlite"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("offline_queue.sqlite"))));

    LogCapture log;
    configure();
    // The reset flag survives the clear, so the empty folder is not taken for a first start.
    EXPECT_TRUE(log.at(AppLogger::Level::info).filter(QStringLiteral("One-time reset")).isEmpty());
    EXPECT_TRUE(categories().empty());
    EXPECT_EQ(MigrationRunner::appliedVersions(AppRepository::instance().database()).size(),
              schemaMigrations().size());
    EXPECT_TRUE(jobs().empty());
    EXPECT_EQ(CloudClient::shared(), cloud);
    ASSERT_TRUE(cloud->auth().currentSession());
    EXPECT_EQ(cloud->auth().currentSession()->user.id, session.user.id);
}

// A clear the process's end cut short (here the clear waits for a long job when the "process ends") is
// finished at the next start, before the records are opened: the new records start empty, the old ones
// lie aside with their rows, and the log says so.
TEST_F(RepositoryConfigureTest, AClearCutShortByTheEndOfTheProcessIsFinishedAtTheNextStart) {
    DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
    configure();
    awaitTask(AppRepository::instance().upsert(AppSession({.id = QStringLiteral("s-1"),
                                                           .appName = QStringLiteral("Code"),
                                                           .startTime = DateTime::local(2026, 3, 2, 9, 0)})));
    // Keeps the old repository alive past restart, which drops only the shared pointer, so that
    // its clear stays suspended.
    const std::shared_ptr<AppRepository> cut = AppRepository::sharedInstance();
    // An open long job: the clear waits for it to end, which holds it in the middle for as long as
    // the test needs.
    std::optional<RecordsGeneration::Job> running = cut->longJobs().begin();
    QCoro::Task<void> clearing = cut->clearAllLocalData();
    // Asserted, because a clear that had already finished would leave nothing for the next start
    // to do.
    ASSERT_FALSE(clearing.isReady());

    restart();
    LogCapture log;
    configure();
    EXPECT_TRUE(awaitTask(AppRepository::instance().get<AppSession>(ReadPolicy::localOnly)).empty());
    const QStringList aside =
        QDir(folder).entryList({QStringLiteral("quarn_repository-cleared-*.sqlite")}, QDir::Files);
    // The rows were moved to one file with a new name, not deleted.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(SqliteDatabase(file(aside[0])).query(QStringLiteral("SELECT id FROM AppSession")).size(), 1u);
    EXPECT_TRUE(log.contains(AppLogger::Level::info, QStringLiteral("cut short")));

    // The cut clear's own end, after the test: it acts on this test's files only.
    restart();
    // Ends the long job, so that the suspended clear can go on.
    running.reset();
    // The outcome does not matter here, but the task must end while the objects it uses still
    // exist.
    try {
        awaitTask(std::move(clearing));
    } catch (...) {
    }
}

// A clear never deletes the only copy of a record: where a record stays local under the storage mode, or
// a write still waits in the queue, both files are moved aside beside the new ones, rows and all.
TEST_F(RepositoryConfigureTest, ClearingMovesTheFilesAsideWhereTheyHoldTheOnlyCopy) {
    // One row per storage mode and content. In these rows, files are kept exactly where a session
    // or a queued write exists.
    struct Case {
        const char* name;
        DataStoragePreference mode;
        bool queuedWrite; // a category write the backend refused, still queued
        bool session;     // a tracked session (sessions are not sent to the cloud)
        bool kept;
    };
    const Case cases[] = {
        {"offline with backups, a session", DataStoragePreference::offlineWithBackup, false, true, true},
        {"offline only, a session", DataStoragePreference::offlineOnly, false, true, true},
        {"cloud sync, a write still queued", DataStoragePreference::cloudSync, true, false, true},
        {"cloud sync, a session never sent", DataStoragePreference::cloudSync, false, true, true},
        {"cloud sync, everything sent", DataStoragePreference::cloudSync, false, false, false},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so files set aside by an earlier row are not counted again.
        folder = dir.filePath(QStringLiteral("clear-%1").arg(++run));
        restart();
        DataPreferences::setCurrent(c.mode);
        configure();
        if (c.queuedWrite)
            queueRefusedCategories({4});
        if (c.session)
            awaitTask(AppRepository::instance().upsert(
                AppSession({.id = QStringLiteral("s-1"),
                            .appName = QStringLiteral("Code"),
                            .startTime = DateTime::local(2026, 3, 2, 9, 0)})));
        // The queued write stays queued: no time passes on the manual clock here, so no pass sends
        // it.
        backend.clearFailures();
        // Holds the repository while it clears itself, as the clear drops the shared instance.
        const std::shared_ptr<AppRepository> cleared = AppRepository::sharedInstance();
        awaitTask(cleared->clearAllLocalData());

        const QStringList aside =
            QDir(folder).entryList({QStringLiteral("*-cleared-*.sqlite")}, QDir::Files, QDir::Name);
        if (!c.kept) {
            EXPECT_TRUE(aside.isEmpty()) << aside.join(u' ').toStdString();
            continue;
        }
        // Both files move together, even where only one of them holds something.
        ASSERT_EQ(aside.size(), 2) << aside.join(u' ').toStdString();
        EXPECT_TRUE(aside[0].startsWith(QStringLiteral("offline_queue-cleared-")));
        EXPECT_TRUE(aside[1].startsWith(QStringLiteral("quarn_repository-cleared-")));
        SqliteDatabase records(file(aside[1]));
        // The number of rows shows which file held the only copy: with a session but no queued
        // write, this gives one row and the queue below none.
        EXPECT_EQ(records.query(QStringLiteral("SELECT id FROM AppSession")).size(), c.session ? 1u : 0u);
        SqliteDatabase queue(file(aside[0]));
        EXPECT_EQ(queue.query(QStringLiteral("SELECT id FROM HttpJobs")).size(), c.queuedWrite ? 1u : 0u);
        // The new databases beside them start empty.
        configure();
        EXPECT_TRUE(jobs().empty());
        EXPECT_TRUE(awaitTask(AppRepository::instance().get<AppSession>(ReadPolicy::localOnly)).empty());
    }
}

// Follows one job from refusal to delivery across two repositories.
TEST_F(RepositoryConfigureTest, QueuedJobsSurviveARestartAndAreSentByTheNewQueue) {
    configure();
    queueRefusedCategories({4});

    restart();
    // Lifted before the new queue starts, so that its first attempt succeeds.
    backend.clearFailures();
    configure();
    ASSERT_EQ(jobs().size(), 1u);
    // Makes the next pass of the queue due. Sending then needs the event loop, so the wait below
    // runs it for at most five real seconds.
    clock->advanceSeconds(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs().empty(); }, 5000));
    EXPECT_EQ(backend.tables().rows(QStringLiteral("categories")).size(), 1u);
    // Two requests for one row: the refused first attempt and the one sent after the restart.
    EXPECT_EQ(backend.requestsTo("POST", "/rest/v1/categories").size(), 2u);
}

// Damage of three kinds must end alike: the old file kept under a new name, an empty queue running
// and a notice to the user.
TEST_F(RepositoryConfigureTest, ADamagedQueueIsMovedAsideAndANewOneStarts) {
    struct Case {
        const char* name;
        // Is given the path where the queue's database belongs and leaves something unusable
        // there.
        std::function<void(const QString& path)> damage;
    };
    const std::vector<Case> cases = {
        {"random bytes",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // Filled by a formula, so the noise is the same on every run: it starts with 13, then
             // (7919 + 13) % 251 = 151.
             QByteArray noise(8192, Qt::Uninitialized);
             for (int i = 0; i < noise.size(); ++i)
                 noise[i] = static_cast<char>((i * 7919 + 13) % 251);
             file.write(noise);
         }},
        {"a directory", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/x"))); }},
        {"a damaged page",
         [](const QString& path) {
             {
                 // The connection must be closed before the file is overwritten below, or it could
                 // write its own pages over the damage.
                 SqliteDatabase db(path);
                 db.executeScript(QStringLiteral("PRAGMA journal_mode = DELETE; CREATE TABLE HttpJobs (id "
                                                 "INTEGER PRIMARY KEY, body TEXT); CREATE INDEX b ON "
                                                 "HttpJobs(body)"));
                 // 400 bodies of 200 characters are about 80 KB, so the file reaches well beyond
                 // the page overwritten below.
                 for (int i = 0; i < 400; ++i)
                     db.execute(QStringLiteral("INSERT INTO HttpJobs (body) VALUES (?)"),
                                {QString(200, QLatin1Char('a' + i % 26))});
             }
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // Offset 12,388 lies in the fourth page of 4096 bytes, and 2000 bytes from there stay
             // within it. The file header remains valid, so the damage shows only when the content
             // is checked.
             file.seek(3 * 4096 + 100);
             file.write(QByteArray(2000, '\x5a'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Done after restart, when the former repository no longer has files open in the folder.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // Without the flag, the one-time reset could deal with the file before the queue is
        // opened.
        preferences->setBool(AppRepository::kResetDoneKey, true);
        c.damage(file(QStringLiteral("offline_queue.sqlite")));
        clock->advanceSeconds(60);
        LogCapture log;
        configure();
        ASSERT_TRUE(AppRepository::isConfigured());
        const std::optional<QString> aside = AppRepository::instance().remote()->queue().setAsideDatabase();
        ASSERT_TRUE(aside);
        EXPECT_TRUE(QFileInfo(*aside).fileName().startsWith(QStringLiteral("offline_queue-damaged-")));
        EXPECT_TRUE(QFileInfo::exists(*aside)); // kept
        EXPECT_TRUE(jobs().empty());
        EXPECT_TRUE(AppRepository::instance().remote()->queue().isRunning());
        EXPECT_TRUE(
            log.contains(AppLogger::Level::warning,
                         QStringLiteral("[OfflineQueue] The offline queue was damaged; it was moved to ") +
                             QFileInfo(*aside).fileName() + QStringLiteral(" and a new one started")));
        // Nothing in it could be read as an upload: the notice says so and names where it stays.
        const std::optional<QString> notice = offlineQueueNotice(AppRepository::instance().remote()->queue());
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->contains(QStringLiteral("could not be read; they stay in ") +
                                     QFileInfo(*aside).fileName()))
            << notice->toStdString();
        // The new queue is put to use, not just opened: a write passes through it without an
        // error.
        awaitTask(AppRepository::instance().upsert(
            Category{.id = 4, .displayName = QStringLiteral("Work"), .colorHex = QStringLiteral("#112233")}));
        EXPECT_EQ(categories().size(), 1u);

        // The next start opens the new queue as it is.
        restart();
        configure();
        // The set-aside file is reported only by the start that moved it, so the user is not told
        // again.
        EXPECT_FALSE(AppRepository::instance().remote()->queue().setAsideDatabase());
    }
}

// Where the table can still be read, its jobs move to the new queue and the notice gives their
// number.
TEST_F(RepositoryConfigureTest, ADamagedQueuesReadableJobsAreCarriedIntoTheNewOneAndSent) {
    configure();
    backend.failPath("/rest/v1/categories", 503);
    for (int id : {4, 5})
        EXPECT_THROW(
            awaitTask(AppRepository::instance().upsert(Category{
                .id = id, .displayName = QStringLiteral("Work"), .colorHex = QStringLiteral("#112233")})),
            CloudRequestError);
    ASSERT_EQ(jobs().size(), 2u);
    restart();
    {
        // The index's page is overwritten: the check fails, the table itself still reads.
        std::int64_t page = 0;
        {
            // The index's position is read from the schema, so the test does not depend on the
            // page layout. The block closes the connection before the file is changed.
            SqliteDatabase db(file(OfflineQueue::kDatabaseFileName));
            const auto rows = db.query(
                QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'HttpJobs_on_record_key'"));
            page = std::get<std::int64_t>(rows.at(0).columns().at(0).second);
        }
        QFile queueFile(file(OfflineQueue::kDatabaseFileName));
        ASSERT_TRUE(queueFile.open(QIODevice::ReadWrite));
        // SQLite numbers pages from 1, so page 5 would begin at 4 × 4096 = 16,384.
        queueFile.seek((page - 1) * 4096);
        queueFile.write(QByteArray(64, '\x5a'));
    }
    backend.clearFailures();
    configure();
    const OfflineQueue& queue = AppRepository::instance().remote()->queue();
    ASSERT_TRUE(queue.setAsideDatabase());
    EXPECT_EQ(queue.carriedOverJobs(), 2);
    // Two jobs were queued and two carried over, so none counts as lost.
    EXPECT_FALSE(queue.lostUnreadableJobs());
    // Told in the user's language, sentence by sentence.
    const QString aside = QFileInfo(*queue.setAsideDatabase()).fileName();
    // Complete texts, so that a sentence missing in one language shows. %1 stands for the name of
    // the kept file and is filled in at the comparison.
    const std::vector<std::pair<AppLocale, QString>> notices = {
        {AppLocale::en,
         QStringLiteral("The queue of uploads still pending from before was damaged and set aside "
                        "(kept as %1). 2 of its uploads were carried over and will be sent. Your "
                        "records on this computer are unchanged.")},
        {AppLocale::de,
         QStringLiteral("Die Warteschlange der noch ausstehenden Uploads von früher war beschädigt "
                        "und wurde beiseitegelegt (aufbewahrt als %1). 2 seiner Uploads wurden "
                        "übernommen und werden gesendet. Deine Daten auf diesem Computer sind "
                        "unverändert.")},
        {AppLocale::ja,
         QStringLiteral("以前から送信待ちだったアップロードのキューが破損していたため、退避しました"
                        "（%1 として保存）。そのうち 2 件のアップロードは引き継がれ、送信されます。"
                        "このコンピューター上の記録は変更されていません。")},
    };
    for (const auto& [locale, notice] : notices) {
        // Lives for one turn of the loop, so each notice is built in its own language.
        const LocaleGuard language(locale);
        EXPECT_EQ(offlineQueueNotice(queue), notice.arg(aside));
    }
    ASSERT_EQ(jobs().size(), 2u);
    clock->advanceSeconds(5);
    // One job leaves per pass, so two jobs need two advances of the clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs().size() == 1u; }, 5000));
    clock->advanceSeconds(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs().empty(); }, 5000));
    EXPECT_EQ(backend.tables().rows(QStringLiteral("categories")).size(), 2u);
}

// A lock held by someone else is no damage: the file stays where it is, configure succeeds and the
// queue tries again later.
TEST_F(RepositoryConfigureTest, AQueueAnotherProgramHoldsIsKeptAndItsJobsAreSentOnceItOpens) {
    configure();
    queueRefusedCategories({4});
    restart();
    auto holder = std::make_unique<SqliteDatabase>(file(OfflineQueue::kDatabaseFileName));
    // The exclusive transaction keeps other connections from reading the file, as a second program
    // would.
    holder->executeScript(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE"));
    backend.clearFailures();
    configure(); // neither fails nor waits
    const OfflineQueue& queue = AppRepository::instance().remote()->queue();
    EXPECT_FALSE(queue.setAsideDatabase());
    EXPECT_TRUE(queue.openProblem());
    // Only the beginning is compared, as the text in brackets after it gives the reason.
    EXPECT_TRUE(offlineQueueNotice(queue)->startsWith(
        QStringLiteral("Uploads still pending cannot be opened now (")));
    {
        const LocaleGuard german(AppLocale::de);
        EXPECT_TRUE(offlineQueueNotice(queue)->startsWith(
            QStringLiteral("Noch ausstehende Uploads lassen sich gerade nicht öffnen (")));
    }
    EXPECT_TRUE(QFileInfo::exists(file(OfflineQueue::kDatabaseFileName)));
    QDir queueFolder(folder);
    EXPECT_TRUE(queueFolder.entryList({QStringLiteral("offline_queue-damaged-*")}).isEmpty());
    clock->advanceSeconds(5); // still held: the pass tries and waits for the next one
    // Lets the pass that just became due run, so the next line sees its result.
    QCoreApplication::processEvents();
    EXPECT_TRUE(queue.openProblem());

    holder->executeScript(QStringLiteral("COMMIT"));
    // Needed besides the COMMIT: in exclusive locking mode SQLite keeps the lock after a
    // transaction until the connection closes.
    holder.reset();
    clock->advanceSeconds(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.openProblem() && jobs().empty(); }, 5000));
    EXPECT_EQ(backend.tables().rows(QStringLiteral("categories")).size(), 1u);
    EXPECT_TRUE(queueFolder.entryList({QStringLiteral("offline_queue-damaged-*")}).isEmpty());
}

// Only two of the eight codes count as damage; for the other six the queue's file must not be
// moved.
TEST(OfflineQueueOpening, OnlyADamagedFileIsSetAsideAPassingProblemIsNot) {
    for (const auto& [code, damage] : std::vector<std::pair<int, bool>>{{11, true},
                                                                        {26, true},
                                                                        {5, false},
                                                                        {8, false},
                                                                        {13, false},
                                                                        {14, false},
                                                                        {10, false},
                                                                        {3, false}})
        EXPECT_EQ(OfflineQueue::isDamage(code), damage) << code;
}

// A records file with one category and enough rows to span many pages; the reset already done.
class RecordsDatabaseProblemsTest : public RepositoryConfigureTest {
  protected:
    // The path must be that of the records file in the current folder, as the repository is built
    // over the folder and the path is used only for the size check.
    void fillRecords(const QString& path) {
        QDir().mkpath(folder);
        preferences->setBool(AppRepository::kResetDoneKey, true);
        {
            AppRepository repository(folder);
            repository.localStore().upsert(Category{
                .id = 4, .displayName = QStringLiteral("Work"), .colorHex = QStringLiteral("#112233")});
            // One transaction for the 600 rows, instead of a commit for each.
            SqliteTransaction transaction(repository.database());
            for (int i = 0; i < 600; ++i)
                repository.database().execute(
                    QStringLiteral(
                        "INSERT INTO AppSession (id, app_name, window_title) VALUES (?, 'App', ?)"),
                    {QStringLiteral("s%1").arg(i), QString(150, QLatin1Char('t'))});
            transaction.commit();
            // Moves the log into the main file and empties it. Tests then damage or compare the
            // main file alone, and no row may remain in the log.
            repository.database().executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        // More than 49,152 bytes, so that cutting the file after five pages or overwriting its
        // middle really hits content.
        ASSERT_GT(QFileInfo(path).size(), 4096 * 12);
    }
    // ReadWrite leaves the rest of the file in place, where WriteOnly alone would empty it.
    // Returns nothing, as the ASSERT macros require.
    static void overwrite(const QString& path, qint64 at, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(at);
        f.write(bytes);
    }
    // Gives an empty array where the file cannot be opened.
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// An unusable records file stops the start, unlike a damaged queue, and its bytes stay exactly as
// they were.
TEST_F(RecordsDatabaseProblemsTest, EachKindOfUnusableRecordsFileStopsConfigureAndIsKept) {
    using Kind = RecordsDatabaseUnusable::Kind;
    struct Case {
        const char* name;
        Kind kind;
        std::function<void(const QString& path)> damage;
    };
    // The truncated file keeps five pages and 100 bytes, 20,580 in all, so it ends in the middle
    // of a page.
    const std::vector<Case> cases = {
        {"truncated", Kind::damaged,
         [](const QString& path) { ASSERT_TRUE(QFile::resize(path, 4096 * 5 + 100)); }},
        {"a damaged header", Kind::damaged,
         [](const QString& path) { overwrite(path, 0, QByteArray(100, '\x7f')); }},
        {"random bytes in a middle page", Kind::damaged,
         [](const QString& path) { overwrite(path, QFileInfo(path).size() / 2, QByteArray(3000, '\x5a')); }},
        {"a directory in its place", Kind::notAFile,
         [](const QString& path) {
             // Replaces the file by a directory; the entry inside it is how the test recognises it
             // after the move.
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        QDir(folder).removeRecursively();
        const QString path = file(QStringLiteral("quarn_repository.sqlite"));
        fillRecords(path);
        c.damage(path);
        // Taken after the damage, to show that configure changed nothing in it. A directory has no
        // bytes to compare and gives an empty array.
        const QByteArray before = QFileInfo(path).isFile() ? readAll(path) : QByteArray();

        // Told by configure, or (when the check answers after configure returned) through the handler;
        // either way before anything was written.
        lateProblem.reset();
        try {
            configure();
            ASSERT_TRUE(QTest::qWaitFor([&] { return lateProblem.has_value(); }, 10000)) << "configured";
            // Thrown again, so that both ways of reporting end in the same catch block.
            throw *lateProblem;
        } catch (const RecordsDatabaseUnusable& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.path(), path);
        }
        EXPECT_FALSE(AppRepository::isConfigured());
        EXPECT_TRUE(QFileInfo::exists(path));
        if (QFileInfo(path).isFile()) {
            EXPECT_EQ(readAll(path), before); // untouched
        }

        // Starting fresh keeps the old file beside the new database.
        const QString aside =
            SqliteDatabaseFactory::moveAside(path, QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        // The name carries the time passed to moveAside: 2 March 2026, 09:00 becomes
        // 20260302-090000.
        EXPECT_EQ(QFileInfo(aside).fileName(),
                  QStringLiteral("quarn_repository-damaged-20260302-090000.sqlite"));
        // With the old file out of the way, the same folder configures normally and starts empty.
        configure();
        EXPECT_TRUE(categories().empty());
        if (QFileInfo(aside).isFile())
            EXPECT_EQ(readAll(aside), before);
        else
            EXPECT_TRUE(QFileInfo(aside + QStringLiteral("/inside")).isDir());
    }
}

// The check of the records file, held open by the test until it answers.
struct HeldCheck {
    ManualGate gate;
    // Thrown once the gate opens; left empty, the check passes.
    std::optional<RecordsDatabaseUnusable> verdict;
    int runs = 0;

    // The task refers to this object and to the returned function, so both must stay in place
    // until the check has answered.
    std::function<QCoro::Task<void>(QString)> function() {
        return [this](QString) -> QCoro::Task<void> {
            // Counted before the wait, so a check that has started but not answered is visible.
            ++runs;
            co_await gate.wait();
            if (verdict)
                throw *verdict;
        };
    }
};

// Separates reads, which work while the check is pending, from writes, which are held until it
// passes.
TEST_F(RecordsDatabaseProblemsTest, TheStartGoesOnBesideTheCheckAndOnlyWritesWaitForIt) {
    const QString path = file(QStringLiteral("quarn_repository.sqlite"));
    fillRecords(path);
    HeldCheck held;
    check = held.function();
    configure(); // not held back by the check
    ASSERT_TRUE(AppRepository::isConfigured());
    // The check is already running when configure returns, not put off until the first write.
    EXPECT_EQ(held.runs, 1);
    EXPECT_EQ(categories().size(), 1u); // reads answer at once
    auto writing = AppRepository::instance().upsert(
        Category{.id = 5, .displayName = QStringLiteral("Play"), .colorHex = QStringLiteral("#445566")});
    // Gives the write a chance to go through, so the unchanged count below means that it is held
    // back and not merely that nothing ran.
    QCoreApplication::processEvents();
    EXPECT_EQ(categories().size(), 1u); // the write waits
    held.gate.open();
    awaitTask(std::move(writing));
    EXPECT_EQ(categories().size(), 2u);
    EXPECT_FALSE(lateProblem);
}

// The write that was waiting receives the verdict as its exception, and the handler is told as
// well.
TEST_F(RecordsDatabaseProblemsTest, AFailedCheckAfterTheStartWritesNothingAndShowsTheProblem) {
    const QString path = file(QStringLiteral("quarn_repository.sqlite"));
    fillRecords(path);
    // The state before the start, for the comparison at the end.
    const QByteArray before = readAll(path);
    HeldCheck held;
    held.verdict = RecordsDatabaseUnusable(RecordsDatabaseUnusable::Kind::damaged, path,
                                           QStringLiteral("quick_check: x"));
    check = held.function();
    configure();
    // Called before the gate opens, so it has to wait for a check that is going to fail.
    auto writing = AppRepository::instance().upsert(
        Category{.id = 5, .displayName = QStringLiteral("Play"), .colorHex = QStringLiteral("#445566")});
    held.gate.open();
    EXPECT_THROW(awaitTask(std::move(writing)), RecordsDatabaseUnusable);
    ASSERT_TRUE(lateProblem);
    EXPECT_EQ(lateProblem->kind(), RecordsDatabaseUnusable::Kind::damaged);
    EXPECT_FALSE(AppRepository::isConfigured());
    // Drops what may still hold the database before its bytes are read.
    restart();
    EXPECT_EQ(readAll(path), before); // not a byte written
}

// The first start turns chrome.exe into chrome; an entry added later keeps its ending, which shows
// that the clean-up does not run a second time.
TEST_F(RecordsDatabaseProblemsTest, TheExeCleanUpRunsOncePerDatabase) {
    const QString path = file(QStringLiteral("quarn_repository.sqlite"));
    fillRecords(path);
    // Limited to ids beginning with exe-, which leaves out the 600 rows of fillRecords with ids
    // such as s0.
    const auto appNames = [&] {
        QStringList names;
        for (const SqlRow& row : AppRepository::instance().database().query(
                 QStringLiteral("SELECT app_name FROM AppSession WHERE id LIKE 'exe-%' ORDER BY id")))
            names << std::get<QString>(row.columns().at(0).second);
        return names;
    };
    // Writes through a connection of its own while no repository is configured, so nothing in the
    // repository can adjust the name on the way in.
    const auto addSession = [&](const char* id, const char* app) {
        SqliteDatabase db(path);
        db.execute(QStringLiteral("INSERT INTO AppSession (id, app_name) VALUES (?, ?)"),
                   {QString::fromLatin1(id), QString::fromLatin1(app)});
    };
    addSession("exe-1", "chrome.exe");
    configure();
    // Waited for, since configure can return before the clean-up has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return appNames() == QStringList{QStringLiteral("chrome")}; }, 10000))
        << appNames().join(',').toStdString();

    restart();
    addSession("exe-2", "Code.EXE");
    configure();
    // Waits until writes are allowed before looking, as reading straight after configure could be
    // too early to notice a second clean-up.
    awaitTask(AppRepository::instance().writesAllowed());
    EXPECT_EQ(appNames(), (QStringList{QStringLiteral("chrome"), QStringLiteral("Code.EXE")}));
}

// A folder without write permission is reported as its own kind of problem, not as damage.
TEST_F(RecordsDatabaseProblemsTest, AReadOnlyFolderIsNamedAsSuch) {
    // Permissions do not hold root back, so under root the start would succeed and the test would
    // fail for no reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QString path = file(QStringLiteral("quarn_repository.sqlite"));
    fillRecords(path);
    // The folder can still be entered and listed; only creating files in it, such as SQLite's log,
    // is refused.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    try {
        configure();
        // Reached only if configure did not throw; without it the test would pass silently in that
        // case.
        ADD_FAILURE() << "configured";
    } catch (const RecordsDatabaseUnusable& e) {
        EXPECT_EQ(e.kind(), RecordsDatabaseUnusable::Kind::readOnly);
    }
    // Given back before the last part, and also so that the temporary folder can be removed at the
    // end.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(AppRepository::isConfigured());
    configure(); // writable again: the records are there
    EXPECT_EQ(categories().size(), 1u);
}

} // namespace

} // namespace app_repository_configure_test
