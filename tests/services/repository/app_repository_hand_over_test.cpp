#include "services/repository/app_repository.h"

#include "fakes/app_starts.h"
#include "fakes/busy_job_store.h"
#include "fakes/held_http_sender.h"
#include "fakes/sqlite_write_meter.h"
#include "fakes/tables_written.h"
#include "services/repository/data_preferences.h"


#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace app_repository_hand_over_test {

namespace {

using Json = nlohmann::ordered_json;
const QString kTable = QStringLiteral("categories");

Json categoryRow(const QString& user, int id) {
    return Json{{"id", id},
                {"user_id", user.toStdString()},
                {"display_name", "In the cloud"},
                {"color_hex", "#3366ff"},
                {"is_focus_category", false},
                {"is_work_category", false},
                {"enable_idle_detection", false},
                {"is_distraction_category", false}};
}

// A signed-in account under cloud sync with its records and queue; `start` is a start of the application
// on the same files.
struct Start : AppStarts {
    DataStoragePreference saved = DataPreferences::current();
    QString user;

    Start() {
        DataPreferences::setCurrent(DataStoragePreference::cloudSync);
        user = stack.signIn().user.id;
        start();
    }
    ~Start() {
        repository.reset();
        DataPreferences::setCurrent(saved);
    }
    HttpJobStore& jobs() { return queue->client()->store(); }
    // `count` categories owed to the cloud in one local transaction, every third a deletion.
    std::set<QString> owe(int count) {
        std::set<QString> ids;
        SqliteTransaction transaction(repository->database());
        for (int i = 0; i < count; ++i) {
            const QString id = QString::number(100 + i);
            Json row = categoryRow(user, 100 + i);
            row["display_name"] = "Owed";
            repository->cloudOutbox().owe(user, kTable, id,
                                          i % 3 == 2 ? CloudOutbox::Action::remove : CloudOutbox::Action::upsert,
                                          QString::fromStdString(row.dump()));
            ids.insert(id);
        }
        transaction.commit();
        return ids;
    }
    // How many writes of each row the cloud received.
    std::map<QString, int> cloudWrites() {
        std::map<QString, int> writes;
        // A request may carry many rows (an array, an "in" list of ids): each row counts.
        for (const auto& request : stack.backend.requestsTo("POST", "/rest/v1/categories")) {
            const auto body = Json::parse(request.body.toStdString(), nullptr, false);
            for (const Json& row : body.is_array() ? body : Json::array({body}))
                if (row.is_object() && row.contains("id"))
                    ++writes[QString::fromStdString(row["id"].dump())];
        }
        for (const auto& request : stack.backend.requestsTo("DELETE", "/rest/v1/categories")) {
            const QString condition =
                QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
            if (condition.startsWith(QLatin1String("in.(")))
                for (QString id : condition.mid(4, condition.size() - 5).split(QLatin1Char(',')))
                    ++writes[id.remove(QLatin1Char('"'))];
            else
                ++writes[condition.mid(3)];
        }
        return writes;
    }
    void handOver() {
        repository->handOverOwed(user);
        awaitTask(repository->handedOver());
    }
};

std::set<QString> idsIn(const Json& rows) {
    std::set<QString> ids;
    for (const Json& row : rows)
        ids.insert(QString::fromStdString(row["id"].dump()));
    return ids;
}

std::map<QString, int> once(const std::set<QString>& ids) {
    std::map<QString, int> writes;
    for (const QString& id : ids)
        writes[id] = 1;
    return writes;
}

} // namespace

// The process ends between the steps of a hand-over (the queue's jobs stored; the outbox cleared): the
// next start sends every owed change exactly once.
TEST(RepositoryHandOver, AKillAtAnyStepNeitherLosesNorRepeatsAnOwedChange) {
    for (const AppRepository::HandOverStep step :
         {AppRepository::HandOverStep::jobsHeld, AppRepository::HandOverStep::entriesMarked}) {
        SCOPED_TRACE(int(step));
        Start s;
        const std::set<QString> ids = s.owe(12);
        s.repository->cutHandOverAfter(step);
        s.handOver();
        EXPECT_TRUE(s.cloudWrites().empty()) << "nothing goes out before the hand-over is done";

        s.start();
        s.handOver();
        EXPECT_EQ(s.cloudWrites(), once(ids));
        EXPECT_EQ(s.repository->cloudOutbox().size(), 0);
        EXPECT_TRUE(s.jobs().all().empty());
    }
}

