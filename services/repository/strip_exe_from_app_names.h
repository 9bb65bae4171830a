#pragma once

class SqliteDatabase;

// Removes a trailing ".exe" (any letter case) from every stored application name of at least five
// characters, in the sessions, application aggregates, rules and categorization requests. Runs
// on the database directly; a failing statement ends the run with its SqliteError.
void stripExeFromAppNames(SqliteDatabase& database);
