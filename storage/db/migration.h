#pragma once

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

// The commands a schema migration is made of.
namespace MigrationCommands {

// A table with only its local key, `_local_id` INTEGER PRIMARY KEY AUTOINCREMENT.
struct InsertTable {
    QString table;
};

// A nullable column; `unique` rebuilds the table with a UNIQUE constraint on it.
struct InsertColumn {
    QString name;
    QString type;
    QString table;
    bool unique = false;
};

// An INTEGER column referencing the target table's `_local_id`.
struct InsertAssociation {
    QString table;
    QString targetTable;
    QString column;
};

// An index named "index_<table>_on_<columns joined by _>".
struct CreateIndex {
    QStringList columns;
    QString table;
    bool unique = false;
};

// Rebuilds the table without the column; rows and other columns stay.
struct DropColumn {
    QString name;
    QString table;
};

} // namespace MigrationCommands

using MigrationCommand = std::variant<MigrationCommands::InsertTable, MigrationCommands::InsertColumn,
                                      MigrationCommands::InsertAssociation, MigrationCommands::CreateIndex,
                                      MigrationCommands::DropColumn>;

// One step of the local schema, identified by a YYYYMMDDhhmmss version.
struct Migration {
    qint64 version = 0;
    std::vector<MigrationCommand> commands{};
};
