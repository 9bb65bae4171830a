#include "storage/db/migration_runner.h"
#include "storage/db/schema_migrations.h"

#include <gtest/gtest.h>

#include <map>

namespace migration_runner_test {

namespace {

QString text(const SqlValue& v) {
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return QString::number(*n);
    return QStringLiteral("NULL");
}

// A table as "name TYPE[ PK][ UNIQUE][ -> Target._local_id]" per column, straight from SQLite.
QStringList describeTable(SqliteDatabase& db, const QString& table) {
    std::map<QString, QString> references;
    for (const SqlRow& fk : db.query(QStringLiteral("SELECT * FROM pragma_foreign_key_list(?)"), {table}))
        references[text(fk.value(QStringLiteral("from")))] =
            text(fk.value(QStringLiteral("table"))) + QLatin1Char('.') + text(fk.value(QStringLiteral("to")));
    QStringList unique;
    for (const SqlRow& index :
         db.query(QStringLiteral("SELECT * FROM pragma_index_list(?) WHERE origin = 'u'"), {table}))
        for (const SqlRow& c : db.query(QStringLiteral("SELECT name FROM pragma_index_info(?)"),
                                        {index.value(QStringLiteral("name"))}))
            unique << text(c.value(QStringLiteral("name")));
    QStringList columns;
    for (const SqlRow& c :
         db.query(QStringLiteral("SELECT * FROM pragma_table_info(?) ORDER BY cid"), {table})) {
        const QString name = text(c.value(QStringLiteral("name")));
        QString d = name + QLatin1Char(' ') + text(c.value(QStringLiteral("type")));
        if (text(c.value(QStringLiteral("pk"))) != QLatin1String("0"))
            d += QStringLiteral(" PK");
        if (text(c.value(QStringLiteral("notnull"))) != QLatin1String("0"))
            d += QStringLiteral(" NOT NULL");
        if (unique.contains(name))
            d += QStringLiteral(" UNIQUE");
        if (references.count(name))
            d += QStringLiteral(" -> ") + references[name];
        columns << d;
    }
    return columns;
}

QStringList userTables(SqliteDatabase& db) {
    QStringList names;
    for (const SqlRow& row : db.query(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN ('sqlite_sequence', "
             "'MigrationVersions') ORDER BY name")))
        names << text(row.value(QStringLiteral("name")));
    return names;
}

// "name on Table(columns)[ unique]" for every index created by the migrations.
QStringList createdIndexes(SqliteDatabase& db) {
    QStringList out;
    for (const SqlRow& row : db.query(QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = "
                                                     "'index' AND sql IS NOT NULL ORDER BY name"))) {
        const QString name = text(row.value(QStringLiteral("name")));
        QStringList columns;
        for (const SqlRow& c : db.query(QStringLiteral("SELECT name FROM pragma_index_info(?)"), {name}))
            columns << text(c.value(QStringLiteral("name")));
        const auto unique =
            db.query(QStringLiteral("SELECT \"unique\" AS u FROM pragma_index_list(?) WHERE name = ?"),
                     {row.value(QStringLiteral("tbl_name")), name});
        out << QStringLiteral("%1 on %2(%3)%4")
                   .arg(name, text(row.value(QStringLiteral("tbl_name"))), columns.join(QLatin1Char(',')),
                        text(unique.front().value(QStringLiteral("u"))) == QLatin1String("1")
                            ? QStringLiteral(" unique")
                            : QString());
    }
    return out;
}

QString schemaDump(SqliteDatabase& db) {
    QStringList parts;
    for (const SqlRow& row :
         db.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")))
        parts << text(row.value(QStringLiteral("name"))) + QLatin1Char(':') +
                     text(row.value(QStringLiteral("sql")));
    return parts.join(QLatin1Char('\n'));
}

std::vector<Migration> migrationsUpTo(qint64 version) {
    std::vector<Migration> out;
    for (const Migration& m : schemaMigrations())
        if (m.version <= version)
            out.push_back(m);
    return out;
}

std::int64_t count(SqliteDatabase& db, const QString& sql, const std::vector<SqlValue>& params = {}) {
    return std::get<std::int64_t>(db.query(sql, params).front().columns().front().second);
}

const QString kKey = QStringLiteral("_local_id INTEGER PK");

// The final schema, column by column.
const std::map<QString, QStringList> kFinalSchema = {
    {QStringLiteral("AppSession"),
     {kKey, "user_id VARCHAR", "app_name VARCHAR", "window_title VARCHAR",
      "category_Category_local_id INTEGER -> Category._local_id", "start_time DATETIME", "end_time DATETIME",
      "duration_seconds INTEGER", "id VARCHAR UNIQUE"}},
    {QStringLiteral("CategorizationRequest"),
     {kKey, "id VARCHAR UNIQUE", "app_name VARCHAR", "url_domain VARCHAR", "window_title VARCHAR",
      "created_at DATETIME"}},
    {QStringLiteral("Category"),
     {kKey, "id INTEGER UNIQUE", "user_id VARCHAR", "display_name VARCHAR", "color_hex VARCHAR",
      "is_focus_category BOOLEAN", "is_work_category BOOLEAN", "enable_idle_detection BOOLEAN",
      "is_distraction_category BOOLEAN"}},
    {QStringLiteral("TrackingRule"),
     {kKey, "id VARCHAR UNIQUE", "user_id VARCHAR", "app_name VARCHAR", "url_domain VARCHAR",
      "window_title_regex VARCHAR", "category_Category_local_id INTEGER -> Category._local_id",
      "created_at DATETIME", "updated_at DATETIME"}},
    {QStringLiteral("DailySummary"),
     {kKey, "id VARCHAR UNIQUE", "user_id VARCHAR", "date DATETIME", "efficiency_score DOUBLE",
      "focus_seconds INTEGER", "switch_count INTEGER", "meeting_seconds INTEGER"}},
    {QStringLiteral("HourlyCategoryAggregate"),
     {kKey, "id VARCHAR UNIQUE", "user_id VARCHAR",
      "category_Category_local_id INTEGER -> Category._local_id", "hour DATETIME", "duration_seconds INTEGER",
      "switch_count INTEGER"}},
    {QStringLiteral("Task"),
     {kKey, "id VARCHAR UNIQUE", "user_id VARCHAR", "title VARCHAR", "notes VARCHAR", "status VARCHAR",
      "scheduled_start DATETIME", "scheduled_end DATETIME", "estimated_duration_minutes INTEGER",
      "category_Category_local_id INTEGER -> Category._local_id", "completed_at DATETIME",
      "external_provider VARCHAR", "external_event_id VARCHAR", "created_at DATETIME", "updated_at DATETIME",
      "external_account_id VARCHAR", "external_synced_at DATETIME",
      "source_task_Task_local_id INTEGER -> Task._local_id", "source_task_id VARCHAR"}},
    {QStringLiteral("UserCategorySetting"),
     {kKey, "id VARCHAR UNIQUE", "user_id VARCHAR", "category_id INTEGER", "is_work_category BOOLEAN",
      "is_focus_category BOOLEAN", "is_distraction_category BOOLEAN", "created_at DATETIME",
      "updated_at DATETIME"}},
    {QStringLiteral("FeedbackEntry"),
     {kKey, "id VARCHAR UNIQUE", "user_id VARCHAR", "category VARCHAR", "message VARCHAR",
      "app_version VARCHAR", "platform VARCHAR", "environment VARCHAR", "created_at DATETIME"}},
    {QStringLiteral("HourlyAppAggregate"),
     {kKey, "id VARCHAR UNIQUE", "user_id VARCHAR", "app_name VARCHAR", "url_domain VARCHAR",
      "category_Category_local_id INTEGER -> Category._local_id", "hour DATETIME",
      "duration_seconds INTEGER"}},
    {QStringLiteral("RecalculationProgress"),
     {kKey, "user_id VARCHAR UNIQUE", "scope VARCHAR", "next_start VARCHAR", "days VARCHAR", "pushes VARCHAR"}},
    {QStringLiteral("SharedRowsDigest"), {kKey, "name VARCHAR UNIQUE", "answer_digest VARCHAR", "rows_digest VARCHAR"}},
    {QStringLiteral("CloudOutbox"),
     {kKey, "user_id VARCHAR", "cloud_table VARCHAR", "row_id VARCHAR", "action VARCHAR", "body VARCHAR",
      "handed INTEGER", "holding_unknown VARCHAR"}},
    {QStringLiteral("DueDay"), {kKey, "user_id VARCHAR", "day VARCHAR"}},
    {QStringLiteral("CloudHeld"), {kKey, "user_id VARCHAR", "cloud_table VARCHAR", "row_id VARCHAR"}},
    {QStringLiteral("CloudHeldFilled"),
     {kKey, "user_id VARCHAR", "cloud_table VARCHAR", "after_id VARCHAR", "done INTEGER"}},
    {QStringLiteral("RecordsIdentity"), {kKey, "tag INTEGER"}},
};

void expectFinalSchema(SqliteDatabase& db) {
    QStringList expectedTables;
    for (const auto& [table, columns] : kFinalSchema)
        expectedTables << table;
    expectedTables.sort();
    EXPECT_EQ(userTables(db), expectedTables);
    for (const auto& [table, columns] : kFinalSchema)
        EXPECT_EQ(describeTable(db, table), columns) << table.toStdString();
    EXPECT_EQ(
        createdIndexes(db),
        (QStringList{"index_AppSession_on_duration_seconds on AppSession(duration_seconds)",
                     "index_AppSession_on_id on AppSession(id) unique",
                     "index_AppSession_on_user_id_end_time on AppSession(user_id,end_time)",
                     "index_AppSession_on_user_id_start_time on AppSession(user_id,start_time)",
                     "index_AppSession_on_user_id_start_time_duration_seconds_category_Category_local_id_app_"
                     "name_window_title on AppSession(user_id,start_time,duration_seconds,category_Category_"
                     "local_id,app_name,window_title)",
                     "index_Category_on_user_id on Category(user_id)",
                     "index_CloudHeldFilled_on_user_id_cloud_table on CloudHeldFilled(user_id,cloud_table) unique",
                     "index_CloudHeld_on_user_id_cloud_table_row_id on CloudHeld(user_id,cloud_table,row_id) unique",
                     "index_CloudOutbox_on_cloud_table_row_id on CloudOutbox(cloud_table,row_id)",
                     "index_CloudOutbox_on_user_id_cloud_table_holding_unknown on "
                     "CloudOutbox(user_id,cloud_table,holding_unknown)",
                     "index_CloudOutbox_on_user_id_cloud_table_row_id on CloudOutbox(user_id,cloud_table,row_id) "
                     "unique",
                     "index_DueDay_on_user_id_day on DueDay(user_id,day) unique",
                     "index_FeedbackEntry_on_user_id on FeedbackEntry(user_id)",
                     "index_HourlyAppAggregate_on_user_id_hour on HourlyAppAggregate(user_id,hour)",
                     "index_HourlyCategoryAggregate_on_user_id_hour on HourlyCategoryAggregate(user_id,hour)",
                     "index_HourlyCategoryAggregate_on_user_id_hour_duration_seconds_category_Category_local_"
                     "id on HourlyCategoryAggregate(user_id,hour,duration_seconds,category_Category_local_id)",
                     "index_Task_on_scheduled_end on Task(scheduled_end)",
                     "index_Task_on_status on Task(status)", "index_Task_on_user_id on Task(user_id)",
                     "index_Task_on_user_id_scheduled_end on Task(user_id,scheduled_end)",
                     "index_Task_on_user_id_status on Task(user_id,status)",
                     "index_TrackingRule_on_user_id on TrackingRule(user_id)",
                     "index_UserCategorySetting_on_user_id on UserCategorySetting(user_id)"}));
    // Every key column keeps AUTOINCREMENT, so keys of deleted rows are never reused.
    for (const auto& [table, columns] : kFinalSchema)
        EXPECT_TRUE(text(db.query(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {table})
                             .front()
                             .value(QStringLiteral("sql")))
                        .contains(QLatin1String("AUTOINCREMENT")))
            << table.toStdString();
}

} // namespace

TEST(MigrationRunner, MigrationSetHas37AscendingVersionsThenTheHistoryIndexes) {
    const auto& migrations = schemaMigrations();
    ASSERT_EQ(migrations.size(), 48u);
    for (std::size_t i = 1; i < migrations.size(); ++i)
        EXPECT_LT(migrations[i - 1].version, migrations[i].version);
    EXPECT_EQ(migrations[36].version, 20260916125253);
    EXPECT_EQ(migrations.back().version, kLatestSchemaVersion);
}

TEST(MigrationRunner, EmptyFileMigratesToFinalSchemaAndSecondRunChangesNothing) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    MigrationRunner::migrate(db, schemaMigrations());
    expectFinalSchema(db);
    const auto versions = MigrationRunner::appliedVersions(db);
    EXPECT_EQ(versions.size(), 48u);
    EXPECT_EQ(MigrationRunner::latestAppliedVersion(db), kLatestSchemaVersion);
    EXPECT_EQ(count(db, QStringLiteral("PRAGMA foreign_keys")), 1);

