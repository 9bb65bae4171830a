#include "platform/sqlite/sqlite_log_checkpointer.h"

#include "platform/async/background_priority.h"
#include "platform/log/app_logger.h"
#include "platform/log/signal_stack.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <sqlite3.h>

namespace {
const QString kCheckpointerTag = QStringLiteral("SqliteLogCheckpointer");
// A noted wait counts this long: the waiting connection notes again at each of its retries, well within it.
constexpr std::chrono::milliseconds kWaitingNoted{3};
// How long a writer that gives way sleeps between two looks.
constexpr std::chrono::microseconds kGiveWayStep{500};
// How soon a checkpoint that a reader held back is tried again while a writer waits for it.
constexpr std::chrono::milliseconds kRetryWhileHeldBack{5};

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// What the process knows of one file's log, shared by every connection that watches it.
struct SqliteLogCheckpointer::File {
    File(QString path, int pagesToCheckpoint, int logBoundPages)
        : path(std::move(path)), pagesToCheckpoint(pagesToCheckpoint),
          logBoundPages(logBoundPages > 0 ? logBoundPages : 2 * pagesToCheckpoint) {
        thread = std::thread([this] { loop(); });
    }
    ~File() {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        caughtUp.notify_all();
        if (thread.joinable())
            thread.join();
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool behindLocked() const { return logPages >= logBoundPages && copiedPages < logPages; }
    void loop();
    void checkpoint();
    void syncLog();

    const QString path;
    const int pagesToCheckpoint;
    const int logBoundPages;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable caughtUp; // after each checkpoint
    bool asked = false;
    bool syncAsked = false; // a commit since the log's last sync
    bool stopping = false;
    bool working = false; // a sync or checkpoint asked for runs now
    int logPages = 0;    // in the log after the last commit of any connection
    int copiedPages = 0; // the log's pages checkpoints copied back so far
    int bulkHolds = 0;   // see holdForBulkWork
    std::atomic<std::int64_t> lastWaitNoted{0}; // steady nanoseconds; 0: never
    std::atomic<int> waitsNow{0};               // see beginWaitForWriteLock
    std::thread thread;
};

std::shared_ptr<SqliteLogCheckpointer::File> SqliteLogCheckpointer::fileOf(const QString& path, int pagesToCheckpoint,
                                                                          int logBoundPages) {
    static std::mutex registryMutex;
    static std::map<QString, std::weak_ptr<File>> registry;
    const QString key = QFileInfo(path).absoluteFilePath();
    const std::lock_guard lock(registryMutex);
    std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
    if (std::shared_ptr<File> file = registry[key].lock())
        return file;
    auto file = std::make_shared<File>(path, pagesToCheckpoint, logBoundPages);
    registry[key] = file;
    return file;
}

SqliteLogCheckpointer::SqliteLogCheckpointer(sqlite3* watched, QString path, int pagesToCheckpoint,
                                             int logBoundPages)
    : m_watched(watched), m_file(fileOf(path, pagesToCheckpoint, logBoundPages)) {
    // The hook replaces the connection's automatic checkpoint.
    sqlite3_wal_hook(
        m_watched,
        [](void* self, sqlite3*, const char*, int pages) {
            auto* file = static_cast<File*>(self);
            {
                const std::lock_guard lock(file->mutex);
                // A shorter log than before was started over: nothing of it is copied yet.
                if (pages < file->logPages)
                    file->copiedPages = 0;
                file->logPages = pages;
                file->syncAsked = true;
                // Bulk work's pages are copied once its log reaches the bound, or at its end.
                if (pages >= (file->bulkHolds > 0 ? file->logBoundPages : file->pagesToCheckpoint))
                    file->asked = true;
            }
            file->wake.notify_one();
            return SQLITE_OK;
        },
        m_file.get());
    const QByteArray limit = "PRAGMA journal_size_limit = " + QByteArray::number(kLogSizeLimit);
    sqlite3_exec(m_watched, limit.constData(), nullptr, nullptr, nullptr);
    // The commit's sync moves to the file's thread (see syncLog).
    sqlite3_exec(m_watched, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
}

SqliteLogCheckpointer::~SqliteLogCheckpointer() {
    stop();
}

void SqliteLogCheckpointer::stop() {
    if (std::exchange(m_stopped, true))
        return;
    sqlite3_wal_hook(m_watched, nullptr, nullptr);
    // The file's thread ends with its last watcher.
    m_file.reset();
}

bool SqliteLogCheckpointer::farBehind() {
    if (!m_file)
        return false;
    {
        const std::lock_guard lock(m_file->mutex);
        if (m_file->stopping || !m_file->behindLocked())
            return false;
        m_file->asked = true;
    }
    m_file->wake.notify_one();
    return true;
}

void SqliteLogCheckpointer::awaitCaughtUp(std::chrono::milliseconds limit) {
    if (!m_file)
        return;
    File& file = *m_file;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(file.mutex);
    while (!file.stopping && file.behindLocked()) {
        lock.unlock();
        // Run here, on the writer's thread, which keeps the window's priority: the file's thread runs below
        // it, and on a busy machine a writer waiting for that thread waited for the slowest of the process.
        file.checkpoint();
        lock.lock();
        if (file.stopping || !file.behindLocked() || std::chrono::steady_clock::now() >= deadline)
            break;
        // A reader's snapshot, the file's thread checkpointing or commits meanwhile held it from the log's
        // end: again shortly.
        file.caughtUp.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kRetryWhileHeldBack),
                                 [&file] { return file.stopping; });
    }
}

std::shared_ptr<void> SqliteLogCheckpointer::holdForBulkWork() {
    if (!m_file)
        return nullptr;
    std::shared_ptr<File> file = m_file;
    {
        const std::lock_guard lock(file->mutex);
        ++file->bulkHolds;
    }
    return std::shared_ptr<void>(file.get(), [file](void*) {
        {
            const std::lock_guard lock(file->mutex);
            // The work's end: what it left in the log is copied now, once.
            if (--file->bulkHolds == 0 && file->logPages >= file->pagesToCheckpoint &&
                file->copiedPages < file->logPages)
                file->asked = true;
        }
        file->wake.notify_one();
    });
}

void SqliteLogCheckpointer::awaitAsked() {
    if (!m_file)
        return;
    File& file = *m_file;
    std::unique_lock lock(file.mutex);
    file.caughtUp.wait(lock, [&file] { return file.stopping || (!file.asked && !file.syncAsked && !file.working); });
}

void SqliteLogCheckpointer::noteWaitingForWriteLock() {
    if (m_file)
        m_file->lastWaitNoted.store(steadyNanoseconds(), std::memory_order_relaxed);
}

void SqliteLogCheckpointer::beginWaitForWriteLock() {
    if (m_file)
        m_file->waitsNow.fetch_add(1);
}

void SqliteLogCheckpointer::endWaitForWriteLock() {
    if (m_file)
        m_file->waitsNow.fetch_sub(1);
}

bool SqliteLogCheckpointer::waitingForWriteLock() const {
    if (!m_file)
        return false;
    if (m_file->waitsNow.load() > 0)
        return true;
    const std::int64_t last = m_file->lastWaitNoted.load(std::memory_order_relaxed);
    return last != 0 && steadyNanoseconds() - last < std::chrono::duration_cast<std::chrono::nanoseconds>(kWaitingNoted).count();
}

void SqliteLogCheckpointer::giveWayToWaiting(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (waitingForWriteLock() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kGiveWayStep);
}

void SqliteLogCheckpointer::File::loop() {
    SignalStack::giveThisThread();
    BackgroundPriority::lowerThisThread();
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || asked || syncAsked; });
        // One asked for before the stop still runs: it is short, and the close it precedes would do it
        // on the closing thread otherwise.
        if (!asked && !syncAsked)
            return;
        const bool checkpointAsked = std::exchange(asked, false);
        syncAsked = false; // a commit from here on asks again
        working = true;
        lock.unlock();
        syncLog();
        if (checkpointAsked)
            checkpoint();
        lock.lock();
        working = false;
        caughtUp.notify_all();
    }
}

