/*
 * Checks the whole life of a backup file: copying the live database, uploading it, staging a
 * download and swapping the staged file in. The first group calls
 * BackupService::applyPendingRestore on a folder prepared by hand; the second runs backupNow and
 * restoreLatest against an in-memory destination. The two halves meet in the pending file, which
 * restoreLatest writes and applyPendingRestore takes. Tests use real SQLite files and mostly
 * compare bytes, so that a refused or failed step can be shown to leave the files as they were.
 */
#include "services/backup/backup_service.h"

#include "fakes/await_task.h"
#include "fakes/backup_failure.h"
#include "fakes/manual_clock.h"
#include "fakes/memory_backup_destination.h"
#include "platform/sqlite/sqlite_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace backup_service_test {

namespace {

// Works on a folder of its own for each test, with the database and the staged file side by side
// in it. No service object is needed, since applyPendingRestore is static and gets just the
// folder.
class ApplyPendingRestoreTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString database() const { return path(BackupService::kDatabaseFileName); }
    QString pending() const { return path(BackupService::kPendingRestoreFileName); }

    // The marker tells two databases apart after a swap. The connection closes on return, so the
    // bytes read afterwards are those of a file at rest.
    static void makeDatabase(const QString& file, const QString& marker) {
        SqliteDatabase db(file);
        db.executeScript(QStringLiteral("CREATE TABLE marker (name TEXT)"));
        db.execute(QStringLiteral("INSERT INTO marker VALUES (?)"), {marker});
    }
    static QByteArray bytes(const QString& file) {
        QFile f(file);
        // A missing file reads as empty, so where that difference matters a test has to ask
        // QFile::exists as well.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString& file, const QByteArray& content) {
        QFile f(file);
        // A failure here leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

TEST_F(ApplyPendingRestoreTest, WithoutAStagedFileNothingChanges) {
    makeDatabase(database(), QStringLiteral("current"));
    const QByteArray before = bytes(database());
    EXPECT_FALSE(awaitTask(BackupService::applyPendingRestore(dir.path())));
    EXPECT_EQ(bytes(database()), before);
}

TEST_F(ApplyPendingRestoreTest, AStagedDatabaseReplacesTheCurrentOneAndItsJournalFiles) {
    makeDatabase(database(), QStringLiteral("current"));
    makeDatabase(pending(), QStringLiteral("restored"));
    // Read beforehand, because the staged file is expected to be gone after the swap.
    const QByteArray staged = bytes(pending());
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        write(database() + QLatin1String(suffix), "left over by the old database");

    EXPECT_TRUE(awaitTask(BackupService::applyPendingRestore(dir.path())));
    // The swapped-in file has to match byte for byte, so it is not rewritten on the way.
    EXPECT_EQ(bytes(database()), staged);
    // If the staged file stayed, the next call would apply it a second time and discard newer
    // records.
    EXPECT_FALSE(QFile::exists(pending()));
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        EXPECT_FALSE(QFile::exists(database() + QLatin1String(suffix))) << suffix;
    // Opened only after the file checks, because opening a database can itself create or remove
    // files beside it. A journal left by the old database could otherwise be applied to the new
    // one.
    SqliteDatabase db(database());
    EXPECT_EQ(std::get<QString>(
                  db.query(QStringLiteral("SELECT name FROM marker"))[0].value(QStringLiteral("name"))),
              QStringLiteral("restored"));
}

TEST_F(ApplyPendingRestoreTest, AStagedFileThatIsNoSoundDatabaseLeavesTheCurrentOneIntact) {
    makeDatabase(database(), QStringLiteral("current"));
    // Stands in for a journal that belongs to the current database. It must survive, which shows
    // that the staged file is examined before any clean-up starts.
    write(database() + QStringLiteral("-wal"), "kept");
    const QByteArray before = bytes(database());

    QByteArray corrupt;
    {
        const QString sound = path(QStringLiteral("sound.sqlite"));
        SqliteDatabase db(sound);
        db.executeScript(QStringLiteral("CREATE TABLE t (v TEXT); CREATE INDEX t_v ON t (v)"));
        // Enough rows, with an index over them, to spread the file over several pages, so there is
        // something to damage behind the first one.
        for (int i = 0; i < 500; ++i)
            db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {QStringLiteral("row %1").arg(i)});
        // Closed before the file is read, so nothing is left pending in the connection.
        db.close();
        corrupt = bytes(sound);
        // Starts at byte 4196, behind the first 4096 bytes, and overwrites every seventh one. The
        // file still looks like a database from its header, so checking the header alone would not
        // find the damage.
        for (qsizetype i = 4096 + 100; i < corrupt.size(); i += 7)
            corrupt[i] = static_cast<char>(0xA5); // header intact, pages scrambled
    }
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not a database", "this is a text file, not a backup"},
        {"empty", QByteArray()},
        {"scrambled pages", corrupt},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        write(pending(), content);
        EXPECT_THROW(awaitTask(BackupService::applyPendingRestore(dir.path())), BackupRestoreError);
        EXPECT_EQ(bytes(database()), before);
        EXPECT_EQ(bytes(database() + QStringLiteral("-wal")), QByteArray("kept"));
        // A refused file stays where it is; the call does not delete it.
        EXPECT_TRUE(QFile::exists(pending()));
    }
}