// The process ends after a round released its jobs and before it sent them: the next start sends them
// at its first hand-over, not one per pass of the queue behind everything else.
TEST(RepositoryHandOver, JobsReleasedAndNotSentBeforeAKillGoAtTheNextStart) {
    Start s;
    const std::set<QString> ids = s.owe(12);
    s.repository->cutHandOverAfter(AppRepository::HandOverStep::entriesMarked);
    s.handOver();
    std::vector<std::int64_t> held;
    for (const HttpJob& job : s.jobs().heldJobs(s.user))
        held.push_back(job.id);
    ASSERT_EQ(held.size(), ids.size());
    s.jobs().release(held, 0, {});
    ASSERT_TRUE(s.cloudWrites().empty());

    s.start();
    s.handOver();
    EXPECT_EQ(s.cloudWrites(), once(ids));
    EXPECT_TRUE(s.jobs().all().empty());
}

// Offline, the account owes four writes and two deletions of rows the cloud holds; it signs out as the
// application does (the queue is reset) and signs in again: all six reach the cloud, and a pull brings
// none of the deleted rows back.
TEST(RepositoryHandOver, WhatWasOwedAtAnOfflineSignOutReachesTheCloudAfterTheNextSignIn) {
    Start s;
    Json& cloudRows = s.stack.backend.tables().rows(kTable);
    cloudRows = Json::array({categoryRow(s.user, 102), categoryRow(s.user, 105)});
    s.owe(6); // 102 and 105 deleted
    s.stack.backend.dropPath("/rest/v1/categories");
    s.handOver();
    EXPECT_FALSE(s.jobs().all().empty());

    awaitTask(s.repository->clearOfflineQueue());
    awaitTask(s.cloud->auth().signOut());
    s.stack.backend.clearFailures();
    s.signIn();
    s.handOver();
    EXPECT_EQ(idsIn(s.stack.backend.tables().rows(kTable)),
              (std::set<QString>{QStringLiteral("100"), QStringLiteral("101"), QStringLiteral("103"),
                                 QStringLiteral("104")}));
    EXPECT_EQ(s.repository->cloudOutbox().size(), 0);

    const std::vector<Category> pulled =
        awaitTask(s.repository->get<Category>(ReadPolicy::awaitRemoteWhenNoneExist));
    std::set<QString> local;
    for (const Category& category : pulled)
        local.insert(QString::number(*category.id));
    EXPECT_EQ(local.count(QStringLiteral("102")) + local.count(QStringLiteral("105")), 0u);
}

// A round of owed changes costs the queue's file one transaction (one sync to disk), not one per change.
TEST(RepositoryHandOver, ARoundOfOwedChangesIsStoredInTheQueueInOneTransaction) {
    Start s;
    s.owe(40);
    int commits = 0;
    HttpJobStore& jobs = s.jobs();
    const auto hook = [&](int (*callback)(void*), void* argument) {
        jobs.waitFor([&] { sqlite3_commit_hook(jobs.database().handle(), callback, argument); });
    };
    hook(
        [](void* count) {
            ++*static_cast<int*>(count);
            return 0;
        },
        &commits);
    // Nothing is released, so nothing is sent: only the hand-over's own writes of the queue count.
    s.repository->cutHandOverAfter(AppRepository::HandOverStep::entriesMarked);
    s.handOver();
    hook(nullptr, nullptr);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(jobs.all().size(), 40u);
    EXPECT_EQ(s.repository->cloudOutbox().size(), 40); // owed until the cloud answers
}

