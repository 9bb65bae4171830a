/*
 * Supplies storage tests with filled-in records and a ready database to put them in. The functions
 * in SampleRecords build fresh values and touch no database, while MigratedStore opens an
 * in-memory SQLite database, migrates it and puts a LocalStore over it. A test typically passes a
 * callable to forEach, which gets one record of each type in turn, and then reads raw columns or
 * row counts back through the same connection. The callable must accept all ten types, so it is
 * usually a generic lambda or a template.
 */
#pragma once

#include "models/app_session.h"
#include "models/categorization_request.h"
#include "models/category.h"
#include "models/daily_summary.h"
#include "models/feedback_entry.h"
#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "models/task.h"
#include "models/tracking_rule.h"
#include "models/user_category_setting.h"
#include "platform/sqlite/sqlite_database.h"
#include "storage/db/migration_runner.h"
#include "storage/db/schema_migrations.h"
#include "storage/local_store.h"

#include <memory>

// One record of every type with every field set, none of them stored yet.
namespace SampleRecords {

// Each call makes a new object, so two samples carry equal categories behind different pointers.
// Compare them by content, not by address.
inline std::shared_ptr<const Category> work() {
    return std::make_shared<const Category>(Category{.id = 4,
                                                     .userId = QStringLiteral("u-1"),
                                                     .displayName = QStringLiteral("Work"),
                                                     .colorHex = QStringLiteral("#8395a7"),
                                                     .isFocusCategory = true,
                                                     .isWorkCategory = true,
                                                     .enableIdleDetection = false,
                                                     .isDistractionCategory = false});
}

// The unscheduled task that forEach hangs on its scheduled one as sourceTask. It has no start, end
// or estimate, so the pair covers both a task with these fields and one without.
inline std::shared_ptr<const Task> backlogTask() {
    return std::make_shared<const Task>(Task({.id = "t-1",
                                              .userId = "u-1",
                                              .title = "Write report",
                                              .status = "backlog",
                                              .category = work(),
                                              .createdAt = DateTime::local(2026, 7, 14, 8)}));
}

// Calls `f` with a sample of each of the ten record types.
template <typename F>
void forEach(F&& f) {
    // The local time has odd seconds and sub-second parts (123 and 456), so a conversion that
    // rounds or cuts them gives a value that no longer compares equal. The other time is in UTC
    // and falls on a quarter hour.
    const DateTime local = DateTime::local(2026, 6, 21, 11, 16, 11, 123, 456);
    const DateTime block = DateTime::utc(2026, 6, 21, 9, 15);
    // The pointer from work() is a temporary that dies at the end of this statement, as do the
    // records passed below. A callable that wants to keep a record must copy it.
    f(*work());
    f(AppSession({.id = "s-1",
                  .userId = "u-1",
                  .appName = "Code",
                  .windowTitle = "main.cpp",
                  .category = work(),
                  .startTime = local,
                  .endTime = local.addMinutes(5),
                  .durationSeconds = 300}));
    f(TrackingRule({.id = "r-1",
                    .userId = "u-1",
                    .appName = "Code",
                    .urlDomain = "github.com",
                    .windowTitleRegex = "^PR #\\d+",
                    .category = work(),
                    .createdAt = local,
                    .updatedAt = local}));
    // The times agree with each other: 09:00 to 10:30 is the estimated 90 minutes, and completion
    // follows one minute after the end. Notes are set to an empty string, which is a different
    // case from leaving them out.
    f(Task({.id = "t-2",
            .userId = "u-1",
            .title = "Write report",
            .notes = "",
            .status = "scheduled",
            .scheduledStart = DateTime::local(2026, 7, 14, 9),
            .scheduledEnd = DateTime::local(2026, 7, 14, 10, 30),
            .estimatedDurationMinutes = 90,
            .category = work(),
            .sourceTask = backlogTask(),
            .completedAt = DateTime::local(2026, 7, 14, 10, 31),
            .externalProvider = "asana",
            .externalEventId = "1207",
            .externalAccountId = "acc",
            .externalSyncedAt = block,
            .createdAt = local,
            .updatedAt = local}));
    // The field named hour holds 09:15 here, so code that handles it must not assume a full hour.
    // The 840 seconds are 14 minutes.
    f(HourlyCategoryAggregate({.id = "h-1",
                               .userId = "u-1",
                               .category = work(),
                               .hour = block,
                               .durationSeconds = 840,
                               .switchCount = 3}));
    f(HourlyAppAggregate({.id = "a-1",
                          .userId = "u-1",
                          .appName = "Firefox",
                          .urlDomain = "github.com",
                          .category = work(),
                          .hour = block,
                          .durationSeconds = 120}));
    f(DailySummary{.id = "d-1",
                   .userId = "u-1",
                   .date = DateTime::local(2026, 6, 21),
                   .efficiencyScore = 87.5,
                   .focusSeconds = 7200,
                   .switchCount = 14,
                   .meetingSeconds = 1800});
    f(CategorizationRequest{.id = "c-1",
                            .appName = "Firefox",
                            .urlDomain = "news.example.org",
                            .windowTitle = "Headlines",
                            .createdAt = block});
    f(FeedbackEntry{.id = "f-1",
                    .userId = "u-1",
                    .category = "bug",
                    .message = "Crashes",
                    .appVersion = "1.0.0",
                    .platform = "linux",
                    .environment = "dev",
                    .createdAt = block});
    // The flags are the reverse of those in work() for work and distraction, and focus and
    // distraction are both on. Mixing up two of the columns therefore tends to show.
    f(UserCategorySetting{.id = "x-1",
                          .userId = "u-1",
                          .categoryId = 4,
                          .isWorkCategory = false,
                          .isFocusCategory = true,
                          .isDistractionCategory = true,
                          .createdAt = local,
                          .updatedAt = local});
}

} // namespace SampleRecords

// An in-memory local database at the newest schema, with its store.
struct MigratedStore {
    // The store is built from db, so db has to be declared first: members are constructed in this
    // order and destroyed in reverse.
    SqliteDatabase db{QStringLiteral(":memory:")};
    LocalStore store{db};

    // The body runs after both members exist, so the store is constructed over a database that has
    // no tables yet and can be used once this returns.
    MigratedStore() { MigrationRunner::migrate(db, schemaMigrations()); }

    // Gives the first column of the first row. The statement must yield at least one row, since
    // both are fetched with at(0).
    SqlValue column(const QString& sql, const std::vector<SqlValue>& params = {}) {
        return db.query(sql, params).at(0).columns().at(0).second;
    }
    // The table name is pasted into the text because SQL parameters stand for values, not for
    // names. COUNT(*) gives an integer even for an empty table, so the std::get matches.
    std::int64_t count(const QString& table) {
        return std::get<std::int64_t>(column(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)));
    }
};
