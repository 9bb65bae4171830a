#include "storage/local_store.h"

#include "sample_records.h"

#include <gtest/gtest.h>

namespace local_store_test {

namespace {

template <typename T>
std::string cloudRow(const T& record) {
    return adapterFor<T>().toSupabase(record).dump();
}

} // namespace

TEST(LocalStore, EveryRecordTypeRoundTrips) {
    MigratedStore local;
    SampleRecords::forEach([&](const auto& record) {
        using T = std::decay_t<decltype(record)>;
        SCOPED_TRACE(adapterFor<T>().mapping().typeName.toStdString());
        ASSERT_FALSE(record.primaryKey); // built in memory: no key until stored
        const T stored = local.store.upsert(record);
        ASSERT_TRUE(stored.primaryKey);
        const std::optional<T> back = local.store.getByPrimaryKey<T>(*stored.primaryKey);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->primaryKey, stored.primaryKey);
        EXPECT_EQ(cloudRow(*back), cloudRow(record));
    });
    // The associated records were stored once each, matched by id.
    EXPECT_EQ(local.count("Category"), 1);
    EXPECT_EQ(local.count("Task"), 2);

    const auto task = local.store.get<Task>(LocalQuery::whereEquals("id", QStringLiteral("t-2"))).at(0);
    ASSERT_TRUE(task.sourceTask);
    EXPECT_EQ(task.sourceTask->id, "t-1");
    ASSERT_TRUE(task.sourceTask->category);
    EXPECT_EQ(task.sourceTask->category->displayName, "Work");
    EXPECT_EQ(task.sourceTask->createdAt, DateTime::local(2026, 7, 14, 8));
}

TEST(LocalStore, ScheduledCopyStoresItsSourceTaskAndCategoryFirst) {
    MigratedStore local;
    const Task copy({.id = "t-2",
                     .title = "Write report",
                     .status = "scheduled",
                     .category = SampleRecords::work(),
                     .sourceTask = SampleRecords::backlogTask()});
    const Task stored = local.store.upsert(copy);

    const auto sourceKey = local.column("SELECT _local_id FROM Task WHERE id = 't-1'");
    const auto categoryKey = local.column("SELECT _local_id FROM Category WHERE id = 4");
    EXPECT_EQ(local.column("SELECT source_task_Task_local_id FROM Task WHERE id = 't-2'"), sourceKey);
    EXPECT_EQ(local.column("SELECT category_Category_local_id FROM Task WHERE id = 't-2'"), categoryKey);
    EXPECT_EQ(local.column("SELECT category_Category_local_id FROM Task WHERE id = 't-1'"), categoryKey);
    EXPECT_EQ(local.column("SELECT source_task_id FROM Task WHERE id = 't-2'"),
              SqlValue(QStringLiteral("t-1")));
    EXPECT_NE(stored.primaryKey, std::get<std::int64_t>(sourceKey));
}

TEST(LocalStore, WritingTheSameIdAgainUpdatesTheRowInPlace) {
    MigratedStore local;
    const Category first = local.store.upsert(*SampleRecords::work());
    const AppSession session =
        local.store.upsert(AppSession({.id = "s-1",
                                       .appName = "Code",
                                       .category = std::make_shared<const Category>(first),
                                       .startTime = DateTime::local(2026, 6, 21, 9)}));

    // A new value of the category, built without a key, replaces the row but keeps its key,
    // so the session that points at it sees the change instead of losing its category.
    Category renamed = *SampleRecords::work();
    renamed.displayName = "Deep work";
    const Category second = local.store.upsert(renamed);
    EXPECT_EQ(second.primaryKey, first.primaryKey);
    EXPECT_EQ(local.count("Category"), 1);

    const auto back = local.store.getByPrimaryKey<AppSession>(*session.primaryKey);
    ASSERT_TRUE(back && back->category);
    EXPECT_EQ(back->category->displayName, "Deep work");
    EXPECT_EQ(back->categoryId, 4);

    // The same for a task: one row, one key.
    const Task task({.id = "t-1", .title = "a", .status = "backlog"});
    const auto key = local.store.upsert(task).primaryKey;
    EXPECT_EQ(local.store.upsert(Task({.id = "t-1", .title = "b", .status = "completed"})).primaryKey, key);
    EXPECT_EQ(local.count("Task"), 1);
    EXPECT_EQ(local.store.getByPrimaryKey<Task>(*key)->title, "b");
}

