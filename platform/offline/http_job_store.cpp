/*
 * Keeps the queue of cloud writes in the SQLite table HttpJobs. `open` creates or extends the
 * table, fills in digests and frees locks left behind; the statements of the other methods run
 * inside `waitFor` and reach the connection through `database`. A write comes in through `store`,
 * already locked, or through `storeHeld` and later `release`. `takeNext` picks and locks one job,
 * `dueJobs` only lists them for `markSending`, and `releaseAfterAttempt` unlocks a job for another
 * try. Ids in a `sending` set are passed over, and methods that add or delete rows refresh
 * `m_jobCount`.
 */
#include "platform/offline/http_job_store.h"

#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_salvage.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>

#include <cstring>

namespace {

// NULL or a value of another type gives `fallback`; a number stored as text is not converted.
std::int64_t integer(const SqlRow& row, const char* column, std::int64_t fallback = 0) {
    const SqlValue& value = row.value(QString::fromLatin1(column));
    return std::holds_alternative<std::int64_t>(value) ? std::get<std::int64_t>(value) : fallback;
}

// NULL gives a null QString, which compares equal to an empty one. Where the two must differ, as
// for `account`, the value is looked at directly.
QString text(const SqlRow& row, const char* column) {
    const SqlValue& value = row.value(QString::fromLatin1(column));
    return std::holds_alternative<QString>(value) ? std::get<QString>(value) : QString();
}

// What `HttpJob::fromRow` reads, for every query that builds a job: a new field needs its column
// here as well. `request_digest` is left out, being used only for look-ups.
const QString kColumns = QStringLiteral("id, attempts, body, encoding, headers, locked, request_method, "
                                        "updated_at, url, created_at, next_try_at, record_key, held_for, "
                                        "held_reference, account");

} // namespace

HttpJob HttpJob::fromRow(const SqlRow& row) {
    HttpJob job;
    job.id = integer(row, "id");
    job.attempts = static_cast<int>(integer(row, "attempts", 1));
    job.body = text(row, "body");
    job.encoding = text(row, "encoding");
    job.headers = text(row, "headers");
    job.locked = integer(row, "locked") != 0;
    job.requestMethod = text(row, "request_method");
    job.updatedAt = integer(row, "updated_at");
    job.url = text(row, "url");
    job.createdAt = integer(row, "created_at");
    job.nextTryAt = integer(row, "next_try_at");
    job.recordKey = text(row, "record_key");
    job.heldFor = text(row, "held_for");
    job.reference = integer(row, "held_reference");
    // NULL leaves the account unset and an empty text sets it to empty; `kOfAccount` treats the
    // two differently.
    if (const auto* account = std::get_if<QString>(&row.value(QStringLiteral("account"))))
        job.account = *account;
    return job;
}

// Only keeps the path; the file is not touched before `open`.
HttpJobStore::HttpJobStore(QString path) : m_path(std::move(path)) {}

HttpJobStore::~HttpJobStore() = default;

// The digest finds candidates through its index, and the full comparison rules out two requests
// that share one. `IS` is used because a field may be NULL, and `NULL = NULL` is not true. Values
// are bound in the order digest, body, encoding, method, url; the oldest row comes first.
const QString& HttpJobStore::sameRequestQuery() {
    static const QString query =
        QStringLiteral("SELECT id, account FROM HttpJobs WHERE request_digest = ? AND body IS ? AND encoding IS ? AND "
                       "request_method IS ? AND url IS ? ORDER BY id");
    return query;
}

std::int64_t HttpJobStore::requestDigest(const QString& body, const QString& encoding, const QString& method,
                                         const QString& url) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each field with its length first, so no two sets of fields run together into the same bytes.
    for (const QString* field : {&body, &encoding, &method, &url}) {
        // Body "ab" with encoding "c" and body "a" with encoding "bc" both join to "abc", but
        // their lengths 2, 1 and 1, 2 keep the digests apart. A null field counts as -1 and an
        // empty one as 0, so these differ too, as they do for `IS`.
        const QByteArray bytes = field->toUtf8();
        const qint64 size = field->isNull() ? -1 : bytes.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
        hash.addData(bytes);
    }
    // The first 8 of the hash's 32 bytes, in the machine's byte order. The value is stored in the
    // file, so a change to the fields, their order or this cut would leave the stored digests
    // unmatched.
    std::int64_t digest = 0;
    std::memcpy(&digest, hash.result().constData(), sizeof digest);
    return digest;
}

