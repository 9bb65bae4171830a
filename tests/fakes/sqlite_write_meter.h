#pragma once

#include <sqlite3.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// What SQLite's files cost the disk, for tests and benchmarks alike: a file system in front of the default
// one that counts, for the file named at `start` (or, given none, for every file), the bytes written to
// its write-ahead log, the log's frames and the distinct pages they carry, the bytes written to the file
// itself (checkpoints), and the syncs asked for by the thread that made the meter (the window's) apart
// from the other threads'; the log bytes are also split by that thread. Temporary files (sorts,
// statement journals) of any connection are counted too. Registered as the default file system for the
// meter's life: only connections opened meanwhile are counted, so the files are opened after `start`.
// It also counts the window's waits for the records file's write lock (see LockWaits).
class SqliteWriteMeter {
  public:
    struct Figures {
        long long logBytes = 0;     // frames written to the log (headers and pages)
        long long logFrames = 0;    // frames written
        long long logPages = 0;     // distinct pages among the frames
        long long fileBytes = 0;    // written to the records file itself (checkpoints)
        long long temporaryBytes = 0;
        long long windowSyncs = 0;  // syncs of the records file or its log (or journal) on the window's thread
        long long otherSyncs = 0;   // and on any other thread
        long long windowLogBytes = 0; // log bytes written on the window's thread
        long long logCommits = 0;     // commits logged (by any thread)
        long long otherFileBytes = 0; // written to the files named by `alsoCount` (another file and its log)
    };

    // The window's waits for the records file's write lock: each begins when the window's thread is first
    // refused the lock and ends when it takes it. Each refusal is one call of the connection's busy
    // handler, which then sleeps before it asks again; what the other threads logged meanwhile is what
    // the window waited behind.
    struct LockWaits {
        long long waits = 0;
        long long mostRefusals = 0;     // the lock refused in one wait, each a busy handler's call
        long long mostOtherCommits = 0; // transactions of other threads committed during one wait
        long long mostOtherFrames = 0;  // frames they logged during one wait
    };

    explicit SqliteWriteMeter(const QString& recordsFile = QString()) {
        static std::once_flag registered;
        std::call_once(registered, [] {
            base() = sqlite3_vfs_find(nullptr);
            static sqlite3_vfs vfs = *base();
            vfs.zName = "quarn-write-meter";
            vfs.szOsFile = static_cast<int>(sizeof(File)) + base()->szOsFile;
            vfs.xOpen = &open;
            vfs.pNext = nullptr;
            shim() = &vfs;
        });
        state().watched = recordsFile.toStdString();
        state().alsoCounted.clear();
        state().window = std::this_thread::get_id();
        reset();
        sqlite3_vfs_register(shim(), 1);
    }
    ~SqliteWriteMeter() { sqlite3_vfs_register(base(), 1); }
    SqliteWriteMeter(const SqliteWriteMeter&) = delete;
    SqliteWriteMeter& operator=(const SqliteWriteMeter&) = delete;

    void reset() {
        std::lock_guard lock(state().mutex);
        state().figures = {};
        state().framesOfPage.clear();
        state().lockWaits = {};
        state().windowWaiting = false;
    }
    // Zeroes what was written; the syncs go on counting.
    void resetBytes() {
        std::lock_guard lock(state().mutex);
        const Figures kept = state().figures;
        state().figures = {};
        state().figures.windowSyncs = kept.windowSyncs;
        state().figures.otherSyncs = kept.otherSyncs;
        state().framesOfPage.clear();
    }
    Figures figures() const {
        std::lock_guard lock(state().mutex);
        return state().figures;
    }
    // Counts apart the bytes written to the files opened from now on whose path holds `fileName` (another
    // database, its log).
    void alsoCount(const QString& fileName) { state().alsoCounted = fileName.toStdString(); }
    // While set, every write to a records file or its log is refused as a full disk would refuse it.
    void refuseWritesAsFull(bool full) { state().full.store(full); }
    // How many frames carried each page, since the last reset: where the log's bytes went.
    std::map<unsigned, long long> framesByPage() const {
        std::lock_guard lock(state().mutex);
        return state().framesOfPage;
    }
    LockWaits lockWaits() const {
        std::lock_guard lock(state().mutex);
        return state().lockWaits;
    }
    // The transactions other threads than the meter's committed to the watched file's log so far.
    long long otherCommits() const {
        std::lock_guard lock(state().mutex);
        return state().otherCommits;
    }

