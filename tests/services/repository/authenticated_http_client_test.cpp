#include "services/repository/authenticated_http_client.h"

#include "fakes/cloud_stack.h"
#include "fakes/fake_http_server.h"
#include "fakes/log_capture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace authenticated_http_client_test {

namespace {

using Json = nlohmann::ordered_json;

TEST(AuthenticatedHttpClient, AReplayedJobCarriesTheCurrentToken) {
    CloudStack stack;
    const CloudSession queuedWith = stack.signIn();
    stack.backend.failPath("/rest/v1/categories", 503);
    EXPECT_THROW(awaitTask(stack.cloud->from(QStringLiteral("categories")).upsert(Json{{"id", 12}})),
                 std::exception);
    const CloudSession current = awaitTask(stack.cloud->auth().refreshSession());
    ASSERT_NE(current.accessToken, queuedWith.accessToken);

    stack.backend.clearFailures();
    stack.backend.clearRequests();
    stack.queue->start();
    stack.clock->advanceSeconds(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack.jobs().all().empty(); }, 5000));
    ASSERT_EQ(stack.backend.requests().size(), 1u);
    EXPECT_EQ(stack.backend.requests()[0].header("Authorization"), "Bearer " + current.accessToken.toUtf8());
    EXPECT_EQ(stack.backend.requests()[0].header("apikey"), stack.backend.publishableKey().toUtf8());
}

TEST(AuthenticatedHttpClient, AnExpiredSessionIsRefreshedOnceForConcurrentRequests) {
    CloudStack stack;
    stack.signIn();
    stack.clock->advanceSeconds(3600);
    stack.backend.clearRequests();

    std::vector<QCoro::Task<Json>> reads;
    for (int i = 0; i < 3; ++i)
        reads.push_back(stack.cloud->from(QStringLiteral("categories")).fetch());
    for (auto& read : reads)
        EXPECT_EQ(awaitTask(std::move(read)), Json::array());

    EXPECT_EQ(stack.backend.refreshCount(), 1);
    const QByteArray bearer = "Bearer " + stack.cloud->auth().currentSession()->accessToken.toUtf8();
    const auto gets = stack.backend.requestsTo("GET", "/rest/v1/categories");
    ASSERT_EQ(gets.size(), 3u);
    for (const RecordedRequest& get : gets)
        EXPECT_EQ(get.header("Authorization"), bearer);
}

TEST(AuthenticatedHttpClient, AFailedRefreshSendsTheRequestAsItWasAndLogs) {
    LogCapture log;
    CloudStack stack;
    const CloudSession old = stack.signIn();
    stack.clock->advanceSeconds(3600);
    stack.backend.failPath("/auth/v1/token", 500);
    EXPECT_THROW(awaitTask(stack.cloud->from(QStringLiteral("categories")).fetch()), std::exception);
    EXPECT_TRUE(log.contains(
        AppLogger::Level::warning,
        QStringLiteral("[AuthenticatedHttpClient] Error updating offline request auth headers")));
    EXPECT_EQ(stack.backend.requestsTo("GET", "/rest/v1/categories").at(0).header("Authorization"),
              "Bearer " + old.accessToken.toUtf8());
}

TEST(AuthenticatedHttpClient, SetsOnlyTheHeadersARequestHasAndLeavesAuthenticationRequestsAlone) {
    CloudStack stack;
    const CloudSession session = stack.signIn();
    FakeHttpServer server;
    server.setFallback([](const RecordedRequest&) { return ScriptedResponse{200, {}, "ok", false}; });

    awaitTask(stack.authenticated->send(
        {"GET", QUrl(server.baseUrl() + "/rest/v1/a"), {{"authorization", "Bearer stale"}}, {}}));
    awaitTask(
        stack.authenticated->send({"GET", QUrl(server.baseUrl() + "/rest/v1/b"), {{"apikey", "old"}}, {}}));
    awaitTask(stack.authenticated->send({"POST",
                                         QUrl(server.baseUrl() + "/auth/v1/token"),
                                         {{"Authorization", "Bearer stale"}, {"apikey", "old"}},
                                         {}}));

    const auto& requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + session.accessToken.toUtf8());
    EXPECT_FALSE(requests[0].header("apikey"));
    EXPECT_EQ(requests[1].header("apikey"), stack.backend.publishableKey().toUtf8());
    EXPECT_FALSE(requests[1].header("Authorization"));
    EXPECT_EQ(requests[2].header("Authorization"), QByteArray("Bearer stale"));
    EXPECT_EQ(requests[2].header("apikey"), QByteArray("old"));
}

TEST(AuthenticatedHttpClient, ErrorAnswersAreLoggedShortAndWithoutCredentialsButReachTheCallerWhole) {
    LogCapture log;
    FakeHttpServer server;
    const QByteArray body =
        R"({"message":"not found","access_token":"SECRET-TOKEN","pad":")" + QByteArray(4000, 'p') + "\"}";
    server.on("GET", "/rest/v1/x", ScriptedResponse::json(404, body));
    server.on("GET", "/rest/v1/ok", ScriptedResponse::json(200, "[]"));
    AuthenticatedHttpClient client(std::make_shared<HttpClientSender>(), QStringLiteral("key"),
                                   [] { return nullptr; });

    const HttpResponse answer = awaitTask(
        client.send({"GET", QUrl(server.baseUrl() + "/rest/v1/x?apikey=SECRET-KEY&id=eq.1"), {}, {}}));
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.body, body);
    ASSERT_EQ(log.lines().size(), 1u);
    const QString line = log.lines()[0].second;
    EXPECT_TRUE(line.startsWith(QStringLiteral(
        "[AuthenticatedHttpClient] Supabase error response: status 404 for GET http://127.0.0.1:")));
    EXPECT_TRUE(line.contains(QStringLiteral("\nBody: {\"message\":\"not found\"")));
    EXPECT_FALSE(line.contains(QStringLiteral("SECRET")));
    EXPECT_LT(line.size(), 700);

    awaitTask(client.send({"GET", QUrl(server.baseUrl() + "/rest/v1/ok"), {}, {}}));
    EXPECT_EQ(log.lines().size(), 1u);
}

} // namespace

} // namespace authenticated_http_client_test
