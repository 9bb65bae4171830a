#include "models/record_error.h"
#include "storage/adapters.h"

#include <gtest/gtest.h>

namespace adapters_cloud_test {

using nlohmann::ordered_json;

namespace {

const char* const kWork = R"({"id":4,"user_id":null,"display_name":"Work","color_hex":"#8395a7",)"
                          R"("is_focus_category":true,"is_work_category":true,"enable_idle_detection":false,)"
                          R"("is_distraction_category":false})";

std::string withWork(const std::string& prefix, const std::string& rest) {
    return prefix + R"("category":)" + kWork + "," + rest;
}

// Reads `in` as a cloud row and writes the record back: the written row must be
// `out` exactly, member names, order and JSON types included.
template <typename T>
T expectRoundTrip(const std::string& in, const std::string& out) {
    const T record = adapterFor<T>().fromSupabase(ordered_json::parse(in));
    EXPECT_EQ(adapterFor<T>().toSupabase(record).dump(), ordered_json::parse(out).dump());
    EXPECT_FALSE(record.primaryKey);
    return record;
}

} // namespace

TEST(CloudMapping, SessionKeepsItsCategoryIdBesideAnEmbeddedCategoryOfAnotherId) {
    const auto s = expectRoundTrip<AppSession>(
        withWork(R"({"id":"s-1","user_id":"u-1","app_name":"Code","window_title":"main.cpp",)",
                 R"("category_id":3,"start_time":"2026-06-21T11:16:11.123456","end_time":null,)"
                 R"("duration_seconds":null})"),
        R"({"id":"s-1","user_id":"u-1","app_name":"Code","window_title":"main.cpp","category_id":3,)"
        R"("start_time":"2026-06-21T11:16:11.123456","end_time":null,"duration_seconds":null})");
    EXPECT_EQ(s.categoryId, 3);
    ASSERT_TRUE(s.category);
    EXPECT_EQ(s.category->id, 4);
    EXPECT_TRUE(s.category->isFocusCategory);
    EXPECT_FALSE(s.startTime.isUtc());

    // Without a category id the embedded category's id is taken.
    const auto fromEmbedded = expectRoundTrip<AppSession>(
        withWork(
            R"({"id":"s-2","user_id":null,"app_name":"Code","window_title":null,)",
            R"("category_id":null,"start_time":"2026-06-21T09:15:00.000Z","end_time":"2026-06-21T09:20:00.000Z",)"
            R"("duration_seconds":300})"),
        R"({"id":"s-2","user_id":null,"app_name":"Code","window_title":null,"category_id":4,)"
        R"("start_time":"2026-06-21T09:15:00.000Z","end_time":"2026-06-21T09:20:00.000Z","duration_seconds":300})");
    EXPECT_TRUE(fromEmbedded.startTime.isUtc());
}

TEST(CloudMapping, EveryRecordTypeRoundTripsWithExactMembers) {
    expectRoundTrip<Category>(kWork, kWork);
    expectRoundTrip<TrackingRule>(
        withWork(R"({"id":"r-1","user_id":null,"app_name":null,"url_domain":"github.com",)"
                 R"("window_title_regex":"^PR #\\d+",)",
                 R"("category_id":null,"created_at":"2026-06-23T09:25:45.000Z","updated_at":null})"),
        R"({"id":"r-1","user_id":null,"app_name":null,"url_domain":"github.com","window_title_regex":"^PR #\\d+",)"
        R"("category_id":4,"created_at":"2026-06-23T09:25:45.000Z","updated_at":null})");
    const auto task = expectRoundTrip<Task>(
        withWork(R"({"id":"t-2","user_id":"u-1","title":"Write report","notes":"","status":"scheduled",)"
                 R"("scheduled_start":"2026-07-14T09:00:00.000","scheduled_end":"2026-07-14T10:30:00.000",)"
                 R"("estimated_duration_minutes":90,)",
                 R"("category_id":4,"source_task_id":"t-1","completed_at":null,"external_provider":"asana",)"
                 R"("external_event_id":"1207","external_account_id":null,"external_synced_at":null,)"
                 R"("created_at":"2026-07-14T08:00:00.000","updated_at":"2026-07-14T08:00:00.000"})"),
        R"({"id":"t-2","user_id":"u-1","title":"Write report","notes":"","status":"scheduled",)"
        R"("scheduled_start":"2026-07-14T09:00:00.000","scheduled_end":"2026-07-14T10:30:00.000",)"
        R"("estimated_duration_minutes":90,"category_id":4,"source_task_id":"t-1","completed_at":null,)"
        R"("external_provider":"asana","external_event_id":"1207","external_account_id":null,)"
        R"("external_synced_at":null,"created_at":"2026-07-14T08:00:00.000","updated_at":"2026-07-14T08:00:00.000"})");
    EXPECT_FALSE(task.sourceTask);      // never read from the cloud
    EXPECT_EQ(task.notes, QString("")); // empty text is not absent
    expectRoundTrip<HourlyCategoryAggregate>(
        withWork(
            R"({"id":"h-1","user_id":"u-1",)",
            R"("category_id":4,"hour":"2026-06-21T09:15:00.000Z","duration_seconds":840,"switch_count":3})"),
        R"({"id":"h-1","user_id":"u-1","category_id":4,"hour":"2026-06-21T09:15:00.000Z","duration_seconds":840,)"
        R"("switch_count":3})");
    expectRoundTrip<HourlyAppAggregate>(
        R"({"id":"a-1","user_id":"u-1","app_name":"Firefox","url_domain":"github.com","category":null,)"
        R"("category_id":null,"hour":"2026-06-21T09:15:00.000Z","duration_seconds":120})",
        R"({"id":"a-1","user_id":"u-1","app_name":"Firefox","url_domain":"github.com","category_id":null,)"
        R"("hour":"2026-06-21T09:15:00.000Z","duration_seconds":120})");
    const auto summary = expectRoundTrip<DailySummary>(
        R"({"id":"d-1","user_id":"u-1","date":"2026-06-21","efficiency_score":87,"focus_seconds":7200,)"
        R"("switch_count":14,"meeting_seconds":1800})",
        R"({"id":"d-1","user_id":"u-1","date":"2026-06-21T00:00:00.000","efficiency_score":87.0,)"
        R"("focus_seconds":7200,"switch_count":14,"meeting_seconds":1800})");
    EXPECT_DOUBLE_EQ(summary.efficiencyScore, 87.0);
    expectRoundTrip<CategorizationRequest>(
        R"({"id":"c-1","app_name":"Firefox","url_domain":"news.example.org","window_title":null,"created_at":null})",
        R"({"id":"c-1","app_name":"Firefox","url_domain":"news.example.org","window_title":null,"created_at":null})");
    expectRoundTrip<FeedbackEntry>(
        R"({"id":"f-1","user_id":"u-1","category":"bug","message":"Crashes","app_version":"1.0.0",)"
        R"("platform":"linux","environment":"dev","created_at":"2026-07-18T05:57:25.000Z"})",
        R"({"id":"f-1","user_id":"u-1","category":"bug","message":"Crashes","app_version":"1.0.0",)"
        R"("platform":"linux","environment":"dev","created_at":"2026-07-18T05:57:25.000Z"})");
    expectRoundTrip<UserCategorySetting>(
        R"({"id":"x-1","user_id":"u-1","category_id":4,"is_work_category":false,"is_focus_category":true,)"
        R"("is_distraction_category":false,"created_at":null,"updated_at":null})",
        R"({"id":"x-1","user_id":"u-1","category_id":4,"is_work_category":false,"is_focus_category":true,)"
        R"("is_distraction_category":false,"created_at":null,"updated_at":null})");
}

TEST(CloudMapping, AbsentFieldsAreWrittenAsNull) {
    const Task task({.title = "Plan", .status = "backlog"});
    const ordered_json row = adapterFor<Task>().toSupabase(task);
    EXPECT_EQ(row.size(), 17u); // every field but the two associations
    EXPECT_TRUE(row.at("id").is_null());
    EXPECT_TRUE(row.at("category_id").is_null());
    EXPECT_FALSE(row.contains("category"));
    EXPECT_FALSE(row.contains("primaryKey"));
}

namespace {

struct BadRow {
    const char* name;
    std::function<void()> read;
    enum { type, date, association } error;
};

template <typename T>
std::function<void()> reading(std::string json) {
    return [json] { adapterFor<T>().fromSupabase(ordered_json::parse(json)); };
}

} // namespace

TEST(CloudMapping, RowsBreakingAReadingRuleFail) {
    const std::string session =
        R"({"id":"s","user_id":null,"window_title":null,"end_time":null,"duration_seconds":null,)";
    const std::vector<BadRow> cases = {
        {"required member missing", reading<Task>(R"({"id":"t","status":"backlog"})"), BadRow::type},
        {"required member null",
         reading<AppSession>(session + R"("app_name":null,"start_time":"2026-06-21"})"), BadRow::type},
        {"number where text is expected",
         reading<AppSession>(session + R"("app_name":5,"start_time":"2026-06-21"})"), BadRow::type},
        {"text where an integer is expected",
         reading<AppSession>(session + R"("app_name":"a","start_time":"2026-06-21","category_id":"3"})"),
         BadRow::type},
        {"real where an integer is expected",
         reading<HourlyAppAggregate>(R"({"app_name":"a","hour":"2026-06-21","duration_seconds":1.5})"),
         BadRow::type},
        {"start time that is no date",
         reading<AppSession>(session + R"("app_name":"a","start_time":"yesterday"})"), BadRow::date},
        {"start time that is a number",
         reading<AppSession>(session + R"("app_name":"a","start_time":20260621})"), BadRow::type},
        {"cloud boolean as a number",
         reading<Category>(
             R"({"id":1,"display_name":"a","color_hex":"#fff","is_focus_category":1,)"
             R"("is_work_category":true,"enable_idle_detection":true,"is_distraction_category":true})"),
         BadRow::type},
        {"cloud boolean missing", reading<UserCategorySetting>(R"({"category_id":4})"), BadRow::type},
        {"switch count missing",
         reading<HourlyCategoryAggregate>(R"({"hour":"2026-06-21T09:15:00.000Z","duration_seconds":60})"),
         BadRow::type},
        {"rule without category", reading<TrackingRule>(R"({"id":"r","category_id":4})"),
         BadRow::association},
        {"category that is no object",
         reading<AppSession>(session + R"("app_name":"a","start_time":"2026-06-21","category":"Work"})"),
         BadRow::type},
        {"embedded category missing a required member",
         reading<AppSession>(session + R"("app_name":"a","start_time":"2026-06-21","category":{"id":4}})"),
         BadRow::type},
        {"row that is no object", reading<Category>("[1,2]"), BadRow::type},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.error) {
        case BadRow::type:
            EXPECT_THROW(c.read(), TypeError);
            break;
        case BadRow::date:
            EXPECT_THROW(c.read(), DateFormatError);
            break;
        case BadRow::association:
            EXPECT_THROW(c.read(), AssociationError);
            break;
        }
    }
}

