#include "services/repository/app_repository.h"

#include "fakes/cloud_stack.h"
#include "fakes/sqlite_write_meter.h"

#include <QDir>

#include <gtest/gtest.h>

namespace app_repository_pull_unchanged_test {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kRows = 600;

Json categoryRow(int id, const std::string& name) {
    return Json{{"id", id},
                {"user_id", "user-a"},
                {"display_name", name},
                {"color_hex", "#3366ff"},
                {"is_focus_category", false},
                {"is_work_category", true},
                {"enable_idle_detection", false},
                {"is_distraction_category", false}};
}

// Hour `i` of a history, each hour's block in one of three categories.
Json aggregateRow(int i) {
    char id[16];
    std::snprintf(id, sizeof id, "agg-%05d", i);
    return Json{{"id", id},
                {"user_id", "user-a"},
                {"category_id", 1 + i % 3},
                {"hour", DateTime::utc(2026, 1, 1, 0, 0).addSeconds(3600LL * i).toIso8601().toStdString()},
                {"duration_seconds", 600 + i % 7},
                {"switch_count", i % 5}};
}

Json& rowsOf(CloudStack& stack, const char* table) {
    return stack.backend.tables().rows(QString::fromLatin1(table));
}

// The local copy of one aggregate, by its id.
std::optional<HourlyCategoryAggregate> localAggregate(AppRepository& repository, const std::string& id) {
    const std::vector<HourlyCategoryAggregate> found = repository.localStore().get<HourlyCategoryAggregate>(
        LocalQuery::whereEquals(QStringLiteral("id"), QString::fromStdString(id)));
    if (found.empty())
        return std::nullopt;
    return found.front();
}

} // namespace

// A start's pull brings back a long history the records hold already: rows and categories that equal
// their local copies are not written again (no transaction, no page of log). Each case changes one thing
// in the cloud, on the last row of the answer, so the pull has stored everything once that change is
// seen locally: only that row (or its category) is written, in one transaction of a few pages.
TEST(RepositoryPull, RowsTheRecordsHoldAsTheCloudSendsThemAreNotWrittenAgain) {
    struct Case {
        const char* name;
        std::function<void(CloudStack&)> change;
        std::function<bool(AppRepository&)> seen;
        long long commits = 1;
    };
    const std::string last = aggregateRow(kRows - 1).at("id").get<std::string>();
    const std::vector<Case> cases = {
        {"a row the records lack",
         [](CloudStack& stack) { rowsOf(stack, "hourly_category_aggregates").push_back(aggregateRow(kRows)); },
         [](AppRepository& repository) {
             return localAggregate(repository, aggregateRow(kRows).at("id").get<std::string>()).has_value();
         }},
        {"one column of a row",
         [](CloudStack& stack) { rowsOf(stack, "hourly_category_aggregates").back()["switch_count"] = 99; },
         [last](AppRepository& repository) {
             const auto row = localAggregate(repository, last);
             return row && row->switchCount == 99;
         }},
        {"the category of a row",
         [](CloudStack& stack) {
             Json& row = rowsOf(stack, "hourly_category_aggregates").back();
             row["category_id"] = row.at("category_id").get<int>() % 3 + 1;
         },
         [last](AppRepository& repository) {
             const auto row = localAggregate(repository, last);
             return row && row->categoryId == aggregateRow(kRows - 1).at("category_id").get<int>() % 3 + 1;
         }},
        // Stored with the first batch that carries it; the batches after it find it as the cloud has it.
        {"the name of a category the rows carry, and a column of the last row",
         [](CloudStack& stack) {
             rowsOf(stack, "categories").at(1)["display_name"] = "Prose";
             rowsOf(stack, "hourly_category_aggregates").back()["duration_seconds"] = 5;
         },
         [last](AppRepository& repository) {
             const auto row = localAggregate(repository, last);
             return row && row->durationSeconds == 5 && repository.localStore()
                                                                .get<Category>(LocalQuery::whereEquals(
                                                                    QStringLiteral("id"), std::int64_t(2)))
                                                                .front()
                                                                .displayName == QStringLiteral("Prose");
         },
         2},
    };
    for (const Case& change : cases) {
        SCOPED_TRACE(change.name);
        CloudStack stack;
        QTemporaryDir dir;
        // Before the records are opened: only files opened meanwhile are watched.
        SqliteWriteMeter meter(QDir(dir.path()).filePath(AppRepository::kDatabaseFileName));
        AppRepository repository(dir.path(), std::make_unique<RepositoryRemote>(stack.cloud, stack.queue));
        rowsOf(stack, "categories") =
            Json::array({categoryRow(1, "Coding"), categoryRow(2, "Writing"), categoryRow(3, "Meetings")});
        Json rows = Json::array();
        for (int i = 0; i < kRows; ++i)
            rows.push_back(aggregateRow(i));
        rowsOf(stack, "hourly_category_aggregates") = std::move(rows);
        ASSERT_EQ(awaitTask(repository.get<HourlyCategoryAggregate>(ReadPolicy::awaitRemoteWhenNoneExist), 60000)
                      .size(),
                  std::size_t(kRows));
        const std::vector<HourlyCategoryAggregate> before = repository.localStore().get<HourlyCategoryAggregate>();

        change.change(stack);
        meter.reset();
        repository.refreshFromCloud<HourlyCategoryAggregate>();
        ASSERT_TRUE(runUntil([&] { return change.seen(repository); }, 60000));

        const SqliteWriteMeter::Figures written = meter.figures();
        EXPECT_EQ(written.logCommits, change.commits);
        // The row's table leaf and a leaf of each of its indexes.
        EXPECT_LE(written.logFrames, 8 * change.commits) << written.logCommits << " commits";
        // Every other row is as it was, its category link too.
        const std::vector<HourlyCategoryAggregate> after = repository.localStore().get<HourlyCategoryAggregate>();
        ASSERT_GE(after.size(), before.size());
        for (std::size_t i = 0; i + 1 < before.size(); ++i) {
            EXPECT_EQ(after[i].primaryKey, before[i].primaryKey);
            EXPECT_EQ(after[i].categoryId, before[i].categoryId);
            EXPECT_EQ(after[i].switchCount, before[i].switchCount);
        }
    }
}

} // namespace app_repository_pull_unchanged_test
