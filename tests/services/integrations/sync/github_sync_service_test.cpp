/*
 * Runs the GitHub sync service against a fake tracker API and a local task repository, checking
 * both the requests it sends and the tasks it leaves behind. The fixture fills the fake with just
 * over one page of issues and links local tasks to them by ids such as ada/plan#101. A test then
 * pulls, pushes or deletes, and judges a pull by reading the stored tasks back. Where a failure is
 * needed, a scripted handler takes over the answers of the fake.
 */
#include "services/integrations/sync/github_sync_service.h"

#include "sync_fixture.h"

#include <gtest/gtest.h>

namespace github_sync_service_test {

namespace {

using Json = nlohmann::ordered_json;
using F = FakeTrackerApis;

// The repository name travels inside each issue because one listing covers several repositories;
// name and number together give the id a task is linked by.
Json issue(int number, const char* repo = "ada/plan") {
    return {{"number", number},
            {"title", "Issue " + std::to_string(number)},
            {"state", "open"},
            {"repository", {{"full_name", repo}}}};
}

struct GithubFixture : SyncFixture {
    GithubFixture() {
        secret("github_token", F::kGithubToken);
        preferences->setString(GithubSyncService::kRepoKey, "ada/plan");
        // At 100 issues a page, number 101 falls on page two, so a pull that stops after one page
        // misses it.
        for (int number = 1; number <= 101; ++number)
            apis.githubIssues.push_back(issue(number));
    }
    // One text serves as task id and as event id, so a test can look the task up by its issue. The
    // title Local differs from the titles in the fake, which shows whether a pull has written to
    // the task.
    Task linkedTo(const QString& remoteId) {
        return awaitTask(repository->upsert(Task({.id = remoteId,
                                                  .title = QStringLiteral("Local"),
                                                  .status = TaskStatus(TaskStatus::backlog).name(),
                                                  .externalProvider = QStringLiteral("github"),
                                                  .externalEventId = remoteId,
                                                  .externalSyncedAt = at(2, 8)})));
    }
    // Built before the constructor body runs, so the token and repository set there reach the
    // service only if it reads them when called.
    std::shared_ptr<GithubSyncService> github = std::make_shared<GithubSyncService>(context());
};

} // namespace

TEST(GithubSyncService, EveryPageOfIssuesIsReadAndAFailedPageUnlinksNothing) {
    GithubFixture f;
    f.apis.githubIssues.push_back(issue(7, "ada/other"));
    Json pullRequest = issue(500);
    pullRequest["pull_request"] = Json::object();
    f.apis.githubIssues.push_back(pullRequest);
    f.linkedTo("ada/plan#101");
    f.linkedTo("ada/other#101"); // another repository's issue of the same number does not match
    f.linkedTo("ada/plan#500");  // nor does a pull request
    awaitTask(f.github->pullRemoteChanges());
    EXPECT_EQ(f.stored("ada/plan#101").title, QStringLiteral("Issue 101"));
    EXPECT_FALSE(f.stored("ada/other#101").externalProvider);
    EXPECT_FALSE(f.stored("ada/plan#500").externalProvider);
    const auto pages = f.apis.requestsTo("GET", "/issues");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages.at(1).query, QByteArray("filter=assigned&state=all&per_page=100&page=2"));

    f.linkedTo("ada/plan#100");
    f.apis.server().onHandler("GET", "/issues", [&](const RecordedRequest& request) {
        if (formFields(request.query)[QStringLiteral("page")] == QLatin1String("2"))
            return ScriptedResponse::json(502, "{}");
        Json first = Json::array();
        // Page one is full, so page two is asked for, and its numbers 1001 to 1100 match no linked
        // task. Issues 100 and 101 are thus absent from what was read, and only the failed page
        // keeps their tasks linked.
        for (int number = 1; number <= 100; ++number)
            first.push_back(issue(number + 1000));
        return ScriptedResponse::json(200, QByteArray::fromStdString(first.dump()));
    });
    awaitTask(f.github->pullRemoteChanges());
    EXPECT_EQ(f.stored("ada/plan#100").externalProvider, QStringLiteral("github"));
    EXPECT_EQ(f.stored("ada/plan#101").externalProvider, QStringLiteral("github"));
}

TEST(GithubSyncService, RepositoriesOnOfferAndIdsThatDoNotSplit) {
    GithubFixture f;
    f.apis.githubRepos = {{{"full_name", "ada/plan"}}, {{"full_name", "ada/notes"}}};
    EXPECT_EQ(awaitTask(f.github->fetchSyncTargets()), (QStringList{"ada/plan", "ada/notes"}));
    EXPECT_EQ(f.apis.requestsTo("GET", "/user/repos").at(0).query,
              QByteArray("per_page=100&sort=updated&affiliation=owner%2Ccollaborator"));

    f.apis.server().clearRequests();
    // None of these gives a repository and a number: the first has no #, the second has x after
    // it, the third has two. The tasks are linked to github all the same, so the shape of the id
    // alone must stop the request.
    for (const char* id : {"ada/plan", "ada/plan#x", "a#1#2"})
        awaitTask(f.github->pushDeletedTask(f.linkedTo(QString::fromLatin1(id))));
    EXPECT_TRUE(f.apis.server().requests().empty());
}

TEST(GithubSyncService, ANewIssueIsAssignedToTheConnectedUserSoTheNextPullKeepsItsTask) {
    GithubFixture f;
    f.preferences->setString(QStringLiteral("github_username"), QStringLiteral("ada-gh"));
    Task task = awaitTask(f.repository->upsert(Task({.id = QStringLiteral("t1"),
                                                     .title = QStringLiteral("Write"),
                                                     .status = TaskStatus(TaskStatus::scheduled).name(),
                                                     .scheduledStart = at(3, 10),
                                                     .scheduledEnd = at(3, 11)})));
    task = awaitTask(f.github->pushScheduledTask(task));
    ASSERT_EQ(task.externalProvider, QStringLiteral("github"));
    const auto created = f.apis.requestsTo("POST", "/repos/ada/plan/issues");
    ASSERT_EQ(created.size(), 1u);
    // A missing assignees key yields null here, so the comparison fails instead of throwing.
    EXPECT_EQ(Json::parse(created.at(0).body.toStdString()).value("assignees", Json()),
              Json::array({"ada-gh"}));

    f.clock->advanceSeconds(60);
    // The pull lists with filter=assigned, and a linked task whose issue is absent from a complete
    // listing loses its link. An issue created without an assignee would run into exactly that.
    awaitTask(f.github->pullRemoteChanges());
    const Task pulled = f.stored("t1");
    EXPECT_EQ(pulled.externalEventId, task.externalEventId);
    EXPECT_EQ(pulled.status, QStringLiteral("scheduled"));
    EXPECT_EQ(pulled.scheduledStart, at(3, 10));
    EXPECT_EQ(pulled.scheduledEnd, at(3, 11));
}

} // namespace github_sync_service_test