void HttpJobStore::open() {
    waitFor([this] { openHere(); });
}

void HttpJobStore::openHere() {
    // A connection closed by `close` is replaced by a new one; with one still open, only the table
    // steps below run again.
    if (!m_db || !m_db->isOpen()) {
        m_db = std::make_unique<SqliteDatabase>(m_path);
        // A file another program holds is not waited for: the open is tried again at the next pass,
        // and meanwhile nothing else of the queue waits behind it.
        m_db->executeScript(QStringLiteral("PRAGMA busy_timeout = 0"));
        m_db->useWriteAheadLog();
        // The queue is small: a full look at its pages costs little and finds a damaged file now
        // rather than at some later write.
        const auto check = m_db->query(QStringLiteral("PRAGMA quick_check"));
        // A sound file gives the single row "ok"; otherwise the rows name the problems, and the
        // first goes into the error. No row at all counts as damage too.
        const QString verdict = check.empty() ? QString() : text(check.front(), "quick_check");
        if (verdict != QLatin1String("ok"))
            throw SqliteError::damage("the offline queue is damaged: " + verdict.toStdString());
    }
    m_db->executeScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS HttpJobs ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, attempts INTEGER DEFAULT 1, body TEXT, encoding TEXT, "
        "headers TEXT, locked INTEGER DEFAULT 0, request_method TEXT, updated_at INTEGER DEFAULT 0, "
        "url TEXT, created_at INTEGER DEFAULT 0)"));
    // Tables written by older versions lack the later columns.
    QStringList present;
    // Read once, before the changes: SQLite refuses to add a column that exists, so each ALTER
    // below is guarded by this list. An index comes after its column for the same kind of reason.
    for (const SqlRow& row : m_db->query(QStringLiteral("PRAGMA table_info(HttpJobs)")))
        present << text(row, "name");
    if (!present.contains(QStringLiteral("created_at")))
        m_db->executeScript(QStringLiteral("ALTER TABLE HttpJobs ADD COLUMN created_at INTEGER DEFAULT 0"));
    // Rows from before this column get 0, which is earlier than any present time, so they are due
    // at once.
    if (!present.contains(QStringLiteral("next_try_at")))
        m_db->executeScript(QStringLiteral("ALTER TABLE HttpJobs ADD COLUMN next_try_at INTEGER DEFAULT 0"));
    // NULL until worked out: rows of older versions get theirs from completeRecordKeys.
    if (!present.contains(QStringLiteral("record_key")))
        m_db->executeScript(QStringLiteral("ALTER TABLE HttpJobs ADD COLUMN record_key TEXT"));
    m_db->executeScript(
        QStringLiteral("CREATE INDEX IF NOT EXISTS HttpJobs_on_record_key ON HttpJobs(record_key)"));
    // The look-up of an identical request goes by the digest of its fields, not through every body.
    // NULL until worked out: rows of older versions get theirs below.
    if (!present.contains(QStringLiteral("request_digest")))
        m_db->executeScript(QStringLiteral("ALTER TABLE HttpJobs ADD COLUMN request_digest INTEGER"));
    m_db->executeScript(
        QStringLiteral("CREATE INDEX IF NOT EXISTS HttpJobs_on_request_digest ON HttpJobs(request_digest)"));
    // Jobs held by a hand-over until its other half is done (NULL: not held); older versions never hold
    // one, and never read these columns.
    if (!present.contains(QStringLiteral("held_for")))
        m_db->executeScript(QStringLiteral("ALTER TABLE HttpJobs ADD COLUMN held_for TEXT"));
    if (!present.contains(QStringLiteral("held_reference")))
        m_db->executeScript(QStringLiteral("ALTER TABLE HttpJobs ADD COLUMN held_reference INTEGER"));
    m_db->executeScript(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS HttpJobs_on_held_for ON HttpJobs(held_for) WHERE held_for IS NOT NULL"));
    // The account a job is sent as; NULL in the rows of older versions until worked out
    // (completeAccounts), which never read it.
    if (!present.contains(QStringLiteral("account")))
        m_db->executeScript(QStringLiteral("ALTER TABLE HttpJobs ADD COLUMN account TEXT"));
    // Needs the columns above. `request_digest = ?` never matches NULL, so without this step an
    // older row would not be recognised as the same request.
    completeDigests();
    // Only one running copy uses the queue: a lock found at the first open belongs to a send of a run
    // that has ended (a quit or a kill mid-send). Left, it would hold every replay for minutes.
    if (!m_endedRunsLocksReleased) {
        // Once per store object: at a later open, a lock may belong to a send of this run that is
        // still under way.
        m_db->executeScript(QStringLiteral("UPDATE HttpJobs SET locked = 0 WHERE locked = 1"));
        m_endedRunsLocksReleased = true;
    }
    countJobs();
    // The opening did not wait for another program's lock; from here on a statement waits up to 5
    // seconds for one.
    m_db->executeScript(QStringLiteral("PRAGMA busy_timeout = 5000"));
    // Last, so `isOpen` and `knownJobCount` speak only of a table that is ready.
    m_open = true;
}

