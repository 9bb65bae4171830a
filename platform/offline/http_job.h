#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class SqlRow;

// One queued cloud write: a row of `HttpJobs`. Times are milliseconds since the epoch.
struct HttpJob {
    std::int64_t id = 0;
    int attempts = 1;
    QString body;
    QString encoding;
    QString headers; // JSON object text
    bool locked = false;
    QString requestMethod;
    std::int64_t updatedAt = 0;
    QString url;
    std::int64_t createdAt = 0;
    // When the job is due again: its queueing time, then the time of its last failed attempt,
    // so a job that keeps failing goes behind the others.
    std::int64_t nextTryAt = 0;
    // The record the job writes as "table\nkey" (see OfflineQueueClient::recordKey), kept when it is
    // queued so that the jobs of one record are found without reading every body; empty for a job that
    // writes no single record.
    QString recordKey;
    // While set, the job is held for the account it names: stored, but neither replayed nor sent until
    // the one who stored it releases it (or drops it). `reference`: what the holder stored it for.
    QString heldFor;
    std::int64_t reference = 0;
    // The account whose write it is: it goes only with a valid token of that account. Empty: a write
    // that needs no user (made while signed out). None: not told (a job of an older queue file whose
    // address and body name no user), sent only with the token of an account signed in.
    std::optional<QString> account;

    static HttpJob fromRow(const SqlRow& row);
};
