/*
 * Sorts SQLite result codes into storage failures, stripping an extended code to its primary one
 * first so that the switch needs to list primary codes only.
 */
#include "platform/sqlite/sqlite_failure.h"

#include <sqlite3.h>

StorageFailure storageFailureOf(int sqliteCode) {
    switch (primaryResultCode(sqliteCode)) {
    case SQLITE_CORRUPT: // also a failed check
    case SQLITE_NOTADB:
        return StorageFailure::damage;
    case SQLITE_FULL:
        return StorageFailure::full;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return StorageFailure::readOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StorageFailure::locked;
    case SQLITE_CANTOPEN:
        return StorageFailure::cannotOpen;
    case SQLITE_IOERR:
        return StorageFailure::io;
    default:
        return StorageFailure::other;
    }
}

int primaryResultCode(int sqliteCode) {
    // The low byte is the primary code: SQLITE_IOERR_READ is 266, and 266 & 0xff gives 10,
    // SQLITE_IOERR.
    return sqliteCode & 0xff;
}
