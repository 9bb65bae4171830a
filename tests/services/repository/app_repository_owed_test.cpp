// An owed change is one entry per account, table and row in one records file, and only the answer to that
// entry's own latest body ends it: direct writes and owed ones of a row never cross, a records file put in
// place of another is not ended by the old one's jobs, a pulled row's later changes are owed, a stale task
// is reverted from the row as it is then, and the answers heard before a quit are kept.
#include "services/repository/app_repository.h"

#include "fakes/app_starts.h"
#include "fakes/held_http_sender.h"
#include "services/repository/cloud_held.h"
#include "services/repository/data_preferences.h"
#include "services/shell/app_config.h"
#include "services/tasks/task_service.h"

#include <QDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace app_repository_owed_test {

namespace {

using Json = nlohmann::ordered_json;

// Sign-ins go to the backend; with `holding`, every table write waits for the test's answer.
class MaybeHeld final : public HttpSender {
  public:
    explicit MaybeHeld(std::shared_ptr<HttpSender> backend) : m_backend(std::move(backend)) {}
    HeldHttpSender held;
    bool holding = false;

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        if (!holding || request.method == "GET" || request.url.path().startsWith(QLatin1String("/auth/v1")))
            co_return co_await m_backend->send(std::move(request));
        co_return co_await held.send(std::move(request));
    }

  private:
    std::shared_ptr<HttpSender> m_backend;
};

// A signed-in account under cloud sync, sessions included, with its records and queue; `start` is a
// start of the application on the same files.
struct Start : AppStarts {
    AppConfig savedConfig = AppConfig::instance();
    DataStoragePreference saved = DataPreferences::current();
    QString user;
    std::shared_ptr<MaybeHeld> sender = std::make_shared<MaybeHeld>(stack.authenticated);

    Start() {
        AppConfig config = savedConfig;
        config.syncSessions = true;
        AppConfig::initialize(config);
        DataPreferences::setCurrent(DataStoragePreference::cloudSync);
        network = sender;
        user = stack.signIn().user.id;
        start();
    }
    ~Start() {
        repository.reset();
        DataPreferences::setCurrent(saved);
        AppConfig::initialize(savedConfig);
    }
    void handOver() {
        repository->handOverOwed(user);
        awaitTask(repository->handedOver());
    }
    void offline(const QByteArray& path) { stack.backend.dropPath(path); }
    // Back online: the queue's passes send what it holds, one job each, until it is empty.
    void online() {
        stack.backend.clearFailures();
        HttpJobStore& jobs = queue->client()->store();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                stack.clock->advanceSeconds(6);
                return jobs.all().empty();
            },
            30000));
        awaitTask(repository->handedOver());
    }
    const Json& cloudRows(const QString& table) { return stack.backend.tables().rows(table); }
    std::optional<Json> cloudRow(const QString& table, const QString& id) {
        for (const Json& row : cloudRows(table))
            if (RepositoryRemote::idText(row) == id)
                return row;
        return std::nullopt;
    }
    // Writes through the repository without a network: the caller hears the queue's error.
    template <typename T> void writeOffline(const T& record) {
        try {
            awaitTask(repository->upsert(record));
        } catch (const std::exception&) {
        }
    }
};

Task task(const QString& user, const QString& title, const QString& status, DateTime end) {
    return Task(Task::Params{.id = QStringLiteral("task-1"),
                             .userId = user,
                             .title = title,
                             .status = status,
                             .scheduledStart = end.addSeconds(-3600),
                             .scheduledEnd = end,
                             .createdAt = end.addDays(-3),
                             .updatedAt = end.addDays(-3)});
}

AppSession session(const QString& user, int minutes) {
    const DateTime start = DateTime::local(2026, 3, 2, 8, 0);
    return AppSession(AppSession::Params{.id = QStringLiteral("session-1"),
                                         .userId = user,
                                         .appName = QStringLiteral("Editor"),
                                         .windowTitle = QStringLiteral("notes.txt"),
                                         .startTime = start,
                                         .endTime = start.addSeconds(60 * minutes),
                                         .durationSeconds = 60 * minutes});
}

} // namespace