void HttpJobStore::completeDigests() {
    // One transaction for all rows; otherwise each UPDATE would be committed by itself.
    SqliteTransaction transaction(*m_db);
    for (const SqlRow& row : m_db->query(QStringLiteral("SELECT id, body, encoding, request_method, url FROM "
                                                        "HttpJobs WHERE request_digest IS NULL")))
        m_db->execute(QStringLiteral("UPDATE HttpJobs SET request_digest = ? WHERE id = ?"),
                      {requestDigest(text(row, "body"), text(row, "encoding"), text(row, "request_method"),
                                     text(row, "url")),
                       integer(row, "id")});
    transaction.commit();
}

// Counts the rows anew instead of adding and subtracting, so deleting an id that is not there
// cannot put the number out. -1 stands for not known.
void HttpJobStore::countJobs() {
    const auto rows = m_db->query(QStringLiteral("SELECT COUNT(*) AS n FROM HttpJobs"));
    m_jobCount = rows.empty() ? -1 : integer(rows.front(), "n", -1);
}

std::optional<std::int64_t> HttpJobStore::knownJobCount() const {
    // Read once into a local, so the value tested is the value returned even if the field changes
    // in between. No statement is run and `waitFor` is not used.
    const std::int64_t count = m_jobCount;
    if (!m_open || count < 0)
        return std::nullopt;
    return count;
}

void HttpJobStore::close() {
    waitFor([this] {
        // Both are reset before the connection closes, so no count is given for a closed queue.
        // The closed object stays in `m_db` until the next open replaces it.
        m_open = false;
        m_jobCount = -1;
        if (m_db)
            m_db->close();
    });
}

bool HttpJobStore::isOpen() const {
    return m_open;
}

// Inserts jobs from elsewhere as unlocked rows with new ids, keeping their attempts and times. An
// empty record key and an unknown account are stored as NULL, which is what `completeRecordKeys`
// and `completeAccounts` look for. Identical requests are not merged here.
void HttpJobStore::addCarriedOver(const std::vector<HttpJob>& jobs) {
    waitFor([&] {
        SqliteDatabase& db = database();
        // All jobs in one commit: a process that ends before it leaves none of them in the table,
        // not half of them.
        SqliteTransaction transaction(db);
        for (const HttpJob& job : jobs)
            db.execute(QStringLiteral("INSERT INTO HttpJobs (attempts, body, encoding, headers, locked, "
                                      "request_method, updated_at, url, created_at, next_try_at, record_key, "
                                      "request_digest, account) VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {std::int64_t(job.attempts), job.body, job.encoding, job.headers, job.requestMethod,
                        job.updatedAt, job.url, job.createdAt, job.nextTryAt,
                        job.recordKey.isEmpty() ? SqlValue() : SqlValue(job.recordKey),
                        requestDigest(job.body, job.encoding, job.requestMethod, job.url),
                        job.account ? SqlValue(*job.account) : SqlValue()});
        transaction.commit();
        countJobs();
    });
}

// Reads another queue file by its path, without this store's connection. The jobs have no id and
// no record key, so they fit `addCarriedOver`. `complete` is true only if the whole file could be
// read and no row was left out.
std::vector<HttpJob> HttpJobStore::readableJobs(const QString& path, bool& complete) {
    std::vector<HttpJob> jobs;
    bool sendable = true;
    // By the columns' names: a damaged file may be of any version. The record key is worked out again.
    const bool whole = salvageRows(path, "SELECT * FROM HttpJobs ORDER BY id", [&](const SalvagedRow& row) {
        HttpJob job;
        job.attempts = int(row.integer("attempts", 1));
        job.body = row.text("body");
        job.encoding = row.text("encoding");
        job.headers = row.text("headers");
        job.requestMethod = row.text("request_method");
        job.updatedAt = row.integer("updated_at", 0);
        job.url = row.text("url");
        job.createdAt = row.integer("created_at", 0);
        // The time of the last failed try is not carried over; the jobs line up by their creation
        // again.
        job.nextTryAt = job.createdAt;
        // Whose write it was goes with it: a job of no known account would wait for any account's token.
        job.account = row.optionalText("account");
        if (job.url.isEmpty() || job.requestMethod.isEmpty()) {
            sendable = false; // a row that cannot be sent is as good as unreadable
            return;
        }
        jobs.push_back(std::move(job));
    });
    complete = whole && sendable;
    return jobs;
}

