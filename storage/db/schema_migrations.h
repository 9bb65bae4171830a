#pragma once

#include "storage/db/migration.h"

#include <vector>

// The migrations of the local database, in ascending order of version: the 37 of the first schema,
// then the indexes of the reads that grow with the history, then the progress of re-classifications.
const std::vector<Migration>& schemaMigrations();

// The newest version: a database migrated to it has the current schema.
inline constexpr qint64 kLatestSchemaVersion = 20270301120000;