    const QString before = schemaDump(db);
    MigrationRunner::migrate(db, schemaMigrations());
    EXPECT_EQ(schemaDump(db), before);
    EXPECT_EQ(MigrationRunner::appliedVersions(db), versions);
}

TEST(MigrationRunner, UniqueColumnsRejectDuplicatesWhileOtherColumnsMayRepeat) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    MigrationRunner::migrate(db, schemaMigrations());
    db.execute(QStringLiteral("INSERT INTO Category (id) VALUES (1)"));
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO Category (id) VALUES (1)")), SqliteError);
    db.execute(QStringLiteral("INSERT INTO Task (id, user_id) VALUES ('a', 'u')"));
    EXPECT_NO_THROW(db.execute(QStringLiteral("INSERT INTO Task (id, user_id) VALUES ('b', 'u')")));
    // Foreign keys are enforced on the connection after migrating.
    EXPECT_THROW(db.execute(QStringLiteral(
                     "INSERT INTO AppSession (id, category_Category_local_id) VALUES ('s', 99)")),
                 SqliteError);
}

TEST(MigrationRunner, UpgradeFromFirstVersionKeepsRowsKeysAndReferences) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    MigrationRunner::migrate(db, migrationsUpTo(20260621111611));
    db.execute(QStringLiteral("INSERT INTO Category (id, display_name) VALUES (4, 'Work')"));
    db.execute(
        QStringLiteral("INSERT INTO AppSession (id, app_name, category_Category_local_id, start_time) "
                       "VALUES ('s1', 'Code', 1, '2026-06-21T11:16:11.123'), ('s2', 'Gone', 1, NULL)"));
    db.execute(QStringLiteral("DELETE FROM AppSession WHERE id = 's2'")); // its key 2 must never come back
    db.execute(QStringLiteral("INSERT INTO TrackingRule (id, user_id, archetype, app_name, "
                              "category_Category_local_id) VALUES ('r1', 'u', 'old', 'Code', 1)"));

    MigrationRunner::migrate(db, schemaMigrations());
    expectFinalSchema(db);
    EXPECT_EQ(MigrationRunner::appliedVersions(db).size(), 48u);

    // The session keeps its row and key; its id column was dropped and re-added empty.
    const auto session = db.query(QStringLiteral("SELECT * FROM AppSession")).at(0);
    EXPECT_EQ(text(session.value(QStringLiteral("_local_id"))), QStringLiteral("1"));
    EXPECT_EQ(text(session.value(QStringLiteral("app_name"))), QStringLiteral("Code"));
    EXPECT_EQ(text(session.value(QStringLiteral("start_time"))), QStringLiteral("2026-06-21T11:16:11.123"));
    EXPECT_EQ(text(session.value(QStringLiteral("category_Category_local_id"))), QStringLiteral("1"));
    EXPECT_TRUE(isNull(session.value(QStringLiteral("id"))));

    const auto rule = db.query(QStringLiteral("SELECT * FROM TrackingRule")).at(0);
    EXPECT_EQ(text(rule.value(QStringLiteral("id"))), QStringLiteral("r1"));
    EXPECT_EQ(text(rule.value(QStringLiteral("app_name"))), QStringLiteral("Code"));
    EXPECT_FALSE(rule.has(QStringLiteral("archetype")));
    EXPECT_TRUE(isNull(rule.value(QStringLiteral("created_at"))));

    // The rebuilt tables hold their constraints and their key counters.
    db.execute(QStringLiteral("UPDATE AppSession SET id = 's1'"));
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO AppSession (id) VALUES ('s1')")), SqliteError);
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO TrackingRule (id) VALUES ('r1')")), SqliteError);
    db.execute(QStringLiteral("INSERT INTO AppSession (id) VALUES ('s3')"));
    EXPECT_EQ(db.lastInsertRowId(), 3);
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM pragma_foreign_key_check")), 0);
}