void SqliteLogCheckpointer::File::checkpoint() {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A new connection learns that the file is in write-ahead logging at its first read: until then a
    // checkpoint finds no log and copies nothing.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    int checkpointLogPages = 0;
    int checkpointCopiedPages = 0;
    if (rc == SQLITE_OK)
        rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &checkpointLogPages,
                                       &checkpointCopiedPages);
    if (rc == SQLITE_OK) {
        const std::lock_guard lock(mutex);
        // Unless a commit meanwhile started the log over; what commits added meanwhile is not copied yet.
        if (logPages >= checkpointLogPages)
            copiedPages = std::max(copiedPages, checkpointCopiedPages);
    }
    // Busy: another checkpoint runs, or a writer holds the file for a moment; the next commit asks again.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
        const QString reason = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // The log is written on the event loop's thread.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [reason] {
                    AppLogger::warning(kCheckpointerTag,
                                       QStringLiteral("Checkpoint of the write-ahead log failed: %1").arg(reason));
                },
                Qt::QueuedConnection);
    }
    sqlite3_close_v2(db);
}

void SqliteLogCheckpointer::File::syncLog() {
    // A log that is gone was ended by a checkpoint, which synced what it copied.
    const QString log = path + QStringLiteral("-wal");
#ifdef Q_OS_WIN
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(log.utf16()), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    FlushFileBuffers(file);
    CloseHandle(file);
#else
    const int file = ::open(log.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return;
    ::fdatasync(file);
    ::close(file);
#endif
}
