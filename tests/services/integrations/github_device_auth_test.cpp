#include "services/integrations/github_device_auth.h"

#include "fakes/await_task.h"
#include "fakes/fake_http_server.h"
#include "fakes/manual_clock.h"
#include "fakes/qstring_printer.h"
#include "services/integrations/net/api_client.h"

#include <QTest>

#include <gtest/gtest.h>

namespace github_device_auth_test {

namespace {

using Json = nlohmann::ordered_json;
using Waits = std::vector<qint64>;

ScriptedResponse answer(const Json& body, int status = 200) {
    return ScriptedResponse::json(status, QByteArray::fromStdString(body.dump()));
}

ScriptedResponse error(const char* code, std::optional<int> interval = std::nullopt) {
    Json body{{"error", code}};
    if (interval)
        body["interval"] = *interval;
    return answer(body);
}

Json deviceCode(std::optional<int> interval = 5) {
    Json body{{"device_code", "3584d83530557fdd1f46af8289938c8ef79f9dc5"},
              {"user_code", "WDJB-MJHT"},
              {"verification_uri", "https://github.com/login/device"},
              {"expires_in", 900}};
    if (interval)
        body["interval"] = *interval;
    return body;
}

QCoro::Task<std::optional<QString>> tokenOf(PendingAuthorization pending) {
    co_return co_await *pending.token;
}

struct GithubDeviceAuthTest : ::testing::Test {
    FakeHttpServer github;
    Waits waits;
    // Records each wait and returns at once.
    GithubDeviceAuth auth{std::make_shared<HttpClient>(),
                          [this](std::chrono::seconds s) -> QCoro::Task<void> {
                              waits.push_back(s.count());
                              co_return;
                          },
                          QUrl(github.baseUrl()), QStringLiteral("Iv1.fakeclient")};

