#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

// A file system for SQLite that passes everything to the default one and counts the syncs to disk, by
// the thread that asked for them, and the pages written to the write-ahead logs: a test can tell which
// thread waits for the disk, and how much a change writes.
class SqliteSyncCounter {
  public:
    static constexpr const char* kName = "quarn-sync-counter";

    SqliteSyncCounter() {
        static std::once_flag registered;
        std::call_once(registered, [] {
            sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
            s_base = base;
            static sqlite3_vfs vfs = *base;
            vfs.zName = kName;
            vfs.szOsFile = static_cast<int>(sizeof(File)) + base->szOsFile;
            vfs.xOpen = &open;
            vfs.pNext = nullptr;
            s_shim = &vfs;
        });
        // The default while the counter lives: every connection opened meanwhile is counted.
        sqlite3_vfs_register(s_shim, 1);
        watchedThread() = std::this_thread::get_id();
        syncsOnWatched() = 0;
        syncsElsewhere() = 0;
        logBytesWritten() = 0;
        logBytesOnWatched() = 0;
        temporaryBytesWritten() = 0;
    }

    ~SqliteSyncCounter() { sqlite3_vfs_register(s_base, 1); }
    SqliteSyncCounter(const SqliteSyncCounter&) = delete;
    SqliteSyncCounter& operator=(const SqliteSyncCounter&) = delete;

    // The syncs asked for on the thread that made the counter, and on other threads.
    int onThisThread() const { return syncsOnWatched().load(); }
    int onOtherThreads() const { return syncsElsewhere().load(); }
    // Bytes written to write-ahead logs on other threads than the counter's, and on its thread, and to
    // temporary files on any thread, since the counter was made or reset.
    long long logBytesElsewhere() const { return logBytesWritten().load(); }
    long long logBytesOnThisThread() const { return logBytesOnWatched().load(); }
    long long temporaryBytes() const { return temporaryBytesWritten().load(); }
    void resetBytes() {
        logBytesWritten() = 0;
        logBytesOnWatched() = 0;
        temporaryBytesWritten() = 0;
    }

  private:
    struct File {
        sqlite3_file base;
        const sqlite3_io_methods* realMethods;
        bool isLog;
        bool isTemporary;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static inline sqlite3_vfs* s_base = nullptr;
    static inline sqlite3_vfs* s_shim = nullptr;
    static std::thread::id& watchedThread() {
        static std::thread::id id;
        return id;
    }
    static std::atomic<int>& syncsOnWatched() {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<int>& syncsElsewhere() {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<long long>& logBytesWritten() {
        static std::atomic<long long> n{0};
        return n;
    }
    static std::atomic<long long>& logBytesOnWatched() {
        static std::atomic<long long> n{0};
        return n;
    }
    static std::atomic<long long>& temporaryBytesWritten() {
        static std::atomic<long long> n{0};
        return n;
    }
    static File* self(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        File* file = self(f);
        std::memset(file, 0, sizeof(File));
        const int rc = s_base->xOpen(s_base, name, file->real(), flags, outFlags);
        if (rc != SQLITE_OK || !file->real()->pMethods) {
            file->base.pMethods = nullptr;
            return rc;
        }
        file->realMethods = file->real()->pMethods;
        file->isLog = (flags & SQLITE_OPEN_WAL) != 0;
        file->isTemporary = (flags & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB |
                                      SQLITE_OPEN_SUBJOURNAL)) != 0;
        // Version 3 methods that forward everything, so write-ahead logging keeps working.
        static sqlite3_io_methods forwarding{};
        static std::once_flag made;
        std::call_once(made, [] {
            forwarding.iVersion = 3;
            forwarding.xClose = [](sqlite3_file* f) { return self(f)->realMethods->xClose(self(f)->real()); };
            forwarding.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
                return self(f)->realMethods->xRead(self(f)->real(), b, n, o);
            };
            forwarding.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
                if (self(f)->isLog)
                    (std::this_thread::get_id() == watchedThread() ? logBytesOnWatched() : logBytesWritten()) += n;
                if (self(f)->isTemporary)
                    temporaryBytesWritten() += n;
                return self(f)->realMethods->xWrite(self(f)->real(), b, n, o);
            };
            forwarding.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) {
                return self(f)->realMethods->xTruncate(self(f)->real(), s);
            };
            forwarding.xSync = [](sqlite3_file* f, int flags) {
                if (std::this_thread::get_id() == watchedThread())
                    ++syncsOnWatched();
                else
                    ++syncsElsewhere();
                return self(f)->realMethods->xSync(self(f)->real(), flags);
            };
            forwarding.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) {
                return self(f)->realMethods->xFileSize(self(f)->real(), s);
            };
            forwarding.xLock = [](sqlite3_file* f, int l) { return self(f)->realMethods->xLock(self(f)->real(), l); };
            forwarding.xUnlock = [](sqlite3_file* f, int l) {
                return self(f)->realMethods->xUnlock(self(f)->real(), l);
            };
            forwarding.xCheckReservedLock = [](sqlite3_file* f, int* r) {
                return self(f)->realMethods->xCheckReservedLock(self(f)->real(), r);
            };
            forwarding.xFileControl = [](sqlite3_file* f, int op, void* a) {
                return self(f)->realMethods->xFileControl(self(f)->real(), op, a);
            };
            forwarding.xSectorSize = [](sqlite3_file* f) {
                return self(f)->realMethods->xSectorSize(self(f)->real());
            };
            forwarding.xDeviceCharacteristics = [](sqlite3_file* f) {
                return self(f)->realMethods->xDeviceCharacteristics(self(f)->real());
            };
            forwarding.xShmMap = [](sqlite3_file* f, int r, int s, int e, void volatile** p) {
                return self(f)->realMethods->xShmMap(self(f)->real(), r, s, e, p);
            };
            forwarding.xShmLock = [](sqlite3_file* f, int o, int n, int fl) {
                return self(f)->realMethods->xShmLock(self(f)->real(), o, n, fl);
            };
            forwarding.xShmBarrier = [](sqlite3_file* f) { self(f)->realMethods->xShmBarrier(self(f)->real()); };
            forwarding.xShmUnmap = [](sqlite3_file* f, int d) {
                return self(f)->realMethods->xShmUnmap(self(f)->real(), d);
            };
            forwarding.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
                return self(f)->realMethods->xFetch(self(f)->real(), o, n, p);
            };
            forwarding.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
                return self(f)->realMethods->xUnfetch(self(f)->real(), o, p);
            };
        });
        file->base.pMethods = &forwarding;
        return rc;
    }
};
