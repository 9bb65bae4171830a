#pragma once

#include "platform/sqlite/sqlite_database.h"
#include "storage/db/migration.h"

#include <optional>
#include <vector>

// Brings a local database to the newest of a set of migrations. The applied
// versions are kept in `MigrationVersions` (one row per version).
class MigrationRunner {
public:
    // Switches foreign-key enforcement on for the connection, then applies every
    // migration newer than the newest recorded one, in ascending order. Each
    // migration runs in one transaction together with the row of its version, so a
    // failing command leaves neither its changes nor its version behind and the
    // same migration runs again next time. A failure is thrown to the caller.
    static void migrate(SqliteDatabase& db, const std::vector<Migration>& migrations);

    // The newest recorded version, or none for a database that was never migrated.
    static std::optional<qint64> latestAppliedVersion(SqliteDatabase& db);
    static std::vector<qint64> appliedVersions(SqliteDatabase& db);

private:
    static void apply(SqliteDatabase& db, const Migration& migration);
};