    std::optional<QString> signIn(std::vector<ScriptedResponse> tokenAnswers, Json device = deviceCode()) {
        github.on("POST", "/login/device/code", answer(device));
        github.onSequence("POST", "/login/oauth/access_token", std::move(tokenAnswers));
        return awaitTask(tokenOf(awaitTask(auth.begin())));
    }
    std::size_t polls() const { return github.requestsTo("POST", "/login/oauth/access_token").size(); }
};

} // namespace

TEST_F(GithubDeviceAuthTest, PollsAtGithubsPaceUntilTheTokenComes) {
    github.on("POST", "/login/device/code", answer(deviceCode()));
    github.onSequence("POST", "/login/oauth/access_token",
                      {error("authorization_pending"), error("slow_down"), error("authorization_pending"),
                       answer(Json{{"access_token", "gho_16C7e42F292c6912E7710c838347Ae178B4a"},
                                   {"token_type", "bearer"}})});
    const PendingAuthorization pending = awaitTask(auth.begin());
    EXPECT_EQ(pending.userCode, QStringLiteral("WDJB-MJHT"));
    EXPECT_EQ(pending.address, QUrl(QStringLiteral("https://github.com/login/device")));
    EXPECT_EQ(awaitTask(tokenOf(pending)), QStringLiteral("gho_16C7e42F292c6912E7710c838347Ae178B4a"));
    EXPECT_EQ(waits, (Waits{5, 5, 10, 10}));

    const RecordedRequest device = github.requestsTo("POST", "/login/device/code").at(0);
    EXPECT_EQ(device.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(device.body, QByteArray("client_id=Iv1.fakeclient&scope=repo"));
    const RecordedRequest poll = github.requestsTo("POST", "/login/oauth/access_token").at(0);
    EXPECT_EQ(poll.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(formFields(poll.body),
              (std::map<QString, QString>{{"client_id", "Iv1.fakeclient"},
                                          {"device_code", "3584d83530557fdd1f46af8289938c8ef79f9dc5"},
                                          {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}}));
}

TEST_F(GithubDeviceAuthTest, SlowDownTakesGithubsIntervalElseFiveSecondsMore) {
    EXPECT_EQ(signIn({error("slow_down"), error("slow_down"), answer(Json{{"access_token", "t"}})}),
              QStringLiteral("t"));
    EXPECT_EQ(waits, (Waits{5, 10, 15}));

    waits.clear();
    EXPECT_EQ(signIn({error("slow_down", 20), answer(Json{{"access_token", "t"}})}, deviceCode(std::nullopt)),
              QStringLiteral("t"));
    EXPECT_EQ(waits, (Waits{5, 20}));
}

TEST_F(GithubDeviceAuthTest, ARefusalExpiryOrAnythingUnexpectedEndsWithoutAToken) {
    const std::vector<std::pair<const char*, ScriptedResponse>> endings{
        {"expired_token", error("expired_token")},
        {"access_denied", error("access_denied")},
        {"no error at all", answer(Json{{"token_type", "bearer"}})},
        {"another status", answer(Json{{"error", "x"}}, 500)},
        {"not JSON", ScriptedResponse{200, {}, "<html>", false}},
        {"no answer", ScriptedResponse::dropped()},
    };
    for (const auto& [name, ending] : endings) {
        waits.clear();
        github.clearRequests();
        EXPECT_EQ(signIn({error("authorization_pending"), ending}), std::nullopt) << name;
        // (A dropped connection may be tried again by the HTTP client itself.)
        EXPECT_GE(polls(), 2u) << name;
        EXPECT_EQ(waits.size(), 2u) << name;
    }
    // A JSON answer that is no object is a failure of the sign-in itself.
    github.on("POST", "/login/device/code", answer(deviceCode()));
    github.on("POST", "/login/oauth/access_token", ScriptedResponse::json(200, "[1]"));
    EXPECT_THROW(awaitTask(tokenOf(awaitTask(auth.begin()))), ApiFormatError);
}

TEST_F(GithubDeviceAuthTest, PollingStopsWhenTheDeviceCodeHasExpired) {
    Json device = deviceCode();
    device["expires_in"] = 12;
    EXPECT_EQ(signIn({error("authorization_pending")}, device), std::nullopt);
    EXPECT_EQ(polls(), 2u); // at 5 s and 10 s; at 15 s the code is dead
}

TEST_F(GithubDeviceAuthTest, AFailedStartIsAnExceptionWithItsReason) {
    struct Case {
        const char* name;
        ScriptedResponse answer;
        QString text;
    };
    Json withoutUserCode = deviceCode();
    withoutUserCode.erase("user_code");
    Json foreignPage = deviceCode();
    foreignPage["verification_uri"] = "file:///etc/passwd";
    const Case cases[] = {
        {"500", answer(Json::object(), 500), "GithubDeviceAuthException: device-code request failed (500)"},
        {"no user code", answer(withoutUserCode),
         "GithubDeviceAuthException: malformed device-code response"},
        {"not a web page", answer(foreignPage), "GithubDeviceAuthException: malformed device-code response"},
        {"not JSON", ScriptedResponse{200, {}, "oops", false},
         "GithubDeviceAuthException: malformed device-code response"},
    };
    for (const Case& c : cases) {
        github.on("POST", "/login/device/code", c.answer);
        try {
            awaitTask(auth.begin());
            ADD_FAILURE() << c.name;
        } catch (const GithubDeviceAuthException& e) {
            EXPECT_EQ(e.toString(), c.text) << c.name;
        }
    }
    EXPECT_TRUE(github.requestsTo("POST", "/login/oauth/access_token").empty());
    github.on("POST", "/login/device/code", ScriptedResponse::dropped());
    EXPECT_THROW(awaitTask(auth.begin()), HttpTransportError);
}

TEST(GithubDeviceAuth, CancelTakesEffectAtTheEndOfTheWaitWithoutAnotherRequest) {
    FakeHttpServer github;
    auto clock = std::make_shared<ManualClock>();
    GithubDeviceAuth auth(std::make_shared<HttpClient>(), GithubDeviceAuth::timerDelay(clock),
                          QUrl(github.baseUrl()), QStringLiteral("Iv1.fakeclient"));
    github.on("POST", "/login/device/code", answer(deviceCode()));
    github.on("POST", "/login/oauth/access_token", error("authorization_pending"));
    const PendingAuthorization pending = awaitTask(auth.begin());

    clock->advanceSeconds(5);
    processEvents();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !github.requestsTo("POST", "/login/oauth/access_token").empty(); }));
    ASSERT_EQ(github.requestsTo("POST", "/login/oauth/access_token").size(), 1u);
    // The answer said "pending": the next wait has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->activeTimerCount() == 1; }));
    pending.cancel();
    processEvents();
    EXPECT_FALSE(pending.token->isDone());
    clock->advanceSeconds(5);
    EXPECT_EQ(awaitTask(tokenOf(pending)), std::nullopt);
    EXPECT_EQ(github.requestsTo("POST", "/login/oauth/access_token").size(), 1u);
}

} // namespace github_device_auth_test
