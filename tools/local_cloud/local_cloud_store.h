#pragma once

#include "platform/sqlite/sqlite_database.h"
#include "tools/local_cloud/local_cloud_backend.h"

#include <QString>

#include <map>

// Keeps the local backend's accounts, tokens and table rows in one SQLite file, so they outlive a
// restart. Passwords and tokens are kept as hashes only. Each change is written at once, in one
// transaction (or, gathering, in the transaction of the requests answered with it). A table's row is kept under its row number ("position"), which orders the rows: a file of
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
    // One request's change to a table, in one transaction: only the rows it names are written, each in
    // its place (an updated row keeps its page).
    void saveChange(const LocalRestTables::Change& change);

    // While gathering, the changes of the requests answered together stay in one open transaction
    // until commitGathered, which the server calls before it sends their answers: a burst of one-row
    // requests logs each page once, not once per request.
    void gatherChanges(bool on) { m_gathering = on; }
    // Commits what was gathered; throws SqliteError when it cannot (then none of it is kept).
    void commitGathered();

  private:
    // Opens the gathered transaction when gathering and none is open.
    void openGathered();

    SqliteDatabase m_db;
    bool m_gathering = false;
};