// The way to the connection for the queue's methods; throws if there has been no open yet. Each
// use sets `m_mayHoldJobs`, because the caller may be about to add a row. A needless true costs
// one more look at the table, while a wrong false would leave jobs lying.
SqliteDatabase& HttpJobStore::database() {
    if (!m_db)
        throw SqliteError::closed();
    m_mayHoldJobs = true;
    return *m_db;
}

// Stores a request that is about to be sent, or counts one more attempt on the row that already
// holds it. The job returned is locked, so `takeNext` does not hand it out meanwhile.
HttpJob HttpJobStore::store(const QString& method, const QString& url, const QString& headers,
                            const QString& body, const QString& encoding, std::int64_t nowMs,
                            const std::set<std::int64_t>& sending, const QString& recordKey,
                            const QString& account) {
    return waitFor([&] {
        SqliteDatabase& db = database();
        SqliteTransaction transaction(db);
        const std::int64_t digest = requestDigest(body, encoding, method, url);
        const auto same = db.query(sameRequestQuery(), {digest, body, encoding, method, url});
        std::optional<std::int64_t> id;
        // Another account's identical write is that account's: it stays apart.
        for (const SqlRow& row : same)
            if (!sending.count(integer(row, "id")) && text(row, "account") == account) {
                id = integer(row, "id");
                break;
            }
        if (id) {
            // A repeat of a job with attempts 1 makes it 2. Headers, `next_try_at` and the
            // creation time stay as first stored, so the job keeps its place in the order.
            db.execute(
                QStringLiteral(
                    "UPDATE HttpJobs SET attempts = attempts + 1, updated_at = ?, locked = 1 WHERE id = ?"),
                {nowMs, *id});
        } else {
            // Locked from the start. A null account is stored as an empty text, meaning no user is
            // needed; NULL would mean not told, and `kOfAccount` would then hold the job back
            // while nobody is signed in.
            db.execute(QStringLiteral(
                           "INSERT INTO HttpJobs (attempts, body, encoding, headers, locked, request_method, "
                           "updated_at, url, created_at, next_try_at, record_key, request_digest, account) "
                           "VALUES (1, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {body, encoding, headers, method, nowMs, url, nowMs, nowMs, recordKey, digest,
                        account.isNull() ? QStringLiteral("") : account});
            id = db.lastInsertRowId();
        }
        transaction.commit();
        countJobs();
        // Read back after the commit, so the caller gets the row as it stands. `find` goes through
        // `waitFor` again, which therefore has to allow calls from within itself.
        return *find(*id);
    });
}

// Gives every request its own row, identical or not; `release` does the merging. The ids come back
// in the order of `requests`. The rows are unlocked, but `takeNext` and `dueJobs` leave them out
// while `held_for` is set.
std::vector<std::int64_t> HttpJobStore::storeHeld(const std::vector<HeldRequest>& requests,
                                                  const QString& heldFor, std::int64_t nowMs) {
    return waitFor([&] {
        SqliteDatabase& db = database();
        std::vector<std::int64_t> ids;
        SqliteTransaction transaction(db);
        for (const HeldRequest& r : requests) {
            // `heldFor` is bound twice: it is both the holder and the account the write is sent
            // as.
            db.execute(QStringLiteral("INSERT INTO HttpJobs (attempts, body, encoding, headers, locked, "
                                      "request_method, updated_at, url, created_at, next_try_at, record_key, "
                                      "request_digest, held_for, held_reference, account) "
                                      "VALUES (1, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {r.body, r.encoding, r.headers, r.method, nowMs, r.url, nowMs, nowMs, r.recordKey,
                        requestDigest(r.body, r.encoding, r.method, r.url), heldFor, r.reference, heldFor});
            ids.push_back(db.lastInsertRowId());
        }
        transaction.commit();
        countJobs();
        return ids;
    });
}

