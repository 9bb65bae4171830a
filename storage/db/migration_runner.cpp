/*
 * Applies pending schema migrations to a SQLite database, each in a transaction that also records
 * its version. `migrate` filters and sorts them, and `apply` hands each command to the `run`
 * overload for its type. Dropping a column and adding a UNIQUE one go through `rebuildTable`,
 * which edits a copy of the table's `TableSchema` and moves the rows over. Foreign-key enforcement
 * is connection state, so `apply` has to switch it off before its transaction opens whenever a
 * command will rebuild.
 */
#include "storage/db/migration_runner.h"

#include "storage/db/table_schema.h"
#include "storage/sql_identifier.h"

#include <algorithm>
#include <functional>

namespace {

using namespace MigrationCommands;

void ensureVersionTable(SqliteDatabase& db) {
    db.executeScript(
        QStringLiteral("CREATE TABLE IF NOT EXISTS `MigrationVersions` (`version` INTEGER PRIMARY KEY)"));
}

// None when no AUTOINCREMENT table exists yet, as SQLite creates `sqlite_sequence` with the first
// one and querying it earlier would fail; also none when the table has never had a row inserted.
std::optional<std::int64_t> sequenceOf(SqliteDatabase& db, const QString& table) {
    if (db.query(
              QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'"))
            .empty())
        return std::nullopt;
    const auto rows = db.query(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table});
    if (rows.empty())
        return std::nullopt;
    const auto* n = std::get_if<std::int64_t>(&rows.front().value(QStringLiteral("seq")));
    return n ? std::optional<std::int64_t>(*n) : std::nullopt;
}

// SQLite can neither drop an indexed column nor add a UNIQUE one in place: the
// table is created anew under a temporary name with the changed shape, the rows
// are copied by column name, and the new table takes the old one's name, its
// indexes and its AUTOINCREMENT counter (so keys of deleted rows are not reused).
void rebuildTable(SqliteDatabase& db, const QString& table, const std::function<void(TableSchema&)>& change) {
    SqliteTransaction transaction(db);
    const TableSchema before = TableSchema::read(db, table);
    TableSchema after = before;
    change(after);

    // Only columns present in both shapes are copied, and one list serves INSERT and SELECT, so
    // values pair up by name whatever their position.
    QStringList kept;
    for (const TableSchema::Column& column : after.columns)
        if (std::any_of(before.columns.begin(), before.columns.end(),
                        [&](const TableSchema::Column& c) { return c.name == column.name; }))
            kept << quoteIdentifier(column.name);
    const QString columns = kept.join(QStringLiteral(", "));
    const QString temporary = QStringLiteral("_%1_rebuild").arg(table);
    const auto sequence = sequenceOf(db, table);

    db.executeScript(after.createStatement(temporary));
    db.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                   .arg(quoteIdentifier(temporary), columns, quoteIdentifier(table)));
    // The old table goes first to free its name. Other tables refer to it by name, so their
    // references reach the new table after the rename.
    db.executeScript(QStringLiteral("DROP TABLE %1").arg(quoteIdentifier(table)));
    db.executeScript(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                         .arg(quoteIdentifier(temporary), quoteIdentifier(table)));
    // Index statements name the original table, so they run after the rename. One that uses a
    // removed column is left out: dropping `AppSession.id` also loses `index_AppSession_on_id`,
    // which that migration's last command creates again.
    for (const TableSchema::Index& index : before.indexes) {
        const bool intact = std::all_of(index.columns.begin(), index.columns.end(),
                                        [&](const QString& name) { return after.column(name) != nullptr; });
        if (intact)
            db.executeScript(index.sql);
    }
    if (sequence) {
        // The copy sets the counter only to the highest key still present. With keys 1 to 5 handed
        // out and 5 deleted it would be 4, and 5 would be given again; restoring 5 makes the next
        // key 6. The delete comes first because `sqlite_sequence` does not enforce unique names.
        db.execute(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {table});
        db.execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                   {table, *sequence});
    }
    transaction.commit();
}

// Has to cover every command whose `run` calls `rebuildTable`; otherwise `apply` would drop the
// table with enforcement still on.
bool rebuildsTable(const MigrationCommand& command) {
    if (std::holds_alternative<DropColumn>(command))
        return true;
    const auto* insert = std::get_if<InsertColumn>(&command);
    return insert && insert->unique;
}

