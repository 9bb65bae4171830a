#pragma once

#include "fakes/sqlite_write_meter.h"

// The meter over every SQLite file, read as syncs and log bytes by thread: a test can tell which thread
// waits for the disk, and how much a change writes.
class SqliteSyncCounter : public SqliteWriteMeter {
  public:
    // The syncs asked for on the thread that made the counter, and on other threads.
    int onThisThread() const { return int(figures().windowSyncs); }
    int onOtherThreads() const { return int(figures().otherSyncs); }
    // Bytes written to write-ahead logs on other threads than the counter's, and on its thread, and to
    // temporary files on any thread, since the counter was made or its bytes reset.
    long long logBytesElsewhere() const {
        const Figures written = figures();
        return written.logBytes - written.windowLogBytes;
    }
    long long logBytesOnThisThread() const { return figures().windowLogBytes; }
    long long temporaryBytes() const { return figures().temporaryBytes; }
};
