#include "services/repository/app_repository.h"

#include "fakes/cloud_category_row.h"
#include "fakes/cloud_stack.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

namespace app_repository_pull_pages_test {

namespace {

using Json = nlohmann::ordered_json;

// The rows a read asked for at most; none when it set no limit.
std::optional<int> limitOf(const RecordedRequest& request) {
    const QUrlQuery query(QString::fromUtf8(request.query));
    if (!query.hasQueryItem(QStringLiteral("limit")))
        return std::nullopt;
    return query.queryItemValue(QStringLiteral("limit")).toInt();
}

} // namespace

// A pull of a whole table larger than a page (a year of sessions or blocks) asks for it a bounded page at
// a time, so that neither the answer nor its parsed rows are ever held whole; every row arrives once,
// whatever order the cloud keeps them in.
TEST(RepositoryPull, AWholeTableComesInBoundedPagesAndEveryRowArrivesOnce) {
    struct Case {
        const char* name;
        int rows;
        bool shuffled;
    };
    const Case cases[] = {
        {"more rows than three pages, in the order of their ids", 2345, false},
        {"stored in no order of their ids", 2345, true},
        {"exactly two pages", 2000, false},
        {"fewer than a page", 17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudStack stack;
        QTemporaryDir dir;
        AppRepository repository(dir.path(), std::make_unique<RepositoryRemote>(stack.cloud, stack.queue));
        std::vector<int> ids(static_cast<std::size_t>(c.rows));
        std::iota(ids.begin(), ids.end(), 1);
        if (c.shuffled)
            std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
        Json rows = Json::array();
        for (const int id : ids)
            rows.push_back(cloudCategoryRow(id));
        stack.backend.tables().rows(QStringLiteral("categories")) = std::move(rows);

        const std::vector<Category> pulled =
            awaitTask(repository.get<Category>(ReadPolicy::awaitRemoteWhenNoneExist), 600000);

        std::set<qint64> arrived;
        for (const Category& category : pulled)
            if (category.id)
                arrived.insert(*category.id);
        EXPECT_EQ(pulled.size(), std::size_t(c.rows));
        EXPECT_EQ(arrived.size(), std::size_t(c.rows));
        const std::vector<RecordedRequest> reads = stack.backend.requestsTo("GET", "/rest/v1/categories");
        ASSERT_FALSE(reads.empty());
        for (const RecordedRequest& read : reads) {
            const std::optional<int> limit = limitOf(read);
            ASSERT_TRUE(limit.has_value()) << read.rawTarget.toStdString();
            EXPECT_LE(*limit, 1000) << read.rawTarget.toStdString();
        }
        // One read per page, and the one that found the end.
        EXPECT_EQ(reads.size(), std::size_t((c.rows + 999) / 1000 + 1));
    }
}

// A backend that answers fewer rows than a page asks for is read on until it answers none.
TEST(RepositoryPull, ABackendCappingItsAnswersBelowAPageStillGivesEveryRow) {
    CloudStack stack;
    QTemporaryDir dir;
    AppRepository repository(dir.path(), std::make_unique<RepositoryRemote>(stack.cloud, stack.queue));
    constexpr int kRows = 1234;
    constexpr int kCap = 300;
    Json rows = Json::array();
    for (int id = 1; id <= kRows; ++id)
        rows.push_back(cloudCategoryRow(id));
    stack.backend.tables().rows(QStringLiteral("categories")) = std::move(rows);
    stack.backend.tables().setMaxRows(kCap);

    const std::vector<Category> pulled =
        awaitTask(repository.get<Category>(ReadPolicy::awaitRemoteWhenNoneExist), 600000);

    EXPECT_EQ(pulled.size(), std::size_t(kRows));
    EXPECT_EQ(stack.backend.requestsTo("GET", "/rest/v1/categories").size(),
              std::size_t((kRows + kCap - 1) / kCap + 1));
}

} // namespace app_repository_pull_pages_test