// In the order they were stored, since ids only grow.
std::vector<HttpJob> HttpJobStore::heldJobs(const QString& heldFor) {
    return waitFor([&] {
        std::vector<HttpJob> jobs;
        for (const SqlRow& row : database().query(
                 QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM HttpJobs WHERE held_for = ? ORDER BY id"),
                 {heldFor}))
            jobs.push_back(HttpJob::fromRow(row));
        return jobs;
    });
}

// Includes jobs already released, because `release` clears `held_for` but leaves `held_reference`
// in place.
std::set<std::int64_t> HttpJobStore::references() {
    return waitFor([&] {
        std::set<std::int64_t> references;
        for (const SqlRow& row :
             database().query(QStringLiteral("SELECT held_reference FROM HttpJobs WHERE held_reference IS NOT NULL")))
            if (const auto* reference = std::get_if<std::int64_t>(&row.value(QStringLiteral("held_reference"))))
                references.insert(*reference);
        return references;
    });
}

// A row with a reference but no holder has been released, or was given its reference by
// `setReference`, and is still in the queue. Locked rows are included unless their id is in
// `sending`.
std::vector<HttpJob> HttpJobStore::releasedUnsent(const std::set<std::int64_t>& sending) {
    return waitFor([&] {
        std::vector<HttpJob> jobs;
        for (const SqlRow& row : database().query(QStringLiteral("SELECT ") + kColumns +
                                                  QStringLiteral(" FROM HttpJobs WHERE held_for IS NULL AND "
                                                                 "held_reference IS NOT NULL ORDER BY id")))
            if (HttpJob job = HttpJob::fromRow(row); !sending.count(job.id))
                jobs.push_back(std::move(job));
        return jobs;
    });
}

// Ids without a row are simply absent from the map, and an id given twice appears once.
std::map<std::int64_t, HttpJob> HttpJobStore::findMany(const std::vector<std::int64_t>& ids) {
    return waitFor([&] {
        std::map<std::int64_t, HttpJob> found;
        // In slices, each one statement: a drain's thousands of ids are read in a few look-ups.
        constexpr std::size_t kSlice = 500;
        // 1200 ids make three statements, of 500, 500 and 200.
        for (std::size_t from = 0; from < ids.size(); from += kSlice) {
            QStringList list;
            for (std::size_t i = from; i < std::min(ids.size(), from + kSlice); ++i)
                list << QString::number(ids[i]); // numbers, never outside text
            for (const SqlRow& row : database().query(QStringLiteral("SELECT ") + kColumns +
                                                      QStringLiteral(" FROM HttpJobs WHERE id IN (") +
                                                      list.join(QLatin1Char(',')) + QLatin1Char(')'))) {
                HttpJob job = HttpJob::fromRow(row);
                found.emplace(job.id, std::move(job));
            }
        }
        return found;
    });
}

// Frees held jobs for sending. Where an unheld, identical job of the same account already waits,
// the held one is dropped in its favour, so an id returned need not be one of `ids`.
std::vector<HttpJob> HttpJobStore::release(const std::vector<std::int64_t>& ids, std::int64_t nowMs,
                                           const std::set<std::int64_t>& sending) {
    return waitFor([&] {
        SqliteDatabase& db = database();
        std::vector<HttpJob> released;
        const std::map<std::int64_t, HttpJob> stored = findMany(ids);
        SqliteTransaction transaction(db);
        for (const std::int64_t id : ids) {
            const auto found = stored.find(id);
            // An id that has no row, or whose job is no longer held, adds nothing to the result.
            if (found == stored.end() || found->second.heldFor.isEmpty())
                continue;
            const HttpJob& held = found->second;
            std::optional<std::int64_t> same;
            const auto rows = db.query(sameRequestQuery(), {requestDigest(held.body, held.encoding,
                                                                          held.requestMethod, held.url),
                                                            held.body, held.encoding, held.requestMethod,
                                                            held.url});
            for (const SqlRow& row : rows) {
                const std::int64_t other = integer(row, "id");
                // Not a match: the job itself, one on its way, one of another account, or another
                // job of this same call, which gets its own turn in the loop.
                if (other == id || sending.count(other) || text(row, "account") != held.heldFor || stored.count(other))
                    continue;
                const std::optional<HttpJob> otherJob = find(other);
                // `sameRequestQuery` answers only id and account, so the job is read in full to
                // see whether it is held itself.
                if (otherJob && otherJob->heldFor.isEmpty()) {
                    same = other;
                    break;
                }
            }
            if (same) {
                // The job given way to carries what this one was stored for: its answer is this one's. (An
                // identical request is of the same row, and a row has one change owed at a time.)
                db.execute(QStringLiteral("DELETE FROM HttpJobs WHERE id = ?"), {id});
                // With held job 12 and an identical free job 7, row 12 is deleted and 7 gets one
                // more attempt and the reference of 12. A reference of 0 is bound as NULL, so
                // COALESCE keeps the one 7 had.
                db.execute(QStringLiteral("UPDATE HttpJobs SET attempts = attempts + 1, updated_at = ?, "
                                          "locked = 0, held_reference = COALESCE(?, held_reference) WHERE id = ?"),
                           {nowMs, held.reference ? SqlValue(held.reference) : SqlValue(), *same});
                // Read after the UPDATE, inside the same transaction, so it shows the new attempts
                // and reference.
                released.push_back(*find(*same));
            } else {
                // `held_reference` is not cleared, which is how `releasedUnsent` finds the job
                // later.
                db.execute(QStringLiteral("UPDATE HttpJobs SET held_for = NULL, "
                                          "locked = 0, updated_at = ? WHERE id = ?"),
                           {nowMs, id});
                // The copy gets the same changes as the row, which saves reading it again; a
                // column added to the UPDATE has to be followed here.
                HttpJob job = held;
                job.heldFor.clear();
                job.locked = false;
                job.updatedAt = nowMs;
                released.push_back(std::move(job));
            }
        }
        transaction.commit();
        countJobs();
        return released;
    });
}

