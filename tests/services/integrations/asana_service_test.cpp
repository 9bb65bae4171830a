#include "services/integrations/asana_service.h"

#include "import_service_fixture.h"

#include <gtest/gtest.h>

namespace asana_service_test {

namespace {
using F = FakeTrackerApis;
} // namespace

TEST(AsanaService, TasksAreAskedPerWorkspaceAndOnlyTheProfileTellsThatTheTokenWasRevoked) {
    ImportServiceFixture f;
    auto asana = f.make<AsanaService>();
    ASSERT_TRUE(awaitTask(asana->connect(QString(), F::kAsanaToken)));

    // No workspace: the profile alone.
    f.apis.server().clearRequests();
    EXPECT_TRUE(awaitTask(asana->fetchImportableCards()).empty());
    EXPECT_EQ(f.apis.server().requests().size(), 1u);

    f.apis.asanaWorkspaces = {{{"gid", "w 1"}}};
    f.apis.server().clearRequests();
    awaitTask(asana->fetchImportableCards());
    EXPECT_EQ(f.apis.requestsTo("GET", "/api/1.0/tasks").at(0).rawTarget,
              QByteArray("/api/1.0/tasks?assignee=me&workspace=w+1&completed_since=now"
                         "&opt_fields=name%2Cnotes%2Cdue_on%2Cpermalink_url%2Cprojects.name"));

    f.apis.server().on("GET", "/api/1.0/tasks", ScriptedResponse::json(401, "{}"));
    EXPECT_EQ(ImportServiceFixture::importFailure(asana->fetchImportableCards()).message(),
              QStringLiteral("Asana API error 401"));
    EXPECT_TRUE(awaitTask(asana->isConnected()));
}

} // namespace asana_service_test
