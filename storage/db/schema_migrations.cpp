#include "storage/db/schema_migrations.h"

namespace {

using namespace MigrationCommands;

MigrationCommand table(const char* name) { return InsertTable{QString::fromLatin1(name)}; }

MigrationCommand column(const char* table, const char* name, const char* type, bool unique = false) {
    return InsertColumn{QString::fromLatin1(name), QString::fromLatin1(type), QString::fromLatin1(table),
                        unique};
}

MigrationCommand uniqueColumn(const char* table, const char* name, const char* type) {
    return column(table, name, type, true);
}

MigrationCommand association(const char* table, const char* target, const char* name) {
    return InsertAssociation{QString::fromLatin1(table), QString::fromLatin1(target),
                             QString::fromLatin1(name)};
}

MigrationCommand index(const char* table, const char* name, bool unique = false) {
    return CreateIndex{{QString::fromLatin1(name)}, QString::fromLatin1(table), unique};
}

MigrationCommand dropColumn(const char* table, const char* name) {
    return DropColumn{QString::fromLatin1(name), QString::fromLatin1(table)};
}

// index_AppSession_on_id; most migrations carry it again, a no-op once it exists.
MigrationCommand sessionIdIndex() { return index("AppSession", "id", true); }

Migration onlySessionIdIndex(qint64 version) { return {version, {sessionIdIndex()}}; }

std::vector<Migration> build() {
    return {
        {20260621111611,
         {table("AppSession"),
          table("CategorizationRequest"),
          table("Category"),
          table("TrackingRule"),
          column("AppSession", "id", "VARCHAR"),
          column("AppSession", "user_id", "VARCHAR"),
          column("AppSession", "app_name", "VARCHAR"),
          column("AppSession", "window_title", "VARCHAR"),
          association("AppSession", "Category", "category_Category_local_id"),
          column("AppSession", "start_time", "DATETIME"),
          column("AppSession", "end_time", "DATETIME"),
          column("AppSession", "duration_seconds", "INTEGER"),
          uniqueColumn("CategorizationRequest", "id", "VARCHAR"),
          column("CategorizationRequest", "app_name", "VARCHAR"),
          column("CategorizationRequest", "url_domain", "VARCHAR"),
          column("CategorizationRequest", "window_title", "VARCHAR"),
          column("CategorizationRequest", "created_at", "DATETIME"),
          uniqueColumn("Category", "id", "INTEGER"),
          column("Category", "user_id", "VARCHAR"),
          column("Category", "display_name", "VARCHAR"),
          column("Category", "color_hex", "VARCHAR"),
          column("Category", "is_focus_category", "BOOLEAN"),
          column("Category", "is_work_category", "BOOLEAN"),
          column("Category", "enable_idle_detection", "BOOLEAN"),
          column("Category", "is_distraction_category", "BOOLEAN"),
          uniqueColumn("TrackingRule", "id", "VARCHAR"),
          column("TrackingRule", "user_id", "VARCHAR"),
          column("TrackingRule", "archetype", "VARCHAR"),
          column("TrackingRule", "app_name", "VARCHAR"),
          column("TrackingRule", "url_domain", "VARCHAR"),
          column("TrackingRule", "window_title_regex", "VARCHAR"),
          association("TrackingRule", "Category", "category_Category_local_id"),
          index("Category", "user_id"),
          index("TrackingRule", "user_id")}},
        onlySessionIdIndex(20260621173405),
        {20260621173442,
         {dropColumn("AppSession", "id"), uniqueColumn("AppSession", "id", "VARCHAR"), sessionIdIndex()}},
        onlySessionIdIndex(20260621181527),
        {20260622173148,
         {table("DailySummary"), table("HourlyCategoryAggregate"),
          uniqueColumn("DailySummary", "id", "VARCHAR"), column("DailySummary", "user_id", "VARCHAR"),
          column("DailySummary", "date", "DATETIME"), column("DailySummary", "efficiency_score", "DOUBLE"),
          column("DailySummary", "focus_seconds", "INTEGER"),
          column("DailySummary", "switch_count", "INTEGER"),
          column("DailySummary", "meeting_seconds", "INTEGER"),
          uniqueColumn("HourlyCategoryAggregate", "id", "VARCHAR"),
          column("HourlyCategoryAggregate", "user_id", "VARCHAR"),
          association("HourlyCategoryAggregate", "Category", "category_Category_local_id"),
          column("HourlyCategoryAggregate", "hour", "DATETIME"),
          column("HourlyCategoryAggregate", "duration_seconds", "INTEGER"), sessionIdIndex()}},
        onlySessionIdIndex(20260622173305),
        onlySessionIdIndex(20260622181704),
        {20260623092545,
         {dropColumn("TrackingRule", "archetype"), column("TrackingRule", "created_at", "DATETIME"),
          column("TrackingRule", "updated_at", "DATETIME"), sessionIdIndex()}},
        onlySessionIdIndex(20260623092655),
        onlySessionIdIndex(20260623171809),
        onlySessionIdIndex(20260623171834),
        onlySessionIdIndex(20260623171908),
        onlySessionIdIndex(20260623172008),
        onlySessionIdIndex(20260623172056),
        onlySessionIdIndex(20260623172152),
        onlySessionIdIndex(20260623172212),
        onlySessionIdIndex(20260623172350),
        onlySessionIdIndex(20260623173058),
        onlySessionIdIndex(20260623173140),
        onlySessionIdIndex(20260624043925),
        onlySessionIdIndex(20260628081623),
        onlySessionIdIndex(20260707111245),
        onlySessionIdIndex(20260707164908),
        onlySessionIdIndex(20260712125221),
        onlySessionIdIndex(20260712182908),
        onlySessionIdIndex(20260712184845),
        {20260714043536,
         {table("Task"), uniqueColumn("Task", "id", "VARCHAR"), column("Task", "user_id", "VARCHAR"),
          column("Task", "title", "VARCHAR"), column("Task", "notes", "VARCHAR"),
          column("Task", "status", "VARCHAR"), column("Task", "scheduled_start", "DATETIME"),
          column("Task", "scheduled_end", "DATETIME"),
          column("Task", "estimated_duration_minutes", "INTEGER"),
          association("Task", "Category", "category_Category_local_id"),
          column("Task", "completed_at", "DATETIME"), column("Task", "external_provider", "VARCHAR"),
          column("Task", "external_event_id", "VARCHAR"), column("Task", "created_at", "DATETIME"),
          column("Task", "updated_at", "DATETIME"), column("Task", "status_enum", "INTEGER"),
          index("Task", "user_id"), sessionIdIndex()}},
        {20260715095301,
         {table("UserCategorySetting"), uniqueColumn("UserCategorySetting", "id", "VARCHAR"),
          column("UserCategorySetting", "user_id", "VARCHAR"),
          column("UserCategorySetting", "category_id", "INTEGER"),
          column("UserCategorySetting", "is_work_category", "BOOLEAN"),
          column("UserCategorySetting", "is_focus_category", "BOOLEAN"),
          column("UserCategorySetting", "is_distraction_category", "BOOLEAN"),
          column("UserCategorySetting", "created_at", "DATETIME"),
          column("UserCategorySetting", "updated_at", "DATETIME"), index("UserCategorySetting", "user_id"),
          sessionIdIndex()}},
        onlySessionIdIndex(20260715101920),
        {20260715145504, {dropColumn("Task", "status_enum"), sessionIdIndex()}},
        {20260717045003,
         {column("Task", "external_account_id", "VARCHAR"), column("Task", "external_synced_at", "DATETIME"),
          sessionIdIndex()}},
        {20260718042151, {association("Task", "Task", "source_task_Task_local_id")}},
        {20260718055725,
         {table("FeedbackEntry"), uniqueColumn("FeedbackEntry", "id", "VARCHAR"),
          column("FeedbackEntry", "user_id", "VARCHAR"), column("FeedbackEntry", "category", "VARCHAR"),
          column("FeedbackEntry", "message", "VARCHAR"), column("FeedbackEntry", "app_version", "VARCHAR"),
          column("FeedbackEntry", "platform", "VARCHAR"), column("FeedbackEntry", "environment", "VARCHAR"),
          column("FeedbackEntry", "created_at", "DATETIME"), index("FeedbackEntry", "user_id"),
          sessionIdIndex()}},
        onlySessionIdIndex(20260718060134),
        onlySessionIdIndex(20260718183924),
        {20260914104701,
         {table("HourlyAppAggregate"), uniqueColumn("HourlyAppAggregate", "id", "VARCHAR"),
          column("HourlyAppAggregate", "user_id", "VARCHAR"),
          column("HourlyAppAggregate", "app_name", "VARCHAR"),
          column("HourlyAppAggregate", "url_domain", "VARCHAR"),
          association("HourlyAppAggregate", "Category", "category_Category_local_id"),
          column("HourlyAppAggregate", "hour", "DATETIME"),
          column("HourlyAppAggregate", "duration_seconds", "INTEGER"),
          column("HourlyCategoryAggregate", "switch_count", "INTEGER")}},
        {20260916125253, {column("Task", "source_task_id", "VARCHAR"), sessionIdIndex()}},
        // The reads that grow with the history: a day's sessions (by start, and those reaching into
        // it by their end or their length), the open sessions, and a day's aggregates.
        {20261214120000,
         {CreateIndex{{QStringLiteral("user_id"), QStringLiteral("start_time")},
                      QStringLiteral("AppSession")},
          CreateIndex{{QStringLiteral("user_id"), QStringLiteral("end_time")}, QStringLiteral("AppSession")},
          index("AppSession", "duration_seconds"),
          CreateIndex{{QStringLiteral("user_id"), QStringLiteral("hour")},
                      QStringLiteral("HourlyCategoryAggregate")},
          CreateIndex{{QStringLiteral("user_id"), QStringLiteral("hour")},
                      QStringLiteral("HourlyAppAggregate")}}},
        // The task reads of the calendar, the tray and the backlog: a range's tasks by their end (most
        // tasks of a long history ended before it) and the tasks of one status.
        {20261220120000, {index("Task", "scheduled_end"), index("Task", "status")}},
        // The same reads kept to one account: its tasks (and nobody's) by end and by status.
        {20261230120000,
         {CreateIndex{{QStringLiteral("user_id"), QStringLiteral("scheduled_end")}, QStringLiteral("Task")},
          CreateIndex{{QStringLiteral("user_id"), QStringLiteral("status")}, QStringLiteral("Task")}}},
        // The reports' sums over a long span: every column they read of a session or a category block
        // is in the index, so the walk never looks a row up in its table. Records are not touched.
        {20270105120000,
         {CreateIndex{{QStringLiteral("user_id"), QStringLiteral("start_time"),
                       QStringLiteral("duration_seconds"), QStringLiteral("category_Category_local_id"),
                       QStringLiteral("app_name"), QStringLiteral("window_title")},
                      QStringLiteral("AppSession")},
          CreateIndex{{QStringLiteral("user_id"), QStringLiteral("hour"), QStringLiteral("duration_seconds"),
                       QStringLiteral("category_Category_local_id")},
                      QStringLiteral("HourlyCategoryAggregate")}}},
        // Where a re-classification of an account's sessions stands, so that one stopped halfway is
        // finished: the reach of its rule change, the stored start it goes on from and the days it
        // changed and has not rebuilt yet. One row per account, written with each batch.
        {20270111093000,
         {table("RecalculationProgress"), uniqueColumn("RecalculationProgress", "user_id", "VARCHAR"),
          column("RecalculationProgress", "scope", "VARCHAR"),
          column("RecalculationProgress", "next_start", "VARCHAR"),
          column("RecalculationProgress", "days", "VARCHAR")}},
        // The cloud writes of the re-classified sessions not handed to the queue yet.
        {20270120120000, {column("RecalculationProgress", "pushes", "VARCHAR")}},
        // Beside the rows every user shares (the default rules): the digest of the backend's answer stored
        // last and of the rows it left, so that the same answer is not stored again.
        {20270125120000,
         {table("SharedRowsDigest"), uniqueColumn("SharedRowsDigest", "name", "VARCHAR"),
          column("SharedRowsDigest", "answer_digest", "VARCHAR"),
          column("SharedRowsDigest", "rows_digest", "VARCHAR")}},
        // What local changes still owe the cloud, written in the transaction of the change: one row per
        // account and cloud row (its latest owed write or delete), until it is handed to the queue; and
        // the days whose aggregates a rebuild began to write and has not finished.
        {20270201120000,
         {table("CloudOutbox"), column("CloudOutbox", "user_id", "VARCHAR"),
          column("CloudOutbox", "cloud_table", "VARCHAR"), column("CloudOutbox", "row_id", "VARCHAR"),
          column("CloudOutbox", "action", "VARCHAR"), column("CloudOutbox", "body", "VARCHAR"),
          CreateIndex{{QStringLiteral("user_id"), QStringLiteral("cloud_table"), QStringLiteral("row_id")},
                      QStringLiteral("CloudOutbox"), true},
          CreateIndex{{QStringLiteral("cloud_table"), QStringLiteral("row_id")}, QStringLiteral("CloudOutbox")},
          table("DueDay"), column("DueDay", "user_id", "VARCHAR"), column("DueDay", "day", "VARCHAR"),
          CreateIndex{{QStringLiteral("user_id"), QStringLiteral("day")}, QStringLiteral("DueDay"), true}}},
        // An owed change stays owed until the cloud has answered it: `handed` marks one whose write is on
        // its way in the queue. And what the cloud holds of each account (written when the cloud answers a
        // write, when a pull stores a row, and filled once from the cloud's own ids), so that a rebuild
        // owes the cloud only the changes of rows it holds or that were made under cloud sync.
        {20270210120000,
         {column("CloudOutbox", "handed", "INTEGER"), table("CloudHeld"), column("CloudHeld", "user_id", "VARCHAR"),
          column("CloudHeld", "cloud_table", "VARCHAR"), column("CloudHeld", "row_id", "VARCHAR"),
          CreateIndex{{QStringLiteral("user_id"), QStringLiteral("cloud_table"), QStringLiteral("row_id")},
                      QStringLiteral("CloudHeld"), true},
          table("CloudHeldFilled"), column("CloudHeldFilled", "user_id", "VARCHAR"),
          column("CloudHeldFilled", "cloud_table", "VARCHAR"), column("CloudHeldFilled", "after_id", "VARCHAR"),
          column("CloudHeldFilled", "done", "INTEGER"),
          CreateIndex{{QStringLiteral("user_id"), QStringLiteral("cloud_table")}, QStringLiteral("CloudHeldFilled"),
                      true}}},
        // An owed change of a row the cloud may hold from before what it holds was known waits until that is
        // known: `holding_unknown` names the row whose holding decides whether it goes or leaves.
        {20270220120000,
         {column("CloudOutbox", "holding_unknown", "VARCHAR"),
          CreateIndex{{QStringLiteral("user_id"), QStringLiteral("cloud_table"), QStringLiteral("holding_unknown")},
                      QStringLiteral("CloudOutbox")}}},
        // The records file's identity (one row, made at its first use): the queue's jobs name the file
        // whose owed changes they carry, so a file put in place of another ends none by an old job.
        {20270301120000, {table("RecordsIdentity"), column("RecordsIdentity", "tag", "INTEGER")}},
    };
}

} // namespace

const std::vector<Migration>& schemaMigrations() {
    static const std::vector<Migration> migrations = build();
    return migrations;
}
