#pragma once

#include "platform/sqlite/sqlite_worker.h"

// A worker with a read-only connection, for reads that would hold the event loop longer than a frame
// (see SqliteWorker). The connection is closed as soon as the queue is empty.
class SqliteReadWorker : public SqliteWorker {
  public:
    explicit SqliteReadWorker(QString databasePath) : SqliteWorker(std::move(databasePath), Options{}) {}
};