// Offline, a change owed through the outbox (a stale task reverted at a start, a running session
// re-classified) is on its way in the queue when a direct write of the same row (the user's edit, the
// tracker extending the session) takes its job's place. Back online, and at the next start, the cloud
// ends with the direct write, as the records do: the older body is never sent after it.
TEST(RepositoryOwed, ADirectWriteTakesThePlaceOfTheOwedChangeOfItsRow) {
    const DateTime yesterday = DateTime::local(2026, 3, 1, 17, 0);
    struct Case {
        const char* name;
        QString table;
        QByteArray path;
        std::function<void(Start&)> owe;
        std::function<void(Start&)> write;
        std::function<bool(const Json&)> isNewer;
    };
    const std::vector<Case> cases = {
        {"task",
         QStringLiteral("tasks"),
         "/rest/v1/tasks",
         [&](Start& s) {
             awaitTask(s.repository->upsertAllOwing(s.user, std::vector<Task>{task(s.user, QStringLiteral("Older"),
                                                                                    QStringLiteral("backlog"), yesterday)}));
         },
         [&](Start& s) { s.writeOffline(task(s.user, QStringLiteral("Newer"), QStringLiteral("backlog"), yesterday)); },
         [](const Json& row) { return row["title"] == "Newer"; }},
        {"session",
         QStringLiteral("sessions"),
         "/rest/v1/sessions",
         [](Start& s) { awaitTask(s.repository->upsertAllOwing(s.user, std::vector<AppSession>{session(s.user, 5)})); },
         [](Start& s) { s.writeOffline(session(s.user, 30)); },
         [](const Json& row) { return row["duration_seconds"] == 1800; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start s;
        s.handOver(); // what the cloud holds is recorded while online
        s.offline(c.path);
        c.owe(s);
        awaitTask(s.repository->handedOver());
        ASSERT_FALSE(s.queue->client()->store().all().empty()) << "the owed change waits in the queue";
        c.write(s);
        s.online();
        ASSERT_TRUE(s.cloudRows(c.table).size() == 1 && c.isNewer(s.cloudRows(c.table).front()));

        s.start();
        s.handOver();
        ASSERT_EQ(s.cloudRows(c.table).size(), 1u);
        EXPECT_TRUE(c.isNewer(s.cloudRows(c.table).front())) << s.cloudRows(c.table).front().dump();
        EXPECT_EQ(s.repository->cloudOutbox().size(), 0);
    }
}

// An owed change's job waits in the queue when the records file is replaced (started afresh: the file
// moved aside, the queue kept). The new file owes another change, under the same key as the old one's;
// the old job's answer does not end it, and it reaches the cloud.
TEST(RepositoryOwed, AnOldJobsAnswerEndsNothingOfARecordsFilePutInItsPlace) {
    const DateTime yesterday = DateTime::local(2026, 3, 1, 17, 0);
    Start s;
    s.offline("/rest/v1/tasks");
    awaitTask(s.repository->upsertAllOwing(
        s.user, std::vector<Task>{task(s.user, QStringLiteral("Of the old file"), QStringLiteral("backlog"), yesterday)}));
    awaitTask(s.repository->handedOver());
    ASSERT_EQ(s.queue->client()->store().all().size(), 1u);

    s.repository.reset();
    const QString records = QDir(s.dir.path()).filePath(AppRepository::kDatabaseFileName);
    ASSERT_TRUE(QFile::rename(records, records + QStringLiteral(".aside")));
    QFile::remove(records + QStringLiteral("-wal"));
    QFile::remove(records + QStringLiteral("-shm"));
    s.start();
    Task other = task(s.user, QStringLiteral("Of the new file"), QStringLiteral("backlog"), yesterday);
    other.id = QStringLiteral("task-2");
    {
        SqliteTransaction transaction(s.repository->database());
        s.repository->localStore().upsert(other);
        s.repository->oweUpsert(s.user, other);
        transaction.commit();
    }
    s.online(); // the old job goes, and its answer is kept
    ASSERT_TRUE(s.cloudRow(QStringLiteral("tasks"), QStringLiteral("task-1")));
    EXPECT_EQ(s.repository->cloudOutbox().size(), 1) << "the new file's change is still owed";

    s.handOver();
    EXPECT_TRUE(s.cloudRow(QStringLiteral("tasks"), QStringLiteral("task-2")));
    EXPECT_EQ(s.repository->cloudOutbox().size(), 0);
}

// Another computer added a block to the cloud after this one recorded what the cloud holds; a pull
// brings it. Changed here later (a rebuild owes a change only of a row the cloud holds), then deleted:
// both reach the cloud.
TEST(RepositoryOwed, APulledBlocksLaterChangeAndDeletionReachTheCloud) {
    Start s;
    s.handOver(); // what the cloud holds is recorded: no block yet
    const QString table = QStringLiteral("hourly_category_aggregates");
    const QString id = QStringLiteral("block-1");
    const Json pulled = {{"id", id.toStdString()},
                         {"user_id", s.user.toStdString()},
                         {"hour", "2026-03-01T09:00:00.000Z"},
                         {"duration_seconds", 600},
                         {"switch_count", 1}};
    s.stack.backend.tables().rows(table) = Json::array({pulled});
    awaitTask(s.repository->get<HourlyCategoryAggregate>(ReadPolicy::awaitRemoteWhenNoneExist));
    ASSERT_EQ(s.repository->localStore().get<HourlyCategoryAggregate>().size(), 1u);

    Json changed = pulled;
    changed["duration_seconds"] = 900;
    const auto oweIfHeld = [&](CloudOutbox::Action action, const Json& row) {
        SqliteTransaction transaction(s.repository->database());
        s.repository->cloudOutbox().oweIfHeld(s.user, table, id, id, action, QString::fromStdString(row.dump()));
        transaction.commit();
    };
    oweIfHeld(CloudOutbox::Action::upsert, changed);
    s.handOver();
    ASSERT_TRUE(s.cloudRow(table, id));
    EXPECT_EQ((*s.cloudRow(table, id))["duration_seconds"], 900);

    oweIfHeld(CloudOutbox::Action::remove, Json::object());
    s.handOver();
    EXPECT_FALSE(s.cloudRow(table, id));
    EXPECT_EQ(s.repository->cloudOutbox().size(), 0);
}

// The user renames a stale task after the start read the stale tasks and before their revert is
// written (the write is held by the records file's check): the rename stays, only the status goes back to
// the backlog, and the cloud gets both.
TEST(RepositoryOwed, AStaleTaskIsRevertedFromTheRowAsItIsThen) {
    Start s;
    const DateTime yesterday = s.stack.clock->now().addDays(-1);
    s.repository->localStore().upsert(task(s.user, QStringLiteral("Planned"), QStringLiteral("scheduled"), yesterday));
    TaskService service(s.repository, {}, [user = s.user] { return std::optional<QString>(user); }, s.stack.clock);
    AsyncResult<void> checked;
    s.repository->holdWritesUntil(checked);
    QCoro::Task<std::vector<Task>> reverting = service.revertStaleScheduledTasks();
    {
        SqliteDatabase window(QDir(s.dir.path()).filePath(AppRepository::kDatabaseFileName));
        LocalStore(window).upsert(task(s.user, QStringLiteral("Renamed"), QStringLiteral("scheduled"), yesterday));
    }
    checked.setValue();
    const std::vector<Task> reverted = awaitTask(std::move(reverting));
    ASSERT_EQ(reverted.size(), 1u);
    const std::vector<Task> local = s.repository->localStore().get<Task>();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local.front().title, QStringLiteral("Renamed"));
    EXPECT_EQ(local.front().status, QStringLiteral("backlog"));

    awaitTask(s.repository->handedOver());
    const std::optional<Json> cloud = s.cloudRow(QStringLiteral("tasks"), QStringLiteral("task-1"));
    ASSERT_TRUE(cloud);
    EXPECT_EQ((*cloud)["title"], "Renamed");
    EXPECT_EQ((*cloud)["status"], "backlog");
}

// A run hands three changes over; the cloud answers two (the upserts, sent together) while the third
// (a delete) is still on its way, and the application quits: the two answers are kept, and the next
// start sends neither again.
TEST(RepositoryOwed, TheAnswersHeardBeforeAQuitAreKept) {
    Start s;
    s.handOver(); // the record of what the cloud holds is filled before
    s.sender->holding = true;
    const QString table = QStringLiteral("categories");
    {
        SqliteTransaction transaction(s.repository->database());
        for (int id = 100; id < 103; ++id)
            s.repository->cloudOutbox().owe(s.user, table, QString::number(id),
                                            id < 102 ? CloudOutbox::Action::upsert : CloudOutbox::Action::remove,
                                            QString::fromStdString(Json{{"id", id},
                                                                        {"user_id", s.user.toStdString()},
                                                                        {"display_name", "Owed"},
                                                                        {"color_hex", "#3366ff"}}
                                                                       .dump()));
        transaction.commit();
    }
    s.repository->handOverOwed(s.user);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.sender->held.pending() == 2; }, 20000));
    s.sender->held.answer(0, 201);
    // The answered jobs leave the queue's file together; their answers are told once they are gone.
    HttpJobStore& jobs = s.queue->client()->store();
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs.all().size() == 1 && s.repository->cloudAnswersToKeep() == 2; }, 20000));

    awaitTask(s.repository->keepHeardAnswers()); // the quit
    EXPECT_EQ(s.repository->cloudOutbox().size(), 1) << "the third is still on its way";
    s.sender->holding = false;
    s.start();
    s.handOver();
    const auto sent = [&](int id) {
        int count = 0;
        for (const auto& request : s.stack.backend.requestsTo("POST", "/rest/v1/categories"))
            count += request.body.contains("\"id\":" + QByteArray::number(id)) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(sent(100) + sent(101), 0) << "answered before the quit";
}

} // namespace app_repository_owed_test
