#include "services/integrations/net/api_client.h"

#include "fakes/await_task.h"
#include "fakes/fake_http_server.h"

#include <gtest/gtest.h>

namespace api_client_test {

namespace {

struct ApiClientTest : ::testing::Test {
    FakeHttpServer service;
    FakeHttpServer elsewhere;
    ApiClient api{std::make_shared<HttpClient>(), QUrl(service.baseUrl())};
};

} // namespace

TEST_F(ApiClientTest, OutsideIdsAndQueryValuesAreEncodedInOrder) {
    const QUrl url =
        api.url(QStringLiteral("/calendars/") + ApiClient::pathSegment(QStringLiteral("a/b?c#d@e f")) +
                    QStringLiteral("/events"),
                {{QStringLiteral("q"), QStringLiteral("is:starred")},
                 {QStringLiteral("timeMin"), QStringLiteral("2026-03-02T08:00:00.000+01:00")},
                 {QStringLiteral("pageToken"), QStringLiteral("a&b=c")}});
    service.on("GET", "/calendars/a%2Fb%3Fc%23d%40e%20f/events", ScriptedResponse::json(200, "{}"));
    EXPECT_EQ(awaitTask(api.get(url, QStringLiteral("t"))).status, 200);
    const RecordedRequest& sent = service.requests().at(0);
    EXPECT_EQ(sent.path, QByteArray("/calendars/a%2Fb%3Fc%23d%40e%20f/events"));
    EXPECT_EQ(sent.queryItems(),
              (std::vector<std::pair<QString, QString>>{
                  {QStringLiteral("q"), QStringLiteral("is:starred")},
                  {QStringLiteral("timeMin"), QStringLiteral("2026-03-02T08:00:00.000+01:00")},
                  {QStringLiteral("pageToken"), QStringLiteral("a&b=c")}}));
    EXPECT_EQ(sent.header("Authorization"), QByteArray("Bearer t"));
}

TEST_F(ApiClientTest, ABearerTokenGoesToTheServiceOnlyAndRedirectsAreFollowedOnlyThere) {
    // An address from an answer that points elsewhere is refused before anything is sent.
    EXPECT_THROW(
        awaitTask(api.get(QUrl(elsewhere.baseUrl() + QStringLiteral("/next")), QStringLiteral("secret"))),
        ForeignAddressError);
    EXPECT_TRUE(elsewhere.requests().empty());

    service.on("GET", "/moved", {302, {{"Location", "/here"}}, {}, false});
    service.on("GET", "/here", ScriptedResponse::json(200, R"({"ok":true})"));
    EXPECT_EQ(awaitTask(api.get(api.url(QStringLiteral("/moved")), QStringLiteral("secret"))).status, 200);
    EXPECT_EQ(service.requestsTo("GET", "/here").at(0).header("Authorization"), QByteArray("Bearer secret"));

    service.on("GET", "/away",
               {307, {{"Location", (elsewhere.baseUrl() + QStringLiteral("/steal")).toUtf8()}}, {}, false});
    const HttpResponse away = awaitTask(api.get(api.url(QStringLiteral("/away")), QStringLiteral("secret")));
    EXPECT_EQ(away.status, 307); // answered as it came
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(ApiClientTest, NoAnswerIsATransportFailureAndAnErrorAnswerIsAnAnswer) {
    service.on("GET", "/boom", ScriptedResponse::json(500, R"({"error":"x"})"));
    EXPECT_EQ(awaitTask(api.get(api.url(QStringLiteral("/boom")), QStringLiteral("t"))).status, 500);

    service.on("GET", "/drop", ScriptedResponse::dropped());
    try {
        awaitTask(api.get(
            api.url(QStringLiteral("/drop"), {{QStringLiteral("access_token"), QStringLiteral("leak")}}),
            QStringLiteral("t")));
        FAIL() << "no failure";
    } catch (const HttpTransportError& e) {
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("leak")));
    }
}

TEST_F(ApiClientTest, AnUnreadableAnswerNamesWhatWasReadButNotTheBody) {
    for (const QByteArray& body :
         {QByteArray(R"({"access_token":"ya29.secret",)"), QByteArray("[\"ya29.secret\"]")}) {
        try {
            ApiClient::jsonObject(HttpResponse{200, {}, body}, QStringLiteral("Token answer"));
            FAIL() << "no failure for " << body.toStdString();
        } catch (const ApiFormatError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Token answer: the answer is not a JSON object"));
        }
    }
}

} // namespace api_client_test
