/*
 * Proves that the write-ahead log is copied into the database file by a thread other than the one
 * that commits. A watch registers itself as SQLite's default file system layer, passes calls on to
 * the real one and counts writes to database files by thread. The test commits about 50 MB through
 * a repository, closes it and then reads the counters. The watch must be created before the first
 * database is opened and outlive the last one.
 */
#include "services/repository/app_repository.h"

#include "models/app_session.h"
#include "utils/uuid.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace app_repository_checkpoint_test {

namespace {

// A file system layer over SQLite's own that counts the writes into database files (not their logs),
// by the thread that makes them: in write-ahead logging only a checkpoint writes there.
class DatabaseWriteWatch {
  public:
    // Static, because SQLite calls plain function pointers that carry no object; atomic, because
    // the committing and the copying thread both reach them.
    static inline std::atomic<int> onWatchedThread{0};
    static inline std::atomic<int> onOtherThreads{0};
    // Gates the count of the watched thread only; writes from other threads count from the start.
    static inline std::atomic<bool> counting{false}; // on the watched thread
    // Set before a database is opened and only read afterwards, so it needs no lock.
    static inline std::thread::id watchedThread;

    // The thread that creates the watch becomes the watched one, so it must be the thread that
    // commits.
    DatabaseWriteWatch() {
        onWatchedThread = 0;
        onOtherThreads = 0;
        // Makes the next open fill the method table afresh for this watch.
        s_methodsReady = false;
        watchedThread = std::this_thread::get_id();
        s_real = sqlite3_vfs_find(nullptr);
        // Starts as a copy, so that deleting files, resolving paths and the rest stay SQLite's
        // own; only the name, the file size and xOpen are replaced.
        s_vfs = *s_real;
        s_vfs.zName = "database_write_watch";
        // SQLite allocates this many bytes for each open file: our File first, the real layer's
        // file right behind it.
        s_vfs.szOsFile = int(sizeof(File)) + s_real->szOsFile;
        s_vfs.xOpen = &open;
        // The 1 makes it the default, so connections that name no layer go through it.
        sqlite3_vfs_register(&s_vfs, 1);
    }
    // Puts the real layer back as the default by name; after the unregister alone, SQLite's choice
    // of a new default is unspecified. No file may still be open through the watch.
    ~DatabaseWriteWatch() {
        sqlite3_vfs_unregister(&s_vfs);
        sqlite3_vfs_register(s_real, 1);
    }

  private:
    struct File {
        // Must stay the first member: SQLite hands out a pointer to it, which is cast back to
        // File.
        sqlite3_file base;
        sqlite3_file* real;
        bool database;
    };
    static inline sqlite3_vfs* s_real = nullptr;
    static inline sqlite3_vfs s_vfs{};
    // One table shared by the files of the watch; each entry finds the real file through its
    // argument, so it fits files of different kinds.
    static inline sqlite3_io_methods s_methods{};
    // Set up by the first open; the checkpoint opens its files on its own thread while this one writes
    // through the table.
    static inline std::mutex s_methodsMutex;
    static inline bool s_methodsReady = false;

    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    // Opens the real file in the space behind ours and gives SQLite our method table in its place.
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        auto* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        // Set for the main database alone, so writes to the log or to temporary files are not
        // counted.
        file->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
        const int rc = s_real->xOpen(s_real, name, file->real, flags, outFlags);
        // SQLite calls xClose only where pMethods is set, even after a failed open. A null is
        // passed on, so nothing is closed that the real layer never opened.
        if (!file->real->pMethods) {
            file->base.pMethods = nullptr;
            return rc;
        }
        const std::lock_guard lock(s_methodsMutex);
        // May point to the table before it is filled: SQLite uses it only once this function has
        // returned, and by then the lock holder has completed it.
        file->base.pMethods = &s_methods;
        if (s_methodsReady)
            return rc;
        s_methodsReady = true;
        s_methods = *file->real->pMethods;
        s_methods.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
        s_methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xRead(real(f), b, n, o);
        };
        s_methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            if (reinterpret_cast<File*>(f)->database) {
                // A write from another thread counts whatever the state of counting; one from the
                // watched thread counts only while it is on.
                if (std::this_thread::get_id() != watchedThread)
                    ++onOtherThreads;
                else if (counting)
                    ++onWatchedThread;
            }
            return real(f)->pMethods->xWrite(real(f), b, n, o);
        };
        s_methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); };
        s_methods.xSync = [](sqlite3_file* f, int fl) { return real(f)->pMethods->xSync(real(f), fl); };
        s_methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); };
        s_methods.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
        s_methods.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
        s_methods.xCheckReservedLock = [](sqlite3_file* f, int* r) {
            return real(f)->pMethods->xCheckReservedLock(real(f), r);
        };
        s_methods.xFileControl = [](sqlite3_file* f, int op, void* a) {
            return real(f)->pMethods->xFileControl(real(f), op, a);
        };
        s_methods.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
        s_methods.xDeviceCharacteristics = [](sqlite3_file* f) {
            return real(f)->pMethods->xDeviceCharacteristics(real(f));
        };
        s_methods.xShmMap = [](sqlite3_file* f, int r, int sz, int e, void volatile** p) {
            return real(f)->pMethods->xShmMap(real(f), r, sz, e, p);
        };
        s_methods.xShmLock = [](sqlite3_file* f, int o, int n, int fl) {
            return real(f)->pMethods->xShmLock(real(f), o, n, fl);
        };
        s_methods.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
        s_methods.xShmUnmap = [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); };
        // Pages are read through xRead, never mapped, so every write goes through xWrite.
        s_methods.iVersion = 2;
        s_methods.xFetch = nullptr;
        s_methods.xUnfetch = nullptr;
        return rc;
    }
};

// The counters are read after the inner block, when the repository and its files are closed but
// the watch is still registered.
TEST(AppRepositoryCheckpoint, TheLogIsCopiedIntoTheFileOffTheThreadThatCommits) {
    DatabaseWriteWatch watch;
    QTemporaryDir dir;
    {
        AppRepository repository(dir.path());
        // Switched on after the constructor, so what opening the database writes on this thread is
        // left out.
        DatabaseWriteWatch::counting = true;
        // Some 50 MB of sessions in commits of a megabyte, as a re-classification writes a year of days.
        const QString title(4000, QLatin1Char('t'));
        // 250 rows with titles of 4000 characters make about 1 MB a commit, and 50 commits about
        // 50 MB. SQLite's default of checkpointing once the log reaches 1000 pages would act on
        // the committing thread many times over.
        for (int commit = 0; commit < 50; ++commit) {
            SqliteTransaction transaction(repository.database());
            for (int i = 0; i < 250; ++i)
                repository.localStore().upsert(AppSession({.id = Uuid::v4(),
                                                           .userId = QStringLiteral("u1"),
                                                           .appName = QStringLiteral("XTerm"),
                                                           .windowTitle = title,
                                                           .startTime = DateTime::local(2026, 3, 2)}));
            transaction.commit();
        }
        DatabaseWriteWatch::counting = false; // the close copies what is left on the closing thread
    }
    EXPECT_EQ(DatabaseWriteWatch::onWatchedThread, 0) << "no commit copied the log into the file";
    // Guards the expectation before it, which would also hold if the log were never copied at all.
    EXPECT_GT(DatabaseWriteWatch::onOtherThreads, 0) << "the log was copied into the file, on another thread";
}

} // namespace

} // namespace app_repository_checkpoint_test
