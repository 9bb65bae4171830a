#include "services/repository/cloud_held.h"

#include "services/repository/app_repository.h"
#include "services/repository/cloud_outbox.h"
#include "services/tracking/aggregate_cloud_ledger.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace cloud_held_test {

namespace {

const QString kUser = QStringLiteral("u1");
const QString kApps = QStringLiteral("hourly_app_aggregates");

// Counts the statements a connection runs while it lives.
class StatementCount {
  public:
    explicit StatementCount(SqliteDatabase& db) : m_db(db.handle()) {
        sqlite3_trace_v2(
            m_db, SQLITE_TRACE_STMT,
            [](unsigned, void* count, void*, void*) {
                ++*static_cast<int*>(count);
                return 0;
            },
            &m_count);
    }
    ~StatementCount() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    int count() const { return m_count; }

  private:
    sqlite3* m_db;
    int m_count = 0;
};

} // namespace

// What the cloud holds or is owed of a day's blocks is asked for the day, not row by row: a year's rebuild
// asks it for every day, and a query per row was most of its time.
TEST(CloudHeld, ADaysRowsAreLookedUpTogetherWithTheSameAnswerAsOneByOne) {
    QTemporaryDir dir;
    AppRepository repository(dir.path());
    SqliteDatabase& db = repository.database();
    CloudHeld held(db);
    CloudOutbox outbox(db);
    std::vector<QString> ids;
    std::set<QString> expected;
    // A day's worth and more of blocks, in every state a row can be in.
    for (int i = 0; i < 1200; ++i) {
        const QString id = QStringLiteral("row-%1").arg(i, 4, 10, QLatin1Char('0'));
        ids.push_back(id);
        switch (i % 6) {
        case 0: // the cloud holds it
            held.hold(kUser, kApps, id);
            expected.insert(id);
            break;
        case 1: // owed to the cloud
            outbox.owe(kUser, kApps, id, CloudOutbox::Action::upsert, QStringLiteral("{}"));
            expected.insert(id);
            break;
        case 2: // owed only if the cloud holds another row, which is not known yet
            outbox.oweIfHeld(kUser, kApps, id, QStringLiteral("elsewhere"), CloudOutbox::Action::upsert,
                             QStringLiteral("{}"));
            break;
        case 3: // another account's
            held.hold(QStringLiteral("u2"), kApps, id);
            outbox.owe(QStringLiteral("u2"), kApps, id, CloudOutbox::Action::upsert, QStringLiteral("{}"));
            break;
        case 4: // another table's
            held.hold(kUser, QStringLiteral("hourly_category_aggregates"), id);
            break;
        default: // recorded here only
            break;
        }
    }
    ids.push_back(QString());   // a row without an id
    ids.push_back(ids.front()); // asked twice

    std::set<QString> known;
    {
        const StatementCount statements(db);
        known = AggregateCloudLedger::knownToCloud<HourlyAppAggregate>(db, kUser, ids);
        // 1,200 ids in pages of at most 500, for each of the two tables.
        EXPECT_LE(statements.count(), 6);
    }
    EXPECT_EQ(known, expected);
    EXPECT_EQ(held.heldOf(kUser, kApps, {ids[0], ids[1], ids[3], QString()}), std::set<QString>{ids[0]});
    EXPECT_TRUE(held.heldOf(kUser, kApps, {}).empty());
}

} // namespace cloud_held_test
