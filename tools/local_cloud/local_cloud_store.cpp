/*
 * Keeps the local backend's state in four SQLite tables: users by id, both kinds of token by hash,
 * and JSON rows by table name and row number. The constructor opens the file and creates the
 * tables, load copies everything into a backend, and the save methods write later changes back.
 * Each save method calls openGathered first, so with gathering on, the first write opens a
 * transaction that later writes share until commitGathered ends it. With gathering off, each save
 * is a transaction of its own.
 */
#include "tools/local_cloud/local_cloud_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

using Json = nlohmann::ordered_json;

// A value of another type, NULL included, gives a null QString, where a bare std::get would throw.
QString textOf(const SqlValue& value) {
    return std::holds_alternative<QString>(value) ? std::get<QString>(value) : QString();
}

// Text is taken as its UTF-8 bytes, which is how load gets parser input from the TEXT column
// "body"; NULL ends up as an empty array.
QByteArray bytesOf(const SqlValue& value) {
    if (std::holds_alternative<QByteArray>(value))
        return std::get<QByteArray>(value);
    return textOf(value).toUtf8();
}

// Anything but an integer counts as 0, so a user whose "confirmed" is not an integer loads as
// unconfirmed.
std::int64_t integerOf(const SqlValue& value) {
    return std::holds_alternative<std::int64_t>(value) ? std::get<std::int64_t>(value) : 0;
}

SqlValue optionalText(const std::optional<QString>& text) {
    return text ? SqlValue(*text) : SqlValue();
}

// Called while m_db is being initialized, because SQLite creates a missing file but not its
// missing folder. The name ":memory:" stands for a database without a file, so no folder is made
// for it.
QString openedPath(const QString& path) {
    if (path != QLatin1String(":memory:"))
        QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

} // namespace

// The script runs at each opening: IF NOT EXISTS leaves tables that are already there as they are,
// so editing a column here does not change an existing file.
LocalCloudStore::LocalCloudStore(const QString& path) : m_db(openedPath(path)) {
    m_db.executeScript(QStringLiteral(
        "PRAGMA journal_mode=WAL;"
        // A burst of writes changes pages all over the rows' table: the log is copied back once per
        // 128 MB of it, not once per 4 MB, so a page changed again and again is copied back about once
        // (a year's change of blocks logs about that much); the log is cut back to 64 MB after.
        "PRAGMA wal_autocheckpoint=32768;"
        "PRAGMA journal_size_limit=67108864;"
        "CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, email TEXT NOT NULL, password_salt BLOB,"
        " password_hash BLOB, created_at TEXT NOT NULL, last_sign_in_at TEXT, provider TEXT NOT NULL,"
        " confirmed INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS access_tokens (token_hash BLOB PRIMARY KEY, user_id TEXT NOT NULL,"
        " expires_at INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS refresh_tokens (token_hash BLOB PRIMARY KEY, user_id TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS table_rows (table_name TEXT NOT NULL, position INTEGER NOT NULL,"
        " body TEXT NOT NULL, PRIMARY KEY (table_name, position));"));
}

QString LocalCloudStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/quarn-local-cloud/cloud.sqlite");
}

// Writes straight into the backend's own maps, without reporting changes, so loading does not
// cause a save. Nothing is cleared first: an entry with the same key is replaced and others stay.
void LocalCloudStore::load(LocalCloudBackend& backend) {
    for (const SqlRow& row : m_db.query(QStringLiteral("SELECT * FROM users"))) {
        LocalCloudBackend::User user;
        user.id = textOf(row.value(QStringLiteral("id")));
        user.email = textOf(row.value(QStringLiteral("email")));
        user.passwordSalt = bytesOf(row.value(QStringLiteral("password_salt")));
        user.passwordHash = bytesOf(row.value(QStringLiteral("password_hash")));
        user.createdAt = textOf(row.value(QStringLiteral("created_at")));
        // Left unset for NULL, so that a user without a recorded sign-in stays distinct from one
        // with a text.
        if (!isNull(row.value(QStringLiteral("last_sign_in_at"))))
            user.lastSignInAt = textOf(row.value(QStringLiteral("last_sign_in_at")));
        user.provider = textOf(row.value(QStringLiteral("provider")));
        user.confirmed = integerOf(row.value(QStringLiteral("confirmed"))) != 0;
        backend.m_users[user.id] = user;
    }
    // Tokens come back with their stored expiry, and none is dropped here for being expired.
    for (const SqlRow& row : m_db.query(QStringLiteral("SELECT * FROM access_tokens")))
        backend.m_accessTokens[bytesOf(row.value(QStringLiteral("token_hash")))] = {
            textOf(row.value(QStringLiteral("user_id"))), integerOf(row.value(QStringLiteral("expires_at")))};
    // The flag is false because saveTokens leaves used refresh tokens out, so what the file holds
    // was unused when saved.
    for (const SqlRow& row : m_db.query(QStringLiteral("SELECT * FROM refresh_tokens")))
        backend.m_refreshTokens[bytesOf(row.value(QStringLiteral("token_hash")))] = {
            textOf(row.value(QStringLiteral("user_id"))), false};
    // The stored numbers are handed on unchanged, gaps included: positions 0, 2 and 5 load as 0, 2
    // and 5, and the next new row gets 6.
    for (const SqlRow& row : m_db.query(
             QStringLiteral("SELECT table_name, position, body FROM table_rows ORDER BY table_name, position"))) {
        const QByteArray body = bytesOf(row.value(QStringLiteral("body")));
        // With exceptions switched off, a body that does not parse yields a discarded value; it is
        // no object, so that row is skipped and the rest still load.
        Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
        if (parsed.is_object())
            backend.m_tables.load(textOf(row.value(QStringLiteral("table_name"))),
                                  integerOf(row.value(QStringLiteral("position"))), std::move(parsed));
    }
}