// --- backups and restores

std::int64_t count(SqliteDatabase& db, const QString& sql) {
    // Takes the first column of the first row, so the query has to return one. The value must be
    // an integer, or std::get throws.
    return std::get<std::int64_t>(db.query(sql)[0].columns()[0].second);
}

QString firstText(SqliteDatabase& db, const QString& sql) {
    // Like count, but for a text value, such as the "ok" of an integrity check.
    return std::get<QString>(db.query(sql)[0].columns()[0].second);
}

QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& file, const QByteArray& content) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Keeps the database in a subfolder and scratch files in the folder above it. Tests that list the
// subfolder can therefore expect exactly the database and the staged file, and would notice a
// temporary file left behind.
class BackupServiceTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("support"));
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    // The 120 milliseconds show where fractions are kept: in the stored time, but not in the file
    // name.
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(DateTime::local(2026, 3, 5, 9, 5, 3, 120));
    // The folder is asked for through a function, which reads the member whenever it is called.
    std::shared_ptr<BackupService> service = std::make_shared<BackupService>(
        preferences, [this] { return folder; }, clock);
    std::shared_ptr<MemoryBackupDestination> destination = std::make_shared<MemoryBackupDestination>();

    void SetUp() override { QDir().mkpath(folder); }
    QString database() const { return folder + QStringLiteral("/quarn_repository.sqlite"); }
    QString pending() const { return folder + QStringLiteral("/quarn_restore_pending.sqlite"); }

    // A records database with `sessions` rows whose titles are `titleLength` characters long.
    static void makeRecords(const QString& file, int sessions, const QString& marker = QStringLiteral("m"),
                            int titleLength = 20, bool wal = false) {
        // Adds to a file that already exists, because the tables are created only if absent.
        SqliteDatabase db(file);
        // The journal mode is stored in the file, so connections opened later use the WAL as well.
        if (wal)
            db.query(QStringLiteral("PRAGMA journal_mode=WAL"));
        db.executeScript(QStringLiteral("CREATE TABLE IF NOT EXISTS AppSession (seq INTEGER PRIMARY KEY, "
                                        "window_title TEXT); CREATE TABLE IF NOT EXISTS marker (name TEXT)"));
        // One transaction around the inserts avoids a commit for each row, which matters with
        // 20000 of them.
        SqliteTransaction transaction(db);
        db.execute(QStringLiteral("INSERT INTO marker VALUES (?)"), {marker});
        for (int i = 0; i < sessions; ++i)
            db.execute(QStringLiteral("INSERT INTO AppSession (window_title) VALUES (?)"),
                       {QString(titleLength, QLatin1Char('a' + i % 26))});
        transaction.commit();
    }
    // The bytes of a fresh records database.
    QByteArray recordsBytes(const QString& marker) {
        // The file is named after the marker, so each marker should be used once per test; a
        // second call would add three more rows to the same file.
        const QString file = dir.filePath(marker + QStringLiteral(".sqlite"));
        makeRecords(file, 3, marker);
        return readAll(file);
    }
    void store(const QString& name, const QByteArray& bytes, const DateTime& createdAt) {
        // Puts a backup straight into the destination, without an upload, so a test can choose its
        // creation time. The name serves as id too.
        destination->stored.push_back({BackupEntry{name, name, createdAt}, bytes});
    }
    QString uploadedCopy(std::size_t index = 0) {
        const QString file = dir.filePath(QStringLiteral("uploaded%1.sqlite").arg(index));
        // The bytes go to a file because SQLite has to open them. With no upload at that index,
        // at() throws.
        writeAll(file, destination->stored.at(index).bytes);
        return file;
    }
};

