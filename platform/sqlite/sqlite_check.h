#pragma once

#include <QCoroTask>
#include <QString>

// SQLite's quick check of a database file ("PRAGMA quick_check"): it reads every page of the file, so
// it takes time in proportion to the file's size. Run on a thread of its own over a read-only
// connection of its own, so the event loop keeps going meanwhile. The verdict is "ok" for a sound
// file, else SQLite's first finding; a file that cannot be opened or read throws SqliteError.
QCoro::Task<QString> quickCheckInBackground(QString path);
// The same, on the calling thread.
QString quickCheck(const QString& path);