  private:
    enum class Kind { other, records, log, temporary, journal, beside };
    struct File {
        sqlite3_file base;
        const sqlite3_io_methods* real;
        Kind kind;
        long long pageSize;
        sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    struct State {
        std::mutex mutex;
        std::string watched;
        std::string alsoCounted;
        std::thread::id window;
        Figures figures;
        std::map<unsigned, long long> framesOfPage; // its size: the distinct pages
        LockWaits lockWaits;
        // Of other threads, ever: a wait reads how many grew while it lasted.
        long long otherCommits = 0;
        long long otherFrames = 0;
        bool windowWaiting = false;
        long long refusals = 0;
        long long commitsAtWait = 0;
        long long framesAtWait = 0;
        std::atomic<bool> full{false};
    };
    static State& state() {
        static State s;
        return s;
    }
    static sqlite3_vfs*& base() {
        static sqlite3_vfs* b = nullptr;
        return b;
    }
    static sqlite3_vfs*& shim() {
        static sqlite3_vfs* s = nullptr;
        return s;
    }
    static File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static unsigned bigEndian(const void* bytes) {
        const auto* b = static_cast<const unsigned char*>(bytes);
        return (unsigned(b[0]) << 24) | (unsigned(b[1]) << 16) | (unsigned(b[2]) << 8) | unsigned(b[3]);
    }

    static long long pageSizeOf(const char* logHeader) {
        const long long size = bigEndian(logHeader + 8);
        return size == 1 ? 65536 : size;
    }

    // A log write: its 32-byte header gives the page size; a write at a frame's start carries the
    // frame's header, whose first word is the page's number.
    static void countLog(File& file, const void* data, int n, sqlite3_int64 offset) {
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (offset == 0 && n >= 32)
            file.pageSize = pageSizeOf(static_cast<const char*>(data));
        // The connection that wrote the log's header is not always the one writing to it now.
        if (file.pageSize == 0 && offset >= 32) {
            char header[32];
            if (file.real->xRead(file.inner(), header, sizeof header, 0) == SQLITE_OK)
                file.pageSize = pageSizeOf(header);
        }
        if (offset >= 32)
            s.figures.logBytes += n;
        if (std::this_thread::get_id() == s.window && offset >= 32)
            s.figures.windowLogBytes += n;
        if (file.pageSize > 0 && offset >= 32 && (offset - 32) % (file.pageSize + 24) == 0 && n >= 24) {
            if (std::this_thread::get_id() != s.window) {
                ++s.otherFrames;
                // A commit's frame carries the file's size in pages after it; other frames carry zero.
                if (bigEndian(static_cast<const char*>(data) + 4) != 0)
                    ++s.otherCommits;
            }
            ++s.figures.logFrames;
            if (bigEndian(static_cast<const char*>(data) + 4) != 0)
                ++s.figures.logCommits;
            ++s.framesOfPage[bigEndian(data)];
            s.figures.logPages = static_cast<long long>(s.framesOfPage.size());
        }
    }

    static int write(sqlite3_file* f, const void* data, int n, sqlite3_int64 offset) {
        File& file = *of(f);
        if (state().full.load() && (file.kind == Kind::log || file.kind == Kind::records))
            return SQLITE_FULL;
        if (file.kind == Kind::log) {
            countLog(file, data, n, offset);
        } else if (file.kind == Kind::records || file.kind == Kind::temporary || file.kind == Kind::beside) {
            std::lock_guard lock(state().mutex);
            (file.kind == Kind::records  ? state().figures.fileBytes
             : file.kind == Kind::beside ? state().figures.otherFileBytes
                                         : state().figures.temporaryBytes) += n;
        }
        return file.real->xWrite(file.inner(), data, n, offset);
    }
    static int sync(sqlite3_file* f, int flags) {
        File& file = *of(f);
        if (file.kind == Kind::records || file.kind == Kind::log || file.kind == Kind::journal) {
            std::lock_guard lock(state().mutex);
            ++(std::this_thread::get_id() == state().window ? state().figures.windowSyncs
                                                            : state().figures.otherSyncs);
        }
        return file.real->xSync(file.inner(), flags);
    }