TEST(BackupFileStamp, IsTheLocalDateAndTimeWithPaddedParts) {
    EXPECT_EQ(BackupService::fileStamp(DateTime::local(2026, 3, 5, 14, 7, 9)), "20260305_140709");
    // Milliseconds are cut off, not rounded: 59.999 seconds stay 59 and do not move the stamp into
    // the next year.
    EXPECT_EQ(BackupService::fileStamp(DateTime::local(2026, 12, 31, 23, 59, 59, 999)), "20261231_235959");
    EXPECT_EQ(BackupService::fileStamp(DateTime::local(2026, 1, 2, 0, 0, 0)), "20260102_000000");
}

TEST_F(BackupServiceTest, ABackupIsNamedByTheLocalTimeWhichIsStoredAfterTheUpload) {
    makeRecords(database(), 5, QStringLiteral("live"));
    const BackupEntry entry = awaitTask(service->backupNow(destination));
    EXPECT_EQ(entry.name, "quarn_backup_20260305_090503.sqlite");
    ASSERT_EQ(destination->stored.size(), 1u);
    EXPECT_EQ(destination->stored[0].entry, entry);
    // The key ends in the provider id, here "memory", so each destination has a time of its own.
    // The text keeps the milliseconds and can be read back as exactly the clock's time.
    EXPECT_EQ(preferences->getString(QStringLiteral("backup_last_run_memory")), "2026-03-05T09:05:03.120");
    EXPECT_EQ(service->lastBackupAt(QStringLiteral("memory")), clock->now());

    SqliteDatabase copy(uploadedCopy());
    EXPECT_EQ(count(copy, QStringLiteral("SELECT count(*) FROM AppSession")), 5);
    // Counting rows alone would not reveal damaged pages in the copy.
    EXPECT_EQ(firstText(copy, QStringLiteral("PRAGMA integrity_check")), "ok");
}

TEST_F(BackupServiceTest, WithoutADatabaseOrWithAFailedUploadNoTimeIsStored) {
    // The database has not been made yet, so the backup has to fail before anything is uploaded.
    const BackupException missing = backupFailureOf(service->backupNow(destination));
    EXPECT_EQ(missing.type(), BackupErrorType::api);
    EXPECT_EQ(missing.message(), QStringLiteral("No local database exists yet \u2014 nothing to back up"));
    EXPECT_TRUE(destination->stored.empty());

    makeRecords(database(), 1);
    destination->uploadFailure =
        std::make_exception_ptr(BackupException(BackupErrorType::offline, QStringLiteral("no network")));
    EXPECT_EQ(backupFailureOf(service->backupNow(destination)).type(), BackupErrorType::offline);
    // The time may be written only after a successful upload, or the user would be shown a backup
    // that does not exist.
    EXPECT_FALSE(preferences->containsKey(QStringLiteral("backup_last_run_memory")));
    EXPECT_EQ(service->lastBackupAt(QStringLiteral("memory")), std::nullopt);
}

TEST_F(BackupServiceTest, AStoredTimeThatIsNoDateTimeFails) {
    preferences->setString(QStringLiteral("backup_last_run_memory"), QStringLiteral("yesterday"));
    // An unreadable time is an error and is not treated as "never backed up", which gives an empty
    // result.
    EXPECT_ANY_THROW(service->lastBackupAt(QStringLiteral("memory")));
}