// The cloud's answers to a run's hand-over are kept together, not one commit each: every keeping logs
// again the leaves of CloudHeld and the outbox where the answered ids lie, all over their indexes.
TEST(RepositoryHandOver, TheAnswersToARunAreKeptInFewCommits) {
    Start s;
    const std::set<QString> ids = s.owe(300);
    s.handOver(); // the first run fills the record of what the cloud holds: not measured
    ASSERT_EQ(s.repository->cloudOutbox().size(), 0);
    {
        SqliteTransaction transaction(s.repository->database());
        for (const QString& id : ids)
            s.repository->cloudOutbox().owe(s.user, kTable, id, CloudOutbox::Action::upsert,
                                            QString::fromStdString(categoryRow(s.user, id.toInt()).dump()));
        transaction.commit();
    }
    SqliteWriteMeter meter(s.dir.filePath(AppRepository::kDatabaseFileName));
    s.start(); // the records' connections opened after the meter: theirs are counted
    meter.reset();
    s.handOver();
    EXPECT_EQ(s.repository->cloudOutbox().size(), 0);
    EXPECT_EQ(s.cloudWrites().size(), ids.size());
    // Two rounds (of 200 and 100) mark their entries; the answers come in one commit: the queue's clock,
    // which times the wait for a quiet cloud, does not move.
    EXPECT_LE(meter.figures().logCommits, 10);
}

// The queue's disk busy (a slow sync of its file): the hand-over neither writes the records on the
// window's connection nor waits for the queue there, and the window can still tell whether the records
// are kept only here.
TEST(RepositoryHandOver, NeverWritesOnTheWindowsConnectionNorWaitsForTheQueue) {
    Start s;
    const std::set<QString> ids = s.owe(10);
    BusyJobStore busy(s.jobs());
    QSet<QString> written;
    {
        const TablesWritten window(s.repository->database());
        s.repository->handOverOwed(s.user);
        EXPECT_TRUE(s.repository->holdsRecordsOnlyHere()); // the owed changes
        EXPECT_TRUE(BusyJobStore::turns(100));
        EXPECT_FALSE(busy.release());
        awaitTask(s.repository->handedOver());
        written = window.tables;
    }
    EXPECT_FALSE(written.contains(QStringLiteral("CloudOutbox")));
    EXPECT_EQ(s.cloudWrites(), once(ids));
    EXPECT_EQ(s.repository->cloudOutbox().size(), 0);
    EXPECT_FALSE(s.repository->holdsRecordsOnlyHere());
}

// A write of the same row with the same values waits in the queue already (stored while the backend was
// unreachable) when a round releases its job: the job gives way to the waiting one, whose answer ends the
// owed change. Nothing stays on its way with no job to answer it.
TEST(RepositoryHandOver, AJobGivingWayToAnIdenticalOneIsAnsweredWithIt) {
    Start s;
    const Category category = adapterFor<Category>().fromSupabase(categoryRow(s.user, 100));
    s.stack.backend.dropPath("/rest/v1/categories");
    awaitTask(s.repository->pushUpsert(category));
    ASSERT_EQ(s.jobs().all().size(), 1u);
    s.stack.backend.clearFailures();
    {
        SqliteTransaction transaction(s.repository->database());
        s.repository->oweUpsert(s.user, category);
        transaction.commit();
    }
    s.handOver();
    EXPECT_EQ(idsIn(s.stack.backend.tables().rows(kTable)), std::set<QString>{QStringLiteral("100")});
    EXPECT_TRUE(s.jobs().all().empty());
    EXPECT_EQ(s.repository->cloudOutbox().size(), 0) << "the owed change was answered";
}

namespace {

// Sign-ins go to the backend; every table request waits for the test's answer.
class HeldTables final : public HttpSender {
  public:
    explicit HeldTables(std::shared_ptr<HttpSender> backend) : m_backend(std::move(backend)) {}
    HeldHttpSender held;

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        if (request.url.path().startsWith(QLatin1String("/auth/v1")))
            co_return co_await m_backend->send(std::move(request));
        // The record of what the cloud holds is filled from its ids: it holds none.
        if (request.method == "GET" && request.url.query().startsWith(QLatin1String("select=id&")))
            co_return HttpResponse{200, {}, QByteArrayLiteral("[]")};
        co_return co_await held.send(std::move(request));
    }
    // The held request whose method and query match, once it has been sent.
    std::optional<std::size_t> find(const QByteArray& method, const QString& query) const {
        for (std::size_t i = 0; i < held.held.size(); ++i)
            if (held.held[i].request.method == method && held.held[i].request.url.query().contains(query) &&
                !held.held[i].answer->isDone())
                return i;
        return std::nullopt;
    }

