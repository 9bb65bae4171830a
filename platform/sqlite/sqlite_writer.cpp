#include "platform/sqlite/sqlite_writer.h"

namespace {
// Long enough to carry a run's batches, with the window's turns between them, over one open connection.
constexpr std::chrono::milliseconds kKeepOpen{2000};
} // namespace

SqliteWriter::SqliteWriter(QString databasePath)
    : SqliteWorker(std::move(databasePath), Options{.access = SqliteDatabase::Access::readWrite,
                                                    .keepOpen = kKeepOpen,
                                                    .lowered = false,
                                                    .onOpen = [](SqliteDatabase& db) {
                                                        db.useWriteAheadLog();
                                                        db.checkpointInBackground();
                                                    }}) {}