TEST(LocalStore, RecordWithoutStoredIdUpdatesItsKeyedRowOrIsInsertedAnew) {
    MigratedStore local;
    Task task = local.store.upsert(Task({.id = "t-1", .title = "a", .status = "backlog"}));
    task.id = "t-renamed"; // no row has this id: the row under its key is updated
    EXPECT_EQ(local.store.upsert(task).primaryKey, task.primaryKey);
    EXPECT_EQ(local.count("Task"), 1);

    // A key whose row is gone must not swallow the write.
    local.store.remove(task);
    EXPECT_EQ(local.count("Task"), 0);
    const Task again = local.store.upsert(task);
    EXPECT_EQ(local.count("Task"), 1);
    EXPECT_EQ(local.store.getByPrimaryKey<Task>(*again.primaryKey)->id, "t-renamed");
}

TEST(LocalStore, RemoveDeletesByIdAndReportsTheCount) {
    MigratedStore local;
    local.store.upsert(FeedbackEntry{.id = "f-1", .category = "bug", .message = "m"});
    local.store.upsert(FeedbackEntry{.id = "f-2", .category = "idea", .message = "m"});
    EXPECT_EQ(local.store.remove(FeedbackEntry{.id = "f-1", .category = "bug", .message = "m"}), 1);
    EXPECT_EQ(local.store.remove(FeedbackEntry{.id = "f-1", .category = "bug", .message = "m"}), 0);
    EXPECT_EQ(local.store.remove(FeedbackEntry{.category = "bug", .message = "no id, no key"}), 0);
    EXPECT_EQ(local.count("FeedbackEntry"), 1);
}

TEST(LocalStore, QueriesNameFieldsAndBindValues) {
    MigratedStore local;
    const auto rule = [](const char* id, std::optional<QString> user, const char* domain) {
        return TrackingRule(
            {.id = id, .userId = user, .urlDomain = domain, .category = SampleRecords::work()});
    };
    local.store.upsert(rule("r-1", "u-1", "github.com"));
    local.store.upsert(rule("r-2", std::nullopt, "x' OR '1'='1"));
    local.store.upsert(rule("r-3", "u-1", "gitlab.com"));

    const auto ids = [](const std::vector<TrackingRule>& rules) {
        QStringList out;
        for (const auto& r : rules)
            out << r.id.value_or("?");
        return out;
    };
    EXPECT_EQ(ids(local.store.get<TrackingRule>()), (QStringList{"r-1", "r-2", "r-3"}));
    EXPECT_EQ(ids(local.store.get<TrackingRule>(
                  LocalQuery::whereEquals("urlDomain", QStringLiteral("gitlab.com")))),
              QStringList{"r-3"});
    EXPECT_EQ(ids(local.store.get<TrackingRule>(LocalQuery::whereEquals("urlDomain", QStringLiteral("x")))),
              QStringList{});
    EXPECT_EQ(ids(local.store.get<TrackingRule>(LocalQuery::whereEquals("userId", SqlValue{}))),
              QStringList{"r-2"});
    EXPECT_EQ(ids(local.store.get<TrackingRule>(
                  LocalQuery{.where = {{.field = "userId", .value = QStringLiteral("u-1")}},
                             .orderBy = "urlDomain",
                             .descending = true,
                             .limit = 1})),
              QStringList{"r-3"});
    EXPECT_THROW(
        local.store.get<TrackingRule>(LocalQuery::whereEquals("user_id; DROP TABLE Task", SqlValue{})),
        std::invalid_argument);
}

TEST(LocalStore, TaskThatIsItsOwnSourceReadsWithoutLoopingForever) {
    MigratedStore local;
    const Task a = local.store.upsert(Task({.id = "a", .title = "a", .status = "backlog"}));
    const Task b = local.store.upsert(Task(
        {.id = "b", .title = "b", .status = "scheduled", .sourceTask = std::make_shared<const Task>(a)}));
    // a now names b as its source: a -> b -> a.
    local.store.upsert(
        Task({.id = "a", .title = "a", .status = "backlog", .sourceTask = std::make_shared<const Task>(b)}));

    const auto back = local.store.getByPrimaryKey<Task>(*a.primaryKey);
    ASSERT_TRUE(back && back->sourceTask);
    EXPECT_EQ(back->sourceTask->id, "b");
    EXPECT_FALSE(back->sourceTask->sourceTask); // the link back to a is cut
    EXPECT_EQ(back->sourceTask->sourceTaskId, "a");
}

} // namespace local_store_test
