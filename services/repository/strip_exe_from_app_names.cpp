#include "services/repository/strip_exe_from_app_names.h"

#include "platform/sqlite/sqlite_database.h"

void stripExeFromAppNames(SqliteDatabase& database) {
    for (const char* table : {"AppSession", "HourlyAppAggregate", "TrackingRule", "CategorizationRequest"})
        database.execute(
            QStringLiteral("UPDATE \"%1\" SET app_name = substr(app_name, 1, length(app_name) - 4) "
                           "WHERE lower(app_name) LIKE '_%.exe'")
                .arg(QLatin1String(table)));
}