// Every row, whether locked, held or not yet due.
std::vector<HttpJob> HttpJobStore::all() {
    return waitFor([&] {
        std::vector<HttpJob> jobs;
        for (const SqlRow& row : database().query(QStringLiteral("SELECT ") + kColumns +
                                                  QStringLiteral(" FROM HttpJobs ORDER BY id")))
            jobs.push_back(HttpJob::fromRow(row));
        return jobs;
    });
}

// None when there is no such row. Also called from inside other methods' `waitFor`, where it sees
// the changes of their open transaction.
std::optional<HttpJob> HttpJobStore::find(std::int64_t id) {
    return waitFor([&]() -> std::optional<HttpJob> {
        const auto rows = database().query(
            QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM HttpJobs WHERE id = ?"), {id});
        if (rows.empty())
            return std::nullopt;
        return HttpJob::fromRow(rows.front());
    });
}

// Oldest first, so the writes of a record come in the order they were queued; locked and held jobs
// are among them.
std::vector<HttpJob> HttpJobStore::jobsOfRecord(const QString& recordKey) {
    return waitFor([&] {
        std::vector<HttpJob> jobs;
        for (const SqlRow& row :
             database().query(QStringLiteral("SELECT ") + kColumns +
                                  QStringLiteral(" FROM HttpJobs WHERE record_key = ? ORDER BY id"),
                              {recordKey}))
            jobs.push_back(HttpJob::fromRow(row));
        return jobs;
    });
}

std::vector<QString> HttpJobStore::recordKeysOfTable(const QString& table) {
    return waitFor([&] {
        // A range on the index: the keys "table\n…" sort between "table\n" and "table\v".
        std::vector<QString> keys;
        // '\n' is 10 and '\v' is 11. For the table "notes" the key "notes\n5" lies in the range,
        // while "notes2\n1" does not, because '2' sorts after '\v'. A record with several jobs
        // gives its key several times.
        for (const SqlRow& row : database().query(
                 QStringLiteral("SELECT record_key FROM HttpJobs WHERE record_key >= ? AND record_key < ?"),
                 {table + QLatin1Char('\n'), table + QLatin1Char('\v')}))
            keys.push_back(text(row, "record_key"));
        return keys;
    });
}

// Asks `keyOf` only about rows whose key is NULL, so rows done by an earlier call are not worked
// out again.
void HttpJobStore::completeRecordKeys(const std::function<QString(const HttpJob&)>& keyOf) {
    return waitFor([&] {
        SqliteDatabase& db = database();
        SqliteTransaction transaction(db);
        for (const SqlRow& row : db.query(QStringLiteral("SELECT ") + kColumns +
                                          QStringLiteral(" FROM HttpJobs WHERE record_key IS NULL")))
            db.execute(QStringLiteral("UPDATE HttpJobs SET record_key = ? WHERE id = ?"),
                       {keyOf(HttpJob::fromRow(row)), integer(row, "id")});
        transaction.commit();
    });
}

void HttpJobStore::replaceBody(std::int64_t id, const QString& body, const QString& encoding) {
    return waitFor([&] {
        SqliteDatabase& db = database();
        // The digest covers method and address too, so they are read first. With the old digest
        // left in place, `sameRequestQuery` would no longer find the row by its new body. An id
        // without a row changes nothing.
        const auto rows =
            db.query(QStringLiteral("SELECT request_method, url FROM HttpJobs WHERE id = ?"), {id});
        if (rows.empty())
            return;
        db.execute(
            QStringLiteral("UPDATE HttpJobs SET body = ?, encoding = ?, request_digest = ? WHERE id = ?"),
            {body, encoding,
             requestDigest(body, encoding, text(rows.front(), "request_method"), text(rows.front(), "url")),
             id});
    });
}

void HttpJobStore::remove(std::int64_t id) {
    return waitFor([&] {
        database().execute(QStringLiteral("DELETE FROM HttpJobs WHERE id = ?"), {id});
        countJobs();
    });
}

// No recount is needed, as the number of rows stays the same.
void HttpJobStore::setReference(std::int64_t id, std::int64_t reference) {
    waitFor([&] {
        database().execute(QStringLiteral("UPDATE HttpJobs SET held_reference = ? WHERE id = ?"), {reference, id});
    });
}

int HttpJobStore::removeIds(const std::vector<std::int64_t>& ids) {
    return waitFor([&] {
        // Returns before a statement with an empty list is built.
        if (ids.empty())
            return 0;
        QStringList list;
        for (std::int64_t id : ids)
            list << QString::number(id); // numbers from the table itself, never outside text
        const int removed = database().execute(QStringLiteral("DELETE FROM HttpJobs WHERE id IN (") +
                                               list.join(QLatin1Char(',')) + QLatin1Char(')'));
        countJobs();
        // The rows really deleted, which can be fewer than the ids given.
        return removed;
    });
}

// Takes held and locked jobs as well. Because of AUTOINCREMENT, ids are not given out again
// afterwards, so a late answer to an old send cannot meet a new job under the same id.
int HttpJobStore::clear() {
    return waitFor([&] {
        const int removed = database().execute(QStringLiteral("DELETE FROM HttpJobs"));
        countJobs();
        return removed;
    });
}

// Locks the job and counts the attempt, whatever state it was in; `takeNext` locks without
// counting.
void HttpJobStore::markSending(std::int64_t id, std::int64_t nowMs) {
    return waitFor([&] {
        database().execute(
            QStringLiteral(
                "UPDATE HttpJobs SET attempts = attempts + 1, locked = 1, updated_at = ? WHERE id = ?"),
            {nowMs, id});
    });
}

// Unlocks after a try that did not finish the job. Without `dueMs` it is due again at `nowMs` but
// moves back in the order: a job due since 100 that fails at 900 then comes after one due since
// 500. The new `updated_at` also keeps `takeNext` from it for `kMinimumAgeMs`.
void HttpJobStore::releaseAfterAttempt(std::int64_t id, std::int64_t nowMs,
                                       std::optional<std::int64_t> dueMs) {
    return waitFor([&] {
        database().execute(
            QStringLiteral("UPDATE HttpJobs SET locked = 0, updated_at = ?, next_try_at = ? WHERE id = ?"),
            {nowMs, dueMs.value_or(nowMs), id});
    });
}

namespace {

// Jobs another account made are not taken while it is not signed in: they wait for it. Jobs whose account
// is not told go only with a signed-in account's token. Binds the account twice.
const QString kOfAccount = QStringLiteral(" AND (account = '' OR account = ? OR (account IS NULL AND ? <> ''))");

} // namespace

// Lists up to `limit` jobs without locking them, leaving that to `markSending`. Unlike `takeNext`,
// it does not stop for locked jobs and sets no minimum age.
std::vector<HttpJob> HttpJobStore::dueJobs(std::int64_t nowMs, const std::set<std::int64_t>& sending,
                                           const QString& signedIn, std::size_t limit) {
    return waitFor([&] {
        std::vector<HttpJob> jobs;
        // A queue last seen empty is answered without a query. Without a connection this is
        // skipped, so that `database` throws.
        if (!m_mayHoldJobs && m_db)
            return jobs;
        // At most `sending.size()` rows are dropped in the loop, so that many more are read: with
        // a limit of 10 and 3 jobs on their way, 13 rows still leave 10.
        for (const SqlRow& row : database().query(
                 QStringLiteral("SELECT ") + kColumns +
                     QStringLiteral(" FROM HttpJobs WHERE locked = 0 AND held_for IS NULL AND next_try_at <= ?") +
                     kOfAccount + QStringLiteral(" ORDER BY next_try_at, created_at, id LIMIT ?"),
                 {nowMs, signedIn, signedIn, std::int64_t(limit + sending.size())})) {
            HttpJob job = HttpJob::fromRow(row);
            if (sending.count(job.id))
                continue;
            jobs.push_back(std::move(job));
            if (jobs.size() == limit)
                break;
        }
        return jobs;
    });
}

// A row for which `accountOf` answers none stays NULL and is asked about again at the next call;
// an empty text settles it as a write without a user.
void HttpJobStore::completeAccounts(const std::function<std::optional<QString>(const HttpJob&)>& accountOf) {
    return waitFor([&] {
        SqliteDatabase& db = database();
        SqliteTransaction transaction(db);
        for (const SqlRow& row : db.query(QStringLiteral("SELECT ") + kColumns +
                                          QStringLiteral(" FROM HttpJobs WHERE account IS NULL")))
            if (const std::optional<QString> account = accountOf(HttpJob::fromRow(row)))
                db.execute(QStringLiteral("UPDATE HttpJobs SET account = ? WHERE id = ?"),
                           {*account, integer(row, "id")});
        transaction.commit();
    });
}

// Picks the next job and locks it, one at a time: while a locked, unheld job older than
// `kMinimumAgeMs` is found, nothing is handed out. Jobs go by due time, then creation, then id.
std::optional<HttpJob> HttpJobStore::takeNext(std::int64_t nowMs, const std::set<std::int64_t>& sending,
                                              const std::optional<QString>& signedIn) {
    return waitFor([&]() -> std::optional<HttpJob> {
        if (!m_mayHoldJobs && m_db)
            return std::nullopt;
        SqliteDatabase& db = database();
        SqliteTransaction transaction(db);
        const auto locked = db.query(
            QStringLiteral("SELECT id, updated_at FROM HttpJobs WHERE locked = 1 AND held_for IS NULL AND "
                           "updated_at <= ?"),
            {nowMs - kMinimumAgeMs});
        if (!locked.empty()) {
            // Only a lock older than `kStaleLockMs` whose job is not in `sending` is taken off.
            // The call still answers none, and the freed job has to reach `kMinimumAgeMs` again
            // before it can be taken.
            for (const SqlRow& row : locked)
                if (integer(row, "updated_at") < nowMs - kStaleLockMs && !sending.count(integer(row, "id")))
                    db.execute(QStringLiteral("UPDATE HttpJobs SET locked = 0, updated_at = ? WHERE id = ?"),
                               {nowMs, integer(row, "id")});
            transaction.commit();
            return std::nullopt;
        }
        // With `signedIn` unset the account plays no part; set but empty, only jobs that need no
        // user come through.
        const auto ready =
            signedIn ? db.query(QStringLiteral("SELECT ") + kColumns +
                                    QStringLiteral(" FROM HttpJobs WHERE locked = 0 AND held_for IS NULL AND "
                                                   "updated_at <= ? AND next_try_at <= ?") +
                                    kOfAccount + QStringLiteral(" ORDER BY next_try_at, created_at, id"),
                                {nowMs - kMinimumAgeMs, nowMs, *signedIn, *signedIn})
                     : db.query(QStringLiteral("SELECT ") + kColumns +
                                    QStringLiteral(" FROM HttpJobs WHERE locked = 0 AND held_for IS NULL AND "
                                                   "updated_at <= ? AND next_try_at <= ? ORDER BY next_try_at, "
                                                   "created_at, id"),
                                {nowMs - kMinimumAgeMs, nowMs});
        for (const SqlRow& row : ready) {
            HttpJob job = HttpJob::fromRow(row);
            if (sending.count(job.id))
                continue;
            // In the same transaction as the look-up. The fields of the copy are set to match
            // below, and `attempts` is left as it was.
            db.execute(QStringLiteral("UPDATE HttpJobs SET locked = 1, updated_at = ? WHERE id = ?"),
                       {nowMs, job.id});
            transaction.commit();
            job.locked = true;
            job.updatedAt = nowMs;
            return job;
        }
        // No ready job can also mean that all are held, locked or not yet due, so the flag falls
        // only when the table has no row at all. The next use of `database` raises it again.
        if (ready.empty() && db.query(QStringLiteral("SELECT 1 FROM HttpJobs LIMIT 1")).empty())
            m_mayHoldJobs = false;
        transaction.commit();
        return std::nullopt;
    });
}
