#include "services/backup/backup_service.h"

#include "fakes/await_task.h"
#include "platform/sqlite/sqlite_database.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ApplyPendingRestoreTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString database() const { return path(BackupService::kDatabaseFileName); }
    QString pending() const { return path(BackupService::kPendingRestoreFileName); }

    static void makeDatabase(const QString& file, const QString& marker) {
        SqliteDatabase db(file);
        db.executeScript(QStringLiteral("CREATE TABLE marker (name TEXT)"));
        db.execute(QStringLiteral("INSERT INTO marker VALUES (?)"), {marker});
    }
    static QByteArray bytes(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString& file, const QByteArray& content) {
        QFile f(file);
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
    const QByteArray staged = bytes(pending());
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        write(database() + QLatin1String(suffix), "left over by the old database");

    EXPECT_TRUE(awaitTask(BackupService::applyPendingRestore(dir.path())));
    EXPECT_EQ(bytes(database()), staged);
    EXPECT_FALSE(QFile::exists(pending()));
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        EXPECT_FALSE(QFile::exists(database() + QLatin1String(suffix))) << suffix;
    SqliteDatabase db(database());
    EXPECT_EQ(std::get<QString>(
                  db.query(QStringLiteral("SELECT name FROM marker"))[0].value(QStringLiteral("name"))),
              QStringLiteral("restored"));
}

TEST_F(ApplyPendingRestoreTest, AStagedFileThatIsNoSoundDatabaseLeavesTheCurrentOneIntact) {
    makeDatabase(database(), QStringLiteral("current"));
    write(database() + QStringLiteral("-wal"), "kept");
    const QByteArray before = bytes(database());

    QByteArray corrupt;
    {
        const QString sound = path(QStringLiteral("sound.sqlite"));
        SqliteDatabase db(sound);
        db.executeScript(QStringLiteral("CREATE TABLE t (v TEXT); CREATE INDEX t_v ON t (v)"));
        for (int i = 0; i < 500; ++i)
            db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {QStringLiteral("row %1").arg(i)});
        db.close();
        corrupt = bytes(sound);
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
        EXPECT_TRUE(QFile::exists(pending()));
    }
}

} // namespace