TEST_F(BackupServiceTest, TheCopyHoldsCommitsThatStillLiveInTheWal) {
    makeRecords(database(), 10, QStringLiteral("live"), 20, true);
    // When the last connection closes, SQLite moves the WAL into the main file and removes it,
    // which would undo the situation tested here.
    SqliteDatabase app(database()); // kept open: its commits stay in the WAL
    // Also turns off the automatic checkpoint, so the 25 inserts below are not moved into the main
    // file.
    app.query(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    for (int i = 0; i < 25; ++i)
        app.execute(QStringLiteral("INSERT INTO AppSession (window_title) VALUES (?)"),
                    {QStringLiteral("recent")});
    // Without a filled WAL the test would pass for a plain copy of the main file too, so it stops
    // here.
    ASSERT_GT(QFileInfo(database() + QStringLiteral("-wal")).size(), 0);

    awaitTask(service->backupNow(destination));
    SqliteDatabase copy(uploadedCopy());
    // 10 rows from makeRecords and 25 from the WAL; a copy of the main file alone would lack the
    // later ones.
    EXPECT_EQ(count(copy, QStringLiteral("SELECT count(*) FROM AppSession")), 35);
    EXPECT_EQ(firstText(copy, QStringLiteral("PRAGMA integrity_check")), "ok");
}

TEST_F(BackupServiceTest, ABackupWhileOtherConnectionsWriteSessionsIsConsistent) {
    makeRecords(database(), 20000, QStringLiteral("live"), 400, true); // some 8 MB: copied in several steps
    SqliteDatabase app(database());
    // Taken before either writer starts, so it is the number of rows the copy must hold at the
    // least.
    const std::int64_t before = count(app, QStringLiteral("SELECT count(*) FROM AppSession"));

    // The tracker on the event loop, and another writer that does not wait for the loop at all.
    app.query(QStringLiteral("PRAGMA busy_timeout=5000"));
    QTimer tracker;
    // Runs on the event loop of this thread, so it writes only when the backup lets the loop run.
    // It captures the connection by reference, which is declared earlier and so outlives the
    // timer.
    QObject::connect(&tracker, &QTimer::timeout, [&app] {
        try {
            app.execute(QStringLiteral("INSERT INTO AppSession (window_title) VALUES (?)"),
                        {QStringLiteral("tick")});
        } catch (const SqliteError&) {
            // a write that waited too long fails there, as the tracker's would; never here
        }
    });
    // With an interval of zero the timer fires on each pass of the loop, which gives as many
    // writes as possible between the steps of the copy.
    tracker.start(0);
    // Shared with the writer's thread, hence atomic.
    std::atomic<bool> stop = false;
    std::atomic<int> written = 0;
    std::thread writer([&] {
        // The thread opens its own connection and does not share the one used by the timer.
        SqliteDatabase other(database());
        other.query(QStringLiteral("PRAGMA busy_timeout=5000"));
        // The upper bound ends the loop even if the flag were never set.
        for (int i = 0; i < 100000 && !stop; ++i) {
            try {
                other.execute(QStringLiteral("INSERT INTO AppSession (window_title) VALUES (?)"),
                              {QStringLiteral("other")});
                ++written;
            } catch (const SqliteError&) {
            }
        }
    });
    {
        // Stops the writer even when the backup fails.
        const auto joinWriter = std::shared_ptr<void>(nullptr, [&](void*) {
            // A shared_ptr built with a deleter calls it even for a null pointer, so this runs on
            // leaving the block, also by an exception. Destroying a thread that was not joined
            // would end the whole program.
            stop = true;
            writer.join();
        });
        awaitTask(service->backupNow(destination), 60000);
    }
    tracker.stop();
    // Shows that the other connection really wrote something; otherwise the test would say nothing
    // about concurrent writes.
    EXPECT_GT(written.load(), 0);

    SqliteDatabase copy(uploadedCopy());
    EXPECT_EQ(firstText(copy, QStringLiteral("PRAGMA integrity_check")), "ok");
    // The table was new, so the first rows are numbered 1 to before without gaps. Rows added
    // during the copy may or may not be in it, so they are left out of the count.
    EXPECT_EQ(count(copy, QStringLiteral("SELECT count(*) FROM AppSession WHERE seq <= %1").arg(before)),
              before);
}

TEST_F(BackupServiceTest, RestoreStagesTheNewestBackupAndLeavesTheDatabase) {
    makeRecords(database(), 2, QStringLiteral("current"));
    const QByteArray live = readAll(database());
    const QByteArray older = recordsBytes(QStringLiteral("older"));
    const QByteArray newer = recordsBytes(QStringLiteral("newer"));
    // The newer backup is stored first, so taking the last entry in the list would pick the wrong
    // one; the creation time has to decide.
    store(QStringLiteral("b.sqlite"), newer, DateTime::utc(2026, 3, 2));
    store(QStringLiteral("a.sqlite"), older, DateTime::utc(2026, 3, 1));

    EXPECT_EQ(awaitTask(service->restoreLatest(destination)).name, "b.sqlite");
    EXPECT_EQ(readAll(pending()), newer);
    // Restoring only stages the file. The open database must not change until applyPendingRestore
    // is called.
    EXPECT_EQ(readAll(database()), live);

    const QByteArray newest = recordsBytes(QStringLiteral("newest"));
    store(QStringLiteral("c.sqlite"), newest, DateTime::utc(2026, 3, 3));
    awaitTask(service->restoreLatest(destination));
    EXPECT_EQ(readAll(pending()), newest) << "a second restore replaces the first";
    // Also proves that no partial download is left in the folder. The names come in QDir's default
    // order, sorted by name.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              QStringList({"quarn_repository.sqlite", "quarn_restore_pending.sqlite"}));
}

TEST_F(BackupServiceTest, NoBackupsOrAFailedDownloadStageNothing) {
    const BackupException none = backupFailureOf(service->restoreLatest(destination));
    // An empty destination is reported as an error, not as a restore that did nothing.
    EXPECT_EQ(none.type(), BackupErrorType::api);
    EXPECT_EQ(none.message(), "The destination holds no backups to restore");
    EXPECT_FALSE(QFile::exists(pending()));

    // A usable backup is listed this time, so the failure can come only from the download.
    store(QStringLiteral("a.sqlite"), recordsBytes(QStringLiteral("a")), DateTime::utc(2026, 3, 1));
    destination->downloadFailure =
        std::make_exception_ptr(BackupException(BackupErrorType::offline, QStringLiteral("no network")));
    EXPECT_EQ(backupFailureOf(service->restoreLatest(destination)).type(), BackupErrorType::offline);
    EXPECT_FALSE(QFile::exists(pending()));
}

TEST_F(BackupServiceTest, ABadDownloadNeverReplacesTheStagedRestoreOrTheDatabase) {
    makeRecords(database(), 2, QStringLiteral("current"));
    const QByteArray live = readAll(database());
    const QByteArray staged = recordsBytes(QStringLiteral("staged"));
    // An earlier restore is already waiting. A bad download must not cost the user that one
    // either.
    writeAll(pending(), staged);
    // The entry is there just so that a backup is found; its content is replaced by
    // downloadOverride in each case below.
    store(QStringLiteral("a.sqlite"), {}, DateTime::utc(2026, 3, 1));

    QByteArray scrambled = recordsBytes(QStringLiteral("scrambled"));
    // Leaves the first 4096 bytes alone, so the file keeps its header and has to be refused for
    // its damaged pages.
    for (qsizetype i = 4096 + 100; i < scrambled.size(); i += 7)
        scrambled[i] = static_cast<char>(0xA5);
    QByteArray foreign;
    {
        const QString file = dir.filePath(QStringLiteral("foreign.sqlite"));
        SqliteDatabase db(file);
        // A sound SQLite file, but without the tables makeRecords creates, so an integrity check
        // by itself would accept it.
        db.executeScript(QStringLiteral("CREATE TABLE notes (text TEXT)"));
        db.close();
        foreign = readAll(file);
    }
    const QByteArray whole = recordsBytes(QStringLiteral("whole"));
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not a database", "<html>quota exceeded</html>"}, {"empty", QByteArray()},
        {"cut short", whole.left(whole.size() / 2)},       {"scrambled pages", scrambled},
        {"another program's database", foreign},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        destination->downloadOverride = bytes;
        const BackupException e = backupFailureOf(service->restoreLatest(destination));
        EXPECT_EQ(e.type(), BackupErrorType::api);
        EXPECT_EQ(e.message(), "The downloaded backup is damaged or is not a Quarn database");
        EXPECT_EQ(readAll(pending()), staged);
        EXPECT_EQ(readAll(database()), live);
        // The rejected download must not stay behind under another name, on any pass of the loop.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files),
                  QStringList({"quarn_repository.sqlite", "quarn_restore_pending.sqlite"}));
    }
}

} // namespace

} // namespace backup_service_test