// IMMEDIATE takes SQLite's write lock at the start, so a competing writer shows up here and not
// halfway through the batch. Later calls in the same batch find the transaction open and do
// nothing.
void LocalCloudStore::openGathered() {
    if (m_gathering && !m_db.inTransaction())
        m_db.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

void LocalCloudStore::commitGathered() {
    if (!m_db.inTransaction())
        return;
    // A failed COMMIT can leave the transaction open. It is rolled back so that the next
    // openGathered starts afresh and does not add to the failed batch; an error from the rollback
    // is swallowed so that the caller gets the one from COMMIT.
    try {
        m_db.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            if (m_db.inTransaction())
                m_db.execute(QStringLiteral("ROLLBACK"));
        } catch (const SqliteError&) {
        }
        throw;
    }
}

void LocalCloudStore::saveUser(const LocalCloudBackend::User& user) {
    openGathered();
    m_db.execute(
        QStringLiteral("INSERT OR REPLACE INTO users (id, email, password_salt, password_hash, created_at,"
                       " last_sign_in_at, provider, confirmed) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {user.id, user.email, user.passwordSalt, user.passwordHash, user.createdAt,
         optionalText(user.lastSignInAt), user.provider, std::int64_t(user.confirmed ? 1 : 0)});
}

// Replaces both token tables with the given maps, so a token missing from them is gone from the
// file. The deletes and inserts share a transaction, so no other reader sees the tables empty in
// between.
void LocalCloudStore::saveTokens(const std::map<QByteArray, LocalCloudBackend::AccessToken>& access,
                                 const std::map<QByteArray, LocalCloudBackend::RefreshToken>& refresh) {
    openGathered();
    SqliteTransaction transaction(m_db);
    m_db.execute(QStringLiteral("DELETE FROM access_tokens"));
    m_db.execute(QStringLiteral("DELETE FROM refresh_tokens"));
    auto insertAccess = m_db.prepare(
        QStringLiteral("INSERT INTO access_tokens (token_hash, user_id, expires_at) VALUES (?, ?, ?)"));
    for (const auto& [hash, token] : access) {
        insertAccess->bindAll({hash, token.userId, token.expiresAt});
        insertAccess->step();
        insertAccess->reset();
    }
    // A used refresh token is not kept: after a restart it is unknown, which the client takes alike.
    auto insertRefresh =
        m_db.prepare(QStringLiteral("INSERT INTO refresh_tokens (token_hash, user_id) VALUES (?, ?)"));
    for (const auto& [hash, token] : refresh) {
        if (token.used)
            continue;
        insertRefresh->bindAll({hash, token.userId});
        insertRefresh->step();
        insertRefresh->reset();
    }
    transaction.commit();
}

// Applies the change in a fixed order: clear the table if it is whole, put the written rows, then
// drop the removed ones. A whole change lists all current rows as written and none as removed.
void LocalCloudStore::saveChange(const LocalRestTables::Change& change) {
    openGathered();
    SqliteTransaction transaction(m_db);
    // The rows were renumbered, so the old positions mean nothing; one left behind would come back
    // as an extra row at the next load.
    if (change.whole)
        m_db.execute(QStringLiteral("DELETE FROM table_rows WHERE table_name = ?"), {change.table});
    if (!change.written.empty()) {
        // Updated in place: a replace would delete the row and add it again at the table's end, moving
        // every updated row and rewriting the last page at each request.
        auto put = m_db.prepare(QStringLiteral(
            "INSERT INTO table_rows (table_name, position, body) VALUES (?, ?, ?) "
            "ON CONFLICT (table_name, position) DO UPDATE SET body = excluded.body"));
        // The row pointers lead into the live table, so each row is serialized here, before the
        // caller can change it again.
        for (const auto& [number, row] : change.written) {
            put->bindAll({change.table, number, QString::fromStdString(row->dump())});
            put->step();
            put->reset();
        }
    }
    if (!change.removed.empty()) {
        auto drop = m_db.prepare(QStringLiteral("DELETE FROM table_rows WHERE table_name = ? AND position = ?"));
        for (const std::int64_t number : change.removed) {
            drop->bindAll({change.table, number});
            drop->step();
            drop->reset();
        }
    }
    transaction.commit();
}