TEST(CloudMapping, OptionalDatesThatDoNotParseReadAsAbsent) {
    const auto s = adapterFor<AppSession>().fromSupabase(ordered_json::parse(
        R"({"app_name":"Code","start_time":"2026-06-21T11:16:11.123","end_time":"soon"})"));
    EXPECT_FALSE(s.endTime);
    EXPECT_FALSE(s.id); // a missing optional member is absent
}

TEST(CloudMapping, SelectTextEmbedsTheCategory) {
    const QString category =
        QStringLiteral("category:categories(id,user_id,display_name,color_hex,is_focus_category,"
                       "is_work_category,enable_idle_detection,is_distraction_category)");
    EXPECT_EQ(adapterFor<AppSession>().mapping().cloudSelect(),
              "id,user_id,app_name,window_title," + category +
                  ",category_id,start_time,end_time,duration_seconds");
    EXPECT_EQ(adapterFor<Task>().mapping().cloudSelect(),
              "id,user_id,title,notes,status,scheduled_start,scheduled_end,estimated_duration_minutes," +
                  category +
                  ",category_id,source_task_id,completed_at,external_provider,external_event_id,external_"
                  "account_id,"
                  "external_synced_at,created_at,updated_at");
    EXPECT_EQ(adapterFor<UserCategorySetting>().mapping().cloudSelect(),
              "id,user_id,category_id,is_work_category,is_focus_category,is_distraction_category,created_at,"
              "updated_at");
}

} // namespace adapters_cloud_test
