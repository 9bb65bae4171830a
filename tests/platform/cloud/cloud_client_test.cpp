/*
 * Runs a CloudClient against a scripted backend and checks both ends of each call: the request the
 * backend recorded and the rows or error the caller got back. The fixture's tests fill the
 * backend's table or script an answer, await one task, then read the last recorded request, so a
 * check on it has to come before the next call. The large-answer test builds its own client over a
 * sender that holds each request until the test answers it, which lets it look at the task between
 * the answer's arrival and its end.
 */
#include "platform/cloud/cloud_client.h"

#include "fakes/cloud_stack.h"
#include "fakes/held_http_sender.h"
#include "fakes/manual_clock.h"
#include "platform/credentials/credential_store.h"
#include "platform/cloud/cloud_errors.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace cloud_client_test {

namespace {

using Json = nlohmann::ordered_json;

class CloudClientTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so rows, scripted failures and the signed-in
    // session don't carry over.
    CloudStack stack;
    // A reference to the backend's own rows: assigning to it replaces the table, and reading it
    // after a call shows what that call left.
    Json& sessions() { return stack.backend.tables().rows(QStringLiteral("app_sessions")); }
};

TEST_F(CloudClientTest, FetchSpeaksTheFilterLanguageAndSendsTheKeyOrTheToken) {
    sessions() = Json::array(
        {Json{{"id", "a"},
              {"user_id", "u1"},
              {"start_time", "2026-03-02T09:00:00.000"},
              {"app_name", "R&D = fun"}},
         Json{
             {"id", "b"}, {"user_id", "u1"}, {"start_time", "2026-03-02T10:00:00.000"}, {"app_name", "Mail"}},
         Json{{"id", "c"},
              {"user_id", "u2"},
              {"start_time", "2026-03-02T11:00:00.000"},
              {"app_name", "Mail"}}});
    // user_id drops c, gte keeps a although its time equals the bound, and the descending order
    // puts b (10:00) before a (09:00). The limit of 5 cuts nothing here.
    const Json rows = awaitTask(stack.cloud->from(QStringLiteral("app_sessions"))
                                    .select(QStringLiteral("id,app_name"))
                                    .eq(QStringLiteral("user_id"), QStringLiteral("u1"))
                                    .filter(QStringLiteral("start_time"), QStringLiteral("gte"),
                                            QStringLiteral("2026-03-02T09:00:00.000"))
                                    .order(QStringLiteral("start_time"), false)
                                    .limit(5)
                                    .fetch());
    EXPECT_EQ(rows, Json::parse(R"([{"id":"b","app_name":"Mail"},{"id":"a","app_name":"R&D = fun"}])"));
    const RecordedRequest get = stack.backend.requests().back();
    EXPECT_EQ(get.method, "GET");
    // The parameters stand in the order of the builder calls. Colons inside a value are escaped as
    // %3A, while the comma between the selected columns stays as it is.
    EXPECT_EQ(get.query, "select=id,app_name&user_id=eq.u1&start_time=gte.2026-03-02T09%3A00%3A00.000&order="
                         "start_time.desc&limit=5");
    // Nobody has signed in yet, so the publishable key goes out twice, as the apikey and as the
    // bearer token.
    EXPECT_EQ(get.header("apikey"), stack.backend.publishableKey().toUtf8());
    EXPECT_EQ(get.header("Authorization"), "Bearer " + stack.backend.publishableKey().toUtf8());

    // Outside text stays a value, whatever characters it holds.
    const Json odd = awaitTask(stack.cloud->from(QStringLiteral("app_sessions"))
                                   .eq(QStringLiteral("app_name"), QStringLiteral("R&D = fun"))
                                   .fetch());
    // An unescaped & would end the filter after "R" and match no row. The assertion stops the test
    // there, before odd[0] is read from an empty array.
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0]["id"], "a");
    const Json some = awaitTask(stack.cloud->from(QStringLiteral("app_sessions"))
                                    .in(QStringLiteral("id"), {QStringLiteral("a"), QStringLiteral("c")})
                                    .fetch());
    EXPECT_EQ(some.size(), 2u);

    // From here on the bearer is the session's access token, so the checks on the bare key have to
    // come before the sign-in.
    const CloudSession session = stack.signIn();
    awaitTask(stack.cloud->from(QStringLiteral("app_sessions")).fetch());
    EXPECT_EQ(stack.backend.requests().back().header("Authorization"),
              "Bearer " + session.accessToken.toUtf8());
}