  private:
    std::shared_ptr<HttpSender> m_backend;
};

} // namespace

// A pull fetched the row before its deletion reached the cloud and stores what it fetched after the cloud
// has answered the deletion, while the round that handed it still releases its other jobs: the row stays
// deleted here.
TEST(RepositoryHandOver, APullRacingARoundsReleaseNeverBringsADeletedRowBack) {
    const DataStoragePreference saved = DataPreferences::current();
    DataPreferences::setCurrent(DataStoragePreference::cloudSync);
    CloudStack stack;
    const QString user = stack.signIn().user.id;
    const auto tables = std::make_shared<HeldTables>(stack.authenticated);
    QTemporaryDir dir;
    const auto queue = OfflineQueue::create(dir.filePath(OfflineQueue::kDatabaseFileName), tables,
                                            stack.backend.publishableKey(), stack.clock, stack.clock);
    queue->client()->store().open();
    const auto cloud = std::make_shared<CloudClient>(stack.backend.baseUrl(), stack.backend.publishableKey(),
                                                     queue->client(), std::make_shared<InMemoryCredentialStore>(),
                                                     stack.clock);
    awaitTask(cloud->auth().signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("Secret-1")));
    auto repository =
        std::make_unique<AppRepository>(dir.filePath(QStringLiteral("records")), std::make_unique<RepositoryRemote>(cloud, queue));
    {
        SqliteTransaction transaction(repository->database());
        // Deletions between upserts: none goes in a request with its neighbours, many are on their way.
        for (int id = 99; id < 140; ++id)
            if (id % 2 == 1)
                repository->cloudOutbox().owe(user, kTable, QString::number(id), CloudOutbox::Action::remove);
            else
                repository->cloudOutbox().owe(user, kTable, QString::number(id), CloudOutbox::Action::upsert,
                                              QString::fromStdString(categoryRow(user, id).dump()));
        transaction.commit();
    }
    // The round's release waits while many of its deletions are on their way.
    repository->handOverOwed(user);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tables->held.pending() >= std::size_t(OfflineQueueClient::kHandedOnTheirWay); }, 10000));
    awaitTask(repository->get<Category>()); // answers locally; the pull waits for the cloud
    ASSERT_TRUE(QTest::qWaitFor([&] { return tables->find("GET", QStringLiteral("user_id")).has_value(); }, 10000));
    const std::size_t fetch = *tables->find("GET", QStringLiteral("user_id"));

    const std::optional<std::size_t> deletion = tables->find("DELETE", QStringLiteral("id=eq.99"));
    ASSERT_TRUE(deletion);
    tables->held.answer(*deletion, 204);
    // Kept once the cloud is quiet a moment, by the queue's clock.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            stack.clock->advance(CloudHandOver::kKeepWhenQuiet);
            return repository->cloudOutbox().size() < 41;
        },
        10000));
    tables->held.answerWith(fetch, 200,
                            QByteArray::fromStdString(Json::array({categoryRow(user, 99), categoryRow(user, 300)}).dump()));
    const auto local = [&](int id) {
        return repository->localStore().get<Category>(LocalQuery::whereEquals(QStringLiteral("id"), std::int64_t(id)));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !local(300).empty(); }, 10000));
    EXPECT_TRUE(local(99).empty());

    tables->held.autoStatus = [](const HttpRequest&) { return 204; };
    tables->held.answerAll(204);
    awaitTask(repository->handedOver());
    repository.reset();
    DataPreferences::setCurrent(saved);
}

} // namespace app_repository_hand_over_test
