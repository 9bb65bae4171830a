#pragma once

#include "platform/sqlite/sqlite_database.h"
#include "tools/local_cloud/local_cloud_backend.h"

#include <QString>

#include <map>

// Keeps the local backend's accounts, tokens and table rows in one SQLite file, so they outlive a
// restart. Passwords and tokens are kept as hashes only. Each change is written at once, in one
// transaction. A table's row is kept under its row number ("position"), which orders the rows: a file of
// the older form, which numbered them 0, 1, 2, … and wrote a table whole at each change, reads the same.
class LocalCloudStore {
  public:
    // Opens (creating when missing) the file; throws SqliteError when it cannot.
    explicit LocalCloudStore(const QString& path);

    // The default file: in the user's data folder.
    static QString defaultPath();

    void load(LocalCloudBackend& backend);
    void saveUser(const LocalCloudBackend::User& user);
    void saveTokens(const std::map<QByteArray, LocalCloudBackend::AccessToken>& access,
                    const std::map<QByteArray, LocalCloudBackend::RefreshToken>& refresh);
    // One request's change to a table, in one transaction: only the rows it names are written.
    void saveChange(const LocalRestTables::Change& change);

  private:
    SqliteDatabase m_db;
};
