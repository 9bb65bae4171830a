#include "services/repository/app_repository.h"

#include "fakes/busy_job_store.h"
#include "fakes/cloud_stack.h"
#include "fakes/tables_written.h"
#include "services/repository/data_preferences.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace app_repository_hand_over_test {

namespace {

using Json = nlohmann::ordered_json;
const QString kTable = QStringLiteral("categories");

// A signed-in account under cloud sync with its records and queue; `start` is a start of the application
// on the same files.
struct Start {
    DataStoragePreference saved = DataPreferences::current();
    CloudStack stack;
    QTemporaryDir dir;
    QString user;
    std::unique_ptr<AppRepository> repository;

    Start() {
        DataPreferences::setCurrent(DataStoragePreference::cloudSync);
        user = stack.signIn().user.id;
        start();
    }
    ~Start() {
        repository.reset();
        DataPreferences::setCurrent(saved);
    }
    void start() {
        repository.reset();
        repository = std::make_unique<AppRepository>(dir.path(),
                                                     std::make_unique<RepositoryRemote>(stack.cloud, stack.queue));
    }
    // `count` categories owed to the cloud in one local transaction, every third a deletion.
    std::set<QString> owe(int count) {
        std::set<QString> ids;
        SqliteTransaction transaction(repository->database());
        for (int i = 0; i < count; ++i) {
            const QString id = QString::number(100 + i);
            const Json row{{"id", 100 + i},          {"user_id", user.toStdString()}, {"display_name", "Owed"},
                           {"color_hex", "#3366ff"}, {"is_focus_category", false}};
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
        for (const auto& request : stack.backend.requestsTo("POST", "/rest/v1/categories")) {
            const auto row = Json::parse(request.body.toStdString(), nullptr, false);
            const Json& first = row.is_array() && !row.empty() ? row.front() : row;
            if (first.is_object() && first.contains("id"))
                ++writes[QString::fromStdString(first["id"].dump())];
        }
        for (const auto& request : stack.backend.requestsTo("DELETE", "/rest/v1/categories"))
            ++writes[QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("id")).mid(3)];
        return writes;
    }
    void handOver() {
        repository->handOverOwed(user);
        awaitTask(repository->handedOver());
    }
};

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
         {AppRepository::HandOverStep::jobsHeld, AppRepository::HandOverStep::outboxCleared}) {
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
        EXPECT_TRUE(s.stack.jobs().all().empty());
    }
}

// The process ends after a round released its jobs and before it sent them: the next start sends them
// at its first hand-over, not one per pass of the queue behind everything else.
TEST(RepositoryHandOver, JobsReleasedAndNotSentBeforeAKillGoAtTheNextStart) {
    Start s;
    const std::set<QString> ids = s.owe(12);
    s.repository->cutHandOverAfter(AppRepository::HandOverStep::outboxCleared);
    s.handOver();
    std::vector<std::int64_t> held;
    for (const HttpJob& job : s.stack.jobs().heldJobs(s.user))
        held.push_back(job.id);
    ASSERT_EQ(held.size(), ids.size());
    s.stack.jobs().release(held, 0, {});
    ASSERT_TRUE(s.cloudWrites().empty());

    s.start();
    s.handOver();
    EXPECT_EQ(s.cloudWrites(), once(ids));
    EXPECT_TRUE(s.stack.jobs().all().empty());
}

// A round of owed changes costs the queue's file one transaction (one sync to disk), not one per change.
TEST(RepositoryHandOver, ARoundOfOwedChangesIsStoredInTheQueueInOneTransaction) {
    Start s;
    s.owe(40);
    int commits = 0;
    HttpJobStore& jobs = s.stack.jobs();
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
    s.repository->cutHandOverAfter(AppRepository::HandOverStep::outboxCleared);
    s.handOver();
    hook(nullptr, nullptr);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(jobs.all().size(), 40u);
    EXPECT_EQ(s.repository->cloudOutbox().size(), 0);
}

// The queue's disk busy (a slow sync of its file): the hand-over neither writes the records on the
// window's connection nor waits for the queue there, and the window can still tell whether the records
// are kept only here.
TEST(RepositoryHandOver, NeverWritesOnTheWindowsConnectionNorWaitsForTheQueue) {
    Start s;
    const std::set<QString> ids = s.owe(10);
    BusyJobStore busy(s.stack.jobs());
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

} // namespace app_repository_hand_over_test