    // The write lock of a file in write-ahead logging is the first of its shared-memory locks, taken
    // exclusive.
    static int shmLock(sqlite3_file* f, int offset, int n, int flags) {
        File& file = *of(f);
        const int rc = file.real->xShmLock(file.inner(), offset, n, flags);
        if (file.kind != Kind::records || offset != 0 || n != 1 ||
            flags != (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE))
            return rc;
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (std::this_thread::get_id() != s.window)
            return rc;
        if (rc == SQLITE_BUSY) {
            if (!s.windowWaiting) {
                s.windowWaiting = true;
                s.refusals = 0;
                s.commitsAtWait = s.otherCommits;
                s.framesAtWait = s.otherFrames;
                ++s.lockWaits.waits;
            }
            ++s.refusals;
        } else if (rc == SQLITE_OK && s.windowWaiting) {
            s.windowWaiting = false;
            s.lockWaits.mostRefusals = std::max(s.lockWaits.mostRefusals, s.refusals);
            s.lockWaits.mostOtherCommits = std::max(s.lockWaits.mostOtherCommits, s.otherCommits - s.commitsAtWait);
            s.lockWaits.mostOtherFrames = std::max(s.lockWaits.mostOtherFrames, s.otherFrames - s.framesAtWait);
        }
        return rc;
    }

    static const sqlite3_io_methods* forwarding() {
        // Version 3 methods (shared memory and memory maps passed on), so the log keeps working.
        static const sqlite3_io_methods methods = [] {
            sqlite3_io_methods m{};
            m.iVersion = 3;
            m.xClose = [](sqlite3_file* f) { return of(f)->real->xClose(of(f)->inner()); };
            m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
                return of(f)->real->xRead(of(f)->inner(), b, n, o);
            };
            m.xWrite = &write;
            m.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return of(f)->real->xTruncate(of(f)->inner(), s); };
            m.xSync = &sync;
            m.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return of(f)->real->xFileSize(of(f)->inner(), s); };
            m.xLock = [](sqlite3_file* f, int l) { return of(f)->real->xLock(of(f)->inner(), l); };
            m.xUnlock = [](sqlite3_file* f, int l) { return of(f)->real->xUnlock(of(f)->inner(), l); };
            m.xCheckReservedLock = [](sqlite3_file* f, int* r) {
                return of(f)->real->xCheckReservedLock(of(f)->inner(), r);
            };
            m.xFileControl = [](sqlite3_file* f, int op, void* a) {
                return of(f)->real->xFileControl(of(f)->inner(), op, a);
            };
            m.xSectorSize = [](sqlite3_file* f) { return of(f)->real->xSectorSize(of(f)->inner()); };
            m.xDeviceCharacteristics = [](sqlite3_file* f) {
                return of(f)->real->xDeviceCharacteristics(of(f)->inner());
            };
            m.xShmMap = [](sqlite3_file* f, int r, int s, int e, void volatile** p) {
                return of(f)->real->xShmMap(of(f)->inner(), r, s, e, p);
            };
            m.xShmLock = &shmLock;
            m.xShmBarrier = [](sqlite3_file* f) { of(f)->real->xShmBarrier(of(f)->inner()); };
            m.xShmUnmap = [](sqlite3_file* f, int d) { return of(f)->real->xShmUnmap(of(f)->inner(), d); };
            m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
                return of(f)->real->xFetch(of(f)->inner(), o, n, p);
            };
            m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
                return of(f)->real->xUnfetch(of(f)->inner(), o, p);
            };
            return m;
        }();
        return &methods;
    }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        File* file = of(f);
        std::memset(file, 0, sizeof(File));
        const int rc = base()->xOpen(base(), name, file->inner(), flags, outFlags);
        if (rc != SQLITE_OK || !file->inner()->pMethods) {
            file->base.pMethods = nullptr;
            return rc;
        }
        file->real = file->inner()->pMethods;
        const std::string path = name ? std::string(name) : std::string();
        const std::string& watched = state().watched;
        if (flags & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB |
                     SQLITE_OPEN_SUBJOURNAL))
            file->kind = Kind::temporary;
        else if ((flags & SQLITE_OPEN_WAL) && (watched.empty() || path == watched + "-wal"))
            file->kind = Kind::log;
        else if ((flags & SQLITE_OPEN_MAIN_DB) && (watched.empty() || path == watched))
            file->kind = Kind::records;
        else if (watched.empty())
            file->kind = Kind::journal; // its syncs count
        else if (!state().alsoCounted.empty() && path.find(state().alsoCounted) != std::string::npos)
            file->kind = Kind::beside;
        file->base.pMethods = forwarding();
        return rc;
    }
};
