#include "services/tracking/unsaved_sessions_writer.h"

#include "fakes/cloud_stack.h"
#include "services/repository/app_repository.h"
#include "services/repository/repository_remote.h"
#include "tracker_fixture.h"
#include "utils/uuid.h"

#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace unsaved_sessions_writer_test {

// Under cloud sync and offline, a sign-out (with the queue's reset) in the middle of a write-back: the
// sessions written back meanwhile are sent under no other account, and every one of them reaches the cloud
// after the account signs in again.
TEST(UnsavedSessionsWriterTest, SessionsWrittenBackAroundASignOutReachTheCloudAfterTheNextSignIn) {
    tracker_fixture::SessionsToTheCloud toCloud;
    CloudStack stack;
    QTemporaryDir dir;
    AppRepository repository(dir.path(), std::make_unique<RepositoryRemote>(stack.cloud, stack.queue));
    const QString user = stack.signIn().user.id;
    std::optional<QString> current = user;
    UnsavedSessionsWriter writer({repository, [&current] { return current; }, [] { return false; }});
    std::set<QString> ids;
    const auto batch = [&](int hour) {
        std::vector<AppSession> sessions;
        for (int minute = 0; minute < 30; minute += 10) {
            const DateTime start = DateTime::local(2026, 3, 2, hour, minute);
            sessions.push_back(AppSession({.id = Uuid::v4(),
                                           .userId = user,
                                           .appName = QStringLiteral("Code"),
                                           .startTime = start,
                                           .endTime = start.addSeconds(600),
                                           .durationSeconds = 600}));
            ids.insert(*sessions.back().id);
        }
        return sessions;
    };
    const QString table = adapterFor<AppSession>().mapping().cloudTable;
    const auto cloudIds = [&] {
        std::set<QString> found;
        for (const auto& row : stack.backend.tables().rows(table))
            found.insert(QString::fromStdString(row.value("id", std::string())));
        return found;
    };

    // Offline; then the sign-out as the application makes it: the queue is reset.
    stack.backend.dropPath("/rest/v1/sessions");
    awaitTask(writer.storeBatch(batch(9)));
    awaitTask(repository.handedOver());
    awaitTask(repository.clearOfflineQueue());
    awaitTask(stack.cloud->auth().signOut());
    current.reset();
    awaitTask(writer.storeBatch(batch(10)));
    awaitTask(writer.storeBatch(batch(11)));
    awaitTask(repository.handedOver());
    EXPECT_LT(cloudIds().size(), ids.size());

    // The account's next start hands over what it owes.
    stack.backend.clearFailures();
    stack.signIn();
    current = user;
    repository.handOverOwed(user);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cloudIds() == ids; }, 10000))
        << cloudIds().size() << " of " << ids.size() << " sessions in the cloud";
    awaitTask(repository.handedOver());
    EXPECT_EQ(repository.cloudOutbox().size(), 0);
}

} // namespace unsaved_sessions_writer_test
