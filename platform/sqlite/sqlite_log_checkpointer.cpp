#include "platform/sqlite/sqlite_log_checkpointer.h"

#include "platform/async/background_priority.h"
#include "platform/log/app_logger.h"

#include <QCoreApplication>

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
} // namespace

SqliteLogCheckpointer::SqliteLogCheckpointer(sqlite3* watched, QString path, int pagesToCheckpoint)
    : m_watched(watched), m_path(std::move(path)), m_pagesToCheckpoint(pagesToCheckpoint) {
    // The hook replaces the connection's automatic checkpoint.
    sqlite3_wal_hook(m_watched, &SqliteLogCheckpointer::onCommit, this);
    const QByteArray limit = "PRAGMA journal_size_limit = " + QByteArray::number(kLogSizeLimit);
    sqlite3_exec(m_watched, limit.constData(), nullptr, nullptr, nullptr);
    // The commit's sync moves to this thread (see syncLog).
    sqlite3_exec(m_watched, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    m_thread = std::thread([this] { loop(); });
}

SqliteLogCheckpointer::~SqliteLogCheckpointer() {
    stop();
}

void SqliteLogCheckpointer::stop() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    sqlite3_wal_hook(m_watched, nullptr, nullptr);
}

int SqliteLogCheckpointer::onCommit(void* self, sqlite3*, const char*, int pages) {
    auto* checkpointer = static_cast<SqliteLogCheckpointer*>(self);
    {
        const std::lock_guard lock(checkpointer->m_mutex);
        // A shorter log than before was started over: nothing of it is copied yet.
        if (pages < checkpointer->m_logPages)
            checkpointer->m_copiedPages = 0;
        checkpointer->m_logPages = pages;
        checkpointer->m_syncAsked = true;
        if (pages >= checkpointer->m_pagesToCheckpoint)
            checkpointer->m_asked = true;
    }
    checkpointer->m_wake.notify_one();
    return SQLITE_OK;
}

bool SqliteLogCheckpointer::farBehind() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping || m_logPages < 2 * m_pagesToCheckpoint || m_copiedPages >= m_logPages)
            return false;
        m_asked = true;
    }
    m_wake.notify_one();
    return true;
}

void SqliteLogCheckpointer::loop() {
    BackgroundPriority::lowerThisThread();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_asked || m_syncAsked; });
        // One asked for before the stop still runs: it is short, and the close it precedes would do it
        // on the closing thread otherwise.
        if (!m_asked && !m_syncAsked)
            return;
        const bool checkpointAsked = std::exchange(m_asked, false);
        m_syncAsked = false; // a commit from here on asks again
        lock.unlock();
        syncLog();
        if (checkpointAsked)
            checkpoint();
        lock.lock();
    }
}

void SqliteLogCheckpointer::checkpoint() {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(m_path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A new connection learns that the file is in write-ahead logging at its first read: until then a
    // checkpoint finds no log and copies nothing.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    int logPages = 0;
    int copiedPages = 0;
    if (rc == SQLITE_OK)
        rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copiedPages);
    if (rc == SQLITE_OK && copiedPages == logPages) {
        const std::lock_guard lock(m_mutex);
        // Unless a commit meanwhile added to the log or started it over.
        if (logPages == m_logPages)
            m_copiedPages = logPages;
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

void SqliteLogCheckpointer::syncLog() {
    // A log that is gone was ended by a checkpoint, which synced what it copied.
    const QString log = m_path + QStringLiteral("-wal");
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