void run(SqliteDatabase& db, const InsertTable& c) {
    db.executeScript(
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (`_local_id` INTEGER PRIMARY KEY AUTOINCREMENT)")
            .arg(quoteIdentifier(c.table)));
}

void run(SqliteDatabase& db, const InsertColumn& c) {
    // SQLite refuses ADD COLUMN with UNIQUE, so the column is added plain and the constraint
    // follows by rebuild. Existing rows hold NULL in it, and NULLs do not collide under UNIQUE.
    db.executeScript(QStringLiteral("ALTER TABLE %1 ADD %2 %3 NULL")
                         .arg(quoteIdentifier(c.table), quoteIdentifier(c.name), c.type));
    if (c.unique)
        rebuildTable(db, c.table, [&](TableSchema& schema) { schema.column(c.name)->unique = true; });
}

void run(SqliteDatabase& db, const InsertAssociation& c) {
    db.executeScript(
        QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER REFERENCES %3 (`_local_id`)")
            .arg(quoteIdentifier(c.table), quoteIdentifier(c.column), quoteIdentifier(c.targetTable)));
}

void run(SqliteDatabase& db, const CreateIndex& c) {
    QStringList quotedColumns;
    for (const QString& column : c.columns)
        quotedColumns << quoteIdentifier(column);
    const QString name = QStringLiteral("index_%1_on_%2").arg(c.table, c.columns.join(QLatin1Char('_')));
    // IF NOT EXISTS looks at the name alone, so an existing index of that name is kept even if
    // `unique` differs.
    db.executeScript(QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 on %3(%4)")
                         .arg(c.unique ? QStringLiteral("UNIQUE ") : QString(), quoteIdentifier(name),
                              quoteIdentifier(c.table), quotedColumns.join(QStringLiteral(", "))));
}

void run(SqliteDatabase& db, const DropColumn& c) {
    rebuildTable(db, c.table, [&](TableSchema& schema) {
        std::erase_if(schema.columns,
                      [&](const TableSchema::Column& column) { return column.name == c.name; });
    });
}

} // namespace

void MigrationRunner::migrate(SqliteDatabase& db, const std::vector<Migration>& migrations) {
    db.executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
    const std::optional<qint64> latest = latestAppliedVersion(db); // creates the version table if missing
    std::vector<const Migration*> pending;
    // Compared with the newest recorded version only: a migration added later needs a version
    // above it to be applied to that database.
    for (const Migration& migration : migrations)
        if (!latest || migration.version > *latest)
            pending.push_back(&migration);
    std::sort(pending.begin(), pending.end(),
              [](const Migration* a, const Migration* b) { return a->version < b->version; });
    for (const Migration* migration : pending)
        apply(db, *migration);
}

void MigrationRunner::apply(SqliteDatabase& db, const Migration& migration) {
    // A rebuild drops a table that others reference; enforcement is switched off
    // around it (it can only be switched outside a transaction) and on again after.
    const bool rebuilds = std::any_of(migration.commands.begin(), migration.commands.end(), rebuildsTable);
    if (rebuilds)
        db.executeScript(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        SqliteTransaction transaction(db);
        for (const MigrationCommand& command : migration.commands)
            std::visit([&](const auto& c) { run(db, c); }, command);
        db.execute(QStringLiteral("INSERT INTO `MigrationVersions` (`version`) VALUES (?)"),
                   {std::int64_t(migration.version)});
        transaction.commit();
    } catch (...) {
        if (rebuilds)
            db.executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    if (rebuilds)
        db.executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
}

std::optional<qint64> MigrationRunner::latestAppliedVersion(SqliteDatabase& db) {
    ensureVersionTable(db);
    // MAX over an empty table still gives one row, holding NULL, which is not an integer and so
    // becomes none.
    const auto rows = db.query(QStringLiteral("SELECT MAX(`version`) AS v FROM `MigrationVersions`"));
    const auto* n =
        rows.empty() ? nullptr : std::get_if<std::int64_t>(&rows.front().value(QStringLiteral("v")));
    return n ? std::optional<qint64>(*n) : std::nullopt;
}

std::vector<qint64> MigrationRunner::appliedVersions(SqliteDatabase& db) {
    ensureVersionTable(db);
    std::vector<qint64> versions;
    for (const SqlRow& row :
         db.query(QStringLiteral("SELECT `version` FROM `MigrationVersions` ORDER BY `version`")))
        versions.push_back(std::get<std::int64_t>(row.value(QStringLiteral("version"))));
    return versions;
}