// A year of blocks comes as tens of megabytes: the answer is read on a thread of its own, so the window's
// thread is free as soon as it arrives (tens of milliseconds of reading are left to the thread, not the
// turn); a small answer is read at once; a broken one still fails the fetch.
TEST(CloudTableQueryAnswers, ALargeAnswerIsReadOffTheWindowsThread) {
    const auto sender = std::make_shared<HeldHttpSender>();
    const auto cloud = std::make_shared<CloudClient>(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("key"), sender,
                                                     std::make_shared<InMemoryCredentialStore>(),
                                                     std::make_shared<ManualClock>());
    Json many = Json::array();
    // Each row takes some 37 bytes as JSON, so the 30000 rows make about 1.1 MB.
    for (int i = 0; i < 30000; ++i)
        many.push_back(Json{{"id", QStringLiteral("row-%1").arg(i).toStdString()}, {"app_name", "XTerm"}});
    const struct {
        QByteArray body;
        // Whether the task has ended after one delivery of posted events, before the loop is
        // turned any further.
        bool readAtOnce;
        std::size_t rows;
    } cases[] = {{QByteArray::fromStdString(many.dump()), false, 30000},
                 {QByteArrayLiteral(R"([{"id":"a"}])"), true, 1},
                 {QByteArrayLiteral(""), true, 0}};
    for (const auto& c : cases) {
        QCoro::Task<Json> fetched = cloud->from(QStringLiteral("hourly_app_aggregates")).fetch();
        // The task starts running when it is called, without being awaited. Turning the loop until
        // one request is pending makes sure there is one to answer, and the last index in held is
        // the newest.
        ASSERT_TRUE(runUntil([&] { return sender->pending() == 1; }));
        sender->answerWith(sender->held.size() - 1, 200, c.body);
        // The answer reaches the fetch in the event loop's next turn: a small one is read there and then.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(fetched.isReady(), c.readAtOnce) << c.body.size();
        const Json rows = awaitTask(std::move(fetched));
        // A null Json also has size 0, so the size check alone would let null pass for an empty
        // answer.
        ASSERT_TRUE(rows.is_array());
        EXPECT_EQ(rows.size(), c.rows);
    }
    QByteArray broken = QByteArray::fromStdString(many.dump());
    // Takes off the closing "}]", so the fault shows only after all the rows were read, and the
    // text is still as good as full size.
    broken.chop(2);
    QCoro::Task<Json> fetched = cloud->from(QStringLiteral("hourly_app_aggregates")).fetch();
    ASSERT_TRUE(runUntil([&] { return sender->pending() == 1; }));
    sender->answerWith(sender->held.size() - 1, 200, broken);
    EXPECT_THROW(awaitTask(std::move(fetched)), nlohmann::json::parse_error);
}

TEST_F(CloudClientTest, DeleteNeedsAFilterAndRemovesTheMatchingRow) {
    sessions() = Json::array({Json{{"id", "a"}}, Json{{"id", "b"}}});
    awaitTask(stack.cloud->from(QStringLiteral("app_sessions"))
                  .eq(QStringLiteral("id"), QStringLiteral("a"))
                  .remove());
    EXPECT_EQ(stack.backend.requests().back().method, "DELETE");
    EXPECT_EQ(stack.backend.requests().back().query, "id=eq.a");
    EXPECT_EQ(sessions(), Json::array({Json{{"id", "b"}}}));
    // Without a filter the call fails with a logic_error rather than a request error, and the row
    // still there afterwards shows that nothing was deleted.
    EXPECT_THROW(awaitTask(stack.cloud->from(QStringLiteral("app_sessions")).remove()), std::logic_error);
    EXPECT_EQ(sessions().size(), 1u);
}

TEST_F(CloudClientTest, ErrorAnswersBecomeShortErrorsWithTheBackendsMessage) {
    stack.backend.failPath(
        "/rest/v1/app_sessions", 400, 1,
        R"({"code":"42703","message":"column app_sessions.nope does not exist","details":null})");
    try {
        awaitTask(stack.cloud->from(QStringLiteral("app_sessions"))
                      .eq(QStringLiteral("nope"), QStringLiteral("1"))
                      .fetch());
        // FAIL() records the failure and returns from the test; it throws nothing that the catch
        // below could take for the expected error.
        FAIL() << "expected an error";
    } catch (const CloudRequestError& e) {
        // The status is that of the HTTP answer, while the code and the text come out of its JSON
        // body.
        EXPECT_EQ(e.status(), 400);
        EXPECT_EQ(e.code(), QStringLiteral("42703"));
        EXPECT_STREQ(e.what(), "column app_sessions.nope does not exist");
    }
    // This body is not JSON, so it has no message field to take. The token text begins after 5000
    // other bytes, far beyond the 210 the error's text may have.
    stack.backend.failPath("/rest/v1/app_sessions", 500, 1,
                           QByteArray(5000, 'x') + R"( "access_token":"SECRET")");
    try {
        awaitTask(stack.cloud->from(QStringLiteral("app_sessions")).fetch());
        FAIL() << "expected an error";
    } catch (const CloudRequestError& e) {
        EXPECT_LE(std::strlen(e.what()), 210u);
    }
}

TEST_F(CloudClientTest, FunctionsAreCalledWithTheUserAndTheirAnswerComesBack) {
    // Stays empty if the handler never runs, which the comparison with the user's id below then
    // reports.
    std::optional<QString> seenUser;
    stack.backend.onFunction(QStringLiteral("categorize-app"), [&](const RecordedRequest& request,
                                                                   const std::optional<QString>& user) {
        seenUser = user;
        const Json body = Json::parse(request.body.toStdString());
        // Echoing a field of the request shows in one answer that the body went out and that the
        // reply came back.
        return ScriptedResponse::json(200, QByteArray::fromStdString(Json{{"echo", body["app"]}}.dump()));
    });
    const CloudSession session = stack.signIn();
    const CloudFunctionResponse answer =
        awaitTask(stack.cloud->invokeFunction(QStringLiteral("categorize-app"), Json{{"app", "Code"}}));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json(), (Json{{"echo", "Code"}}));
    EXPECT_EQ(seenUser, session.user.id);
    EXPECT_EQ(stack.backend.requests().back().path, "/functions/v1/categorize-app");

    try {
        // No handler is registered under this name, and the backend's 404 has to arrive as an
        // exception, not as a response with that status.
        awaitTask(stack.cloud->invokeFunction(QStringLiteral("missing")));
        FAIL() << "expected an error";
    } catch (const CloudRequestError& e) {
        EXPECT_EQ(e.status(), 404);
    }
}

} // namespace

} // namespace cloud_client_test
