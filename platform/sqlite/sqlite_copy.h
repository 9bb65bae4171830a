#pragma once

#include <QCoroTask>
#include <QString>

namespace SqliteCopy {

// Copies the database at `source` into a new file `target` through SQLite's online backup, so a
// write under way never tears the copy and its journal or WAL never needs copying. In WAL mode the
// copy is one read snapshot taken `pagesPerStep` pages at a time, letting the event loop run in
// between; otherwise it is made in one step. Throws SqliteError.
QCoro::Task<void> copyConsistently(QString source, QString target, int pagesPerStep = 1024);

} // namespace SqliteCopy