TEST(MigrationRunner, UpgradeFromMidVersionRunsOnlyNewerMigrations) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    MigrationRunner::migrate(db, migrationsUpTo(20260623092545));
    EXPECT_EQ(MigrationRunner::appliedVersions(db).size(), 8u);
    db.execute(QStringLiteral("INSERT INTO Category (id) VALUES (4)"));
    db.execute(
        QStringLiteral("INSERT INTO TrackingRule (id, url_domain, category_Category_local_id, created_at) "
                       "VALUES ('r1', 'github.com', 1, '2026-06-23T09:25:45.000Z')"));

    MigrationRunner::migrate(db, schemaMigrations());
    const auto versions = MigrationRunner::appliedVersions(db);
    ASSERT_EQ(versions.size(), 48u);
    EXPECT_EQ(versions[8], 20260623092655);
    const auto rule = db.query(QStringLiteral("SELECT * FROM TrackingRule")).at(0);
    EXPECT_EQ(text(rule.value(QStringLiteral("url_domain"))), QStringLiteral("github.com"));
    EXPECT_EQ(text(rule.value(QStringLiteral("created_at"))), QStringLiteral("2026-06-23T09:25:45.000Z"));
    EXPECT_FALSE(rule.has(QStringLiteral("archetype")));
}

TEST(MigrationRunner, TaskRowSurvivesDropOfStatusEnumAndGainsEmptyColumns) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    MigrationRunner::migrate(db, migrationsUpTo(20260714043536));
    db.execute(QStringLiteral("INSERT INTO Category (id) VALUES (4)"));
    db.execute(QStringLiteral("INSERT INTO Task (id, user_id, title, status, category_Category_local_id, "
                              "scheduled_start, status_enum) VALUES ('t1', 'u', 'Write', 'scheduled', 1, "
                              "'2026-07-14T09:00:00.000', 1)"));

    MigrationRunner::migrate(db, schemaMigrations());
    expectFinalSchema(db);
    const auto task = db.query(QStringLiteral("SELECT * FROM Task")).at(0);
    EXPECT_EQ(text(task.value(QStringLiteral("_local_id"))), QStringLiteral("1"));
    EXPECT_EQ(text(task.value(QStringLiteral("title"))), QStringLiteral("Write"));
    EXPECT_EQ(text(task.value(QStringLiteral("status"))), QStringLiteral("scheduled"));
    EXPECT_EQ(text(task.value(QStringLiteral("scheduled_start"))), QStringLiteral("2026-07-14T09:00:00.000"));
    EXPECT_EQ(text(task.value(QStringLiteral("category_Category_local_id"))), QStringLiteral("1"));
    EXPECT_FALSE(task.has(QStringLiteral("status_enum")));
    for (const char* added :
         {"external_account_id", "external_synced_at", "source_task_Task_local_id", "source_task_id"}) {
        EXPECT_TRUE(task.has(QLatin1String(added))) << added;
        EXPECT_TRUE(isNull(task.value(QLatin1String(added)))) << added;
    }
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO Task (id) VALUES ('t1')")), SqliteError);
}

