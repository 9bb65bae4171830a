#pragma once

#include "storage/db/migration.h"

#include <vector>

// The 37 migrations of the local database, in ascending order of version.
const std::vector<Migration>& schemaMigrations();

// The newest version: a database migrated to it has the current schema.
inline constexpr qint64 kLatestSchemaVersion = 20260916125253;
