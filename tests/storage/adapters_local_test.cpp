#include "models/record_error.h"
#include "storage/local_store.h"

#include "sample_records.h"

#include <gtest/gtest.h>

namespace adapters_local_test {

namespace {

QString text(const SqlValue& v) { return std::get<QString>(v); }

} // namespace

TEST(LocalMapping, DateTimesAreStoredAsTheirTextUnchanged) {
    MigratedStore local;
    local.store.upsert(AppSession({.id = "s-1",
                                   .appName = "Code",
                                   .startTime = DateTime::local(2026, 6, 21, 11, 16, 11, 123, 456),
                                   .endTime = DateTime::local(2026, 6, 21, 11, 20)}));
    local.store.upsert(HourlyCategoryAggregate({.id = "h-1", .hour = DateTime::utc(2026, 6, 21, 9, 15)}));
    EXPECT_EQ(text(local.column("SELECT start_time FROM AppSession")), "2026-06-21T11:16:11.123456");
    EXPECT_EQ(text(local.column("SELECT end_time FROM AppSession")), "2026-06-21T11:20:00.000");
    EXPECT_EQ(text(local.column("SELECT hour FROM HourlyCategoryAggregate")), "2026-06-21T09:15:00.000Z");

    const auto back = local.store.get<HourlyCategoryAggregate>().at(0);
    EXPECT_TRUE(back.hour.isUtc());
    EXPECT_EQ(back.hour, DateTime::utc(2026, 6, 21, 9, 15));
}

TEST(LocalMapping, BooleansAreOneAndZeroAndOnlyOneReadsTrue) {
    MigratedStore local;
    local.store.upsert(*SampleRecords::work());
    EXPECT_EQ(local.column("SELECT is_focus_category FROM Category"), SqlValue(std::int64_t(1)));
    EXPECT_EQ(local.column("SELECT enable_idle_detection FROM Category"), SqlValue(std::int64_t(0)));

    for (const char* stored : {"2", "0", "NULL", "'yes'"}) {
        local.db.execute(
            QStringLiteral("UPDATE Category SET is_focus_category = %1").arg(QLatin1String(stored)));
        EXPECT_FALSE(local.store.get<Category>().at(0).isFocusCategory) << stored;
    }
    EXPECT_TRUE(local.store.get<Category>().at(0).isWorkCategory);
}

TEST(LocalMapping, MissingOrBadAssociationsReadAsAbsentExceptForRules) {
    MigratedStore local;
    const Category work = local.store.upsert(*SampleRecords::work());
    // Such rows come from files written without foreign-key enforcement.
    local.db.executeScript(QStringLiteral("PRAGMA foreign_keys = OFF"));
    local.db.execute(
        QStringLiteral("INSERT INTO AppSession (id, app_name, start_time, category_Category_local_id) "
                       "VALUES ('null', 'a', '2026-06-21', NULL), ('minus', 'a', '2026-06-21', -1)"));
    local.db.execute(
        QStringLiteral("INSERT INTO TrackingRule (id, category_Category_local_id) VALUES ('r', NULL)"));
    EXPECT_THROW(local.store.get<TrackingRule>(), AssociationError);
    local.db.execute(QStringLiteral("UPDATE TrackingRule SET category_Category_local_id = -1"));
    EXPECT_THROW(local.store.get<TrackingRule>(), AssociationError);

    // A category row that was deleted: the session loses its category, the rule cannot be read.
    local.db.execute(
        QStringLiteral("INSERT INTO AppSession (id, app_name, start_time, category_Category_local_id) "
                       "VALUES ('gone', 'a', '2026-06-21', ?)"),
        {std::int64_t(*work.primaryKey)});
    local.db.execute(QStringLiteral("UPDATE TrackingRule SET category_Category_local_id = ?"),
                     {std::int64_t(*work.primaryKey)});
    EXPECT_EQ(local.store.get<TrackingRule>().at(0).categoryId, 4);
    local.db.execute(QStringLiteral("DELETE FROM Category"));

    for (const AppSession& s : local.store.get<AppSession>()) {
        EXPECT_FALSE(s.category) << s.id->toStdString();
        EXPECT_FALSE(s.categoryId) << s.id->toStdString();
    }
    EXPECT_THROW(local.store.get<TrackingRule>(), AssociationError);
}

TEST(LocalMapping, ReadingRulesForMissingOrMalformedValues) {
    MigratedStore local;
    local.db.execute(QStringLiteral("INSERT INTO AppSession (id, app_name, start_time, end_time) "
                                    "VALUES ('s', 'a', '2026-06-21T09:00:00.000', 'not a date')"));
    EXPECT_FALSE(local.store.get<AppSession>().at(0).endTime);
    local.db.execute(QStringLiteral("UPDATE AppSession SET start_time = 'not a date'"));
    EXPECT_THROW(local.store.get<AppSession>(), DateFormatError);
    local.db.execute(
        QStringLiteral("UPDATE AppSession SET start_time = '2026-06-21', duration_seconds = 'long'"));
    EXPECT_THROW(local.store.get<AppSession>(), TypeError);
    local.db.execute(QStringLiteral("UPDATE AppSession SET duration_seconds = NULL, app_name = NULL"));
    EXPECT_THROW(local.store.get<AppSession>(), TypeError);

    // Rows stored before the switch column existed hold NULL: no switches.
    local.db.execute(
        QStringLiteral("INSERT INTO HourlyCategoryAggregate (id, hour, duration_seconds, switch_count) "
                       "VALUES ('h', '2026-06-21T09:15:00.000Z', 60, NULL)"));
    EXPECT_EQ(local.store.get<HourlyCategoryAggregate>().at(0).switchCount, 0);

    // An integer where a real is expected reads as that real.
    local.db.execute(
        QStringLiteral("INSERT INTO DailySummary (id, date, efficiency_score, focus_seconds, "
                       "switch_count, meeting_seconds) VALUES ('d', '2026-06-21', 87, 1, 2, 3)"));
    EXPECT_DOUBLE_EQ(local.store.get<DailySummary>().at(0).efficiencyScore, 87.0);
}

} // namespace adapters_local_test
