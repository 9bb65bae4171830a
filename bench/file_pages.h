#pragma once

#include <sqlite3.h>

#include <QFile>
#include <QString>

#include <stdexcept>
#include <string>
#include <sys/types.h>

// What a change cost a SQLite file on disk, measured the way a run of the real app by hand measures it
// (bench/by_hand/year_cloud_run.sh): consistent copies of the file taken before and after (the backup
// API copies the pages as they lie, also while another process writes), compared page by page, against
// the bytes the writing process had the system write meanwhile (/proc/PID/io write_bytes: its files,
// logs and checkpoints, everything).
namespace file_pages {

// A consistent copy of `file` at `copy` (replaced), read on a connection of its own.
inline void copy(const QString& file, const QString& copy) {
    QFile::remove(copy);
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    const bool opened =
        sqlite3_open_v2(file.toUtf8().constData(), &from, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_open_v2(copy.toUtf8().constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
            SQLITE_OK;
    bool done = false;
    if (opened) {
        sqlite3_busy_timeout(from, 10000);
        if (sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main")) {
            done = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            sqlite3_backup_finish(backup);
        }
    }
    sqlite3_close_v2(to);
    sqlite3_close_v2(from);
    if (!done)
        throw std::runtime_error("a copy of " + file.toStdString() + " could not be taken");
}

// The pages (of the file's own size) in which two copies differ; a page only one of them has counts.
// `pageSize` gets the page size.
inline long long differing(const QString& before, const QString& after, long long* pageSize = nullptr) {
    QFile a(before);
    QFile b(after);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        throw std::runtime_error("a copy to compare is missing");
    const QByteArray header = a.peek(18);
    long long size = header.size() == 18 ? (quint8(header[16]) << 8 | quint8(header[17])) : 4096;
    size = size == 1 ? 65536 : size;
    if (pageSize)
        *pageSize = size;
    long long pages = 0;
    while (!a.atEnd() || !b.atEnd())
        pages += a.read(size) != b.read(size) ? 1 : 0;
    return pages;
}

// The bytes a process had the system write so far (its /proc/PID/io write_bytes), 0 when unknown.
inline double writtenMegabytes(pid_t pid) {
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toDouble() / (1024.0 * 1024.0);
    return 0;
}

} // namespace file_pages
