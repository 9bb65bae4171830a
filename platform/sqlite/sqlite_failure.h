#pragma once

// What a failed SQLite call says about the storage beneath it, in the few kinds its callers act on: one
// reading of SQLite's result codes for the whole program.
enum class StorageFailure {
    damage,     // not a database, or one whose pages do not check out: only this is the file's own fault
    full,       // no space left on the disk
    readOnly,   // the file or its folder may not be written
    locked,     // another connection holds the file
    cannotOpen, // the file could not be opened at all
    io,         // the disk failed a read or a write
    other,      // anything else: a misuse, a constraint, an interrupted statement
};

// The kind of failure an SQLite result code (primary or extended) reports.
StorageFailure storageFailureOf(int sqliteCode);

// The primary result code of a primary or extended one: extended codes that tell one failure apart
// from another of the same kind count as one.
int primaryResultCode(int sqliteCode);

// A passing failure: the disk or another program refused for now, the file itself is sound, and the
// same write may work later.
inline bool isPassing(StorageFailure failure) {
    return failure != StorageFailure::damage && failure != StorageFailure::other;
}
