#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class PreferencesStore;
class SqliteDatabase;

// What the repository's configure does to the database files before it opens them: putting a staged
// backup restore in place, and the one-time reset of both databases.
namespace LocalDatabaseFiles {

// The database that a restore replaced (only the last one is kept).
inline const QString kReplacedDatabaseFileName = QStringLiteral("quarn_repository_before_restore.sqlite");
// A staged restore that was refused, set aside so that it is not tried again at every start.
inline const QString kRejectedRestoreFileName = QStringLiteral("quarn_restore_rejected.sqlite");

// Whether the database holds a record of any type `counts` (every type without one) takes, by the type's
// name. Throws when the file cannot be read.
bool holdsAnyRecord(SqliteDatabase& db, const std::function<bool(const QString& typeName)>& counts = {});

// The newest migration version recorded in the database file: none when it records none; throws when
// the file is no database with a migration history.
std::optional<qint64> recordedVersion(const QString& path);

// Puts a staged restore in `folder` in place: true when it did, false when none was staged. A staged
// file made by a newer version (a migration version above ours) or that is no database is renamed to
// the rejected file and an error is thrown; the database in use is then left as it was. The database
// that is replaced is moved aside first, whole (its write-ahead log folded in).
QCoro::Task<bool> applyStagedRestore(QString folder);

// The one-time reset of both databases (the queue, then the records), remembered under the
// preference. A records database that holds any record is never deleted, whatever the preference
// says (it may be unreadable or unsaved): the reset then counts as done. Failures are logged.
void runOneTimeReset(PreferencesStore& preferences, const QString& queuePath, const QString& databasePath);

} // namespace LocalDatabaseFiles