TEST(MigrationRunner, FailingMigrationLeavesNeitherChangesNorVersionAndRunsAgain) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    const Migration first{1, {MigrationCommands::InsertTable{QStringLiteral("Thing")}}};
    Migration broken{2,
                     {MigrationCommands::InsertColumn{QStringLiteral("name"), QStringLiteral("VARCHAR"),
                                                      QStringLiteral("Thing")},
                      MigrationCommands::InsertColumn{QStringLiteral("x"), QStringLiteral("VARCHAR"),
                                                      QStringLiteral("Missing")}}};
    EXPECT_THROW(MigrationRunner::migrate(db, {first, broken}), SqliteError);
    EXPECT_EQ(MigrationRunner::latestAppliedVersion(db), 1);
    EXPECT_EQ(describeTable(db, QStringLiteral("Thing")), QStringList{kKey});

    // Mended, the same migration applies cleanly from the start.
    std::get<MigrationCommands::InsertColumn>(broken.commands[1]).table = QStringLiteral("Thing");
    MigrationRunner::migrate(db, {first, broken});
    EXPECT_EQ(MigrationRunner::latestAppliedVersion(db), 2);
    EXPECT_EQ(describeTable(db, QStringLiteral("Thing")),
              (QStringList{kKey, QStringLiteral("name VARCHAR"), QStringLiteral("x VARCHAR")}));
}

} // namespace migration_runner_test
