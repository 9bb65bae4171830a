/*
 * Checks how tracked events travel from the client's queue to an HTTP endpoint, using two local
 * fake servers that stand for two key regions. The key picks the server, a manual clock sets
 * timestamps, flush times and session age, and awaiting flush() lets a test look at the queue and
 * the received requests afterwards. The last two tests go through AptabaseAnalyticsClient, whose
 * hosted client is shared static state and has to be reset after each test.
 */
#include "services/telemetry/analytics_client.h"

#include "fakes/await_task.h"
#include "fakes/fake_http_server.h"
#include "fakes/manual_clock.h"
#include "services/telemetry/analytics_service.h"
#include "services/telemetry/aptabase_analytics_client.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace analytics_client_test {

namespace {

using Json = nlohmann::ordered_json;
using std::chrono::minutes;
using std::chrono::seconds;

// Fixed values let the systemProps of a sent event be compared as exact text, whatever machine
// runs the test.
AnalyticsClient::SystemProperties fixedSystem() {
    AnalyticsClient::SystemProperties system;
    system.isDebug = false;
    system.locale = QStringLiteral("de-DE");
    system.osName = QStringLiteral("Windows");
    system.osVersion = QStringLiteral("11");
    system.appVersion = QStringLiteral("1.0.0");
    system.appBuildNumber = QStringLiteral("7");
    system.sdkVersion = QStringLiteral("quarn-analytics@1.0.0");
    return system;
}

class AnalyticsClientTest : public ::testing::Test {
protected:
    // Only this server answers by default; a test that sends to otherRegion has to register a
    // route there itself.
    void SetUp() override { server.on("POST", "/api/v0/events", {200, {}, "", false}); }
    // Initialisation outlives a test because it is static, and a second initialisation keeps the
    // first client. Without the reset, a later test would go on using this test's client.
    void TearDown() override { AptabaseAnalyticsClient::reset(); }

    AnalyticsClient::Options options(const QString& key) {
        AnalyticsClient::Options o;
        o.appKey = key;
        // Both regions point at local servers, so a wrong choice of region shows up as a request
        // in the other one.
        o.regionHosts = {{QStringLiteral("US"), otherRegion.baseUrl()}, {QStringLiteral("EU"), server.baseUrl()}};
        o.system = fixedSystem();
        return o;
    }
    // One clock fills both clock parameters, so a single advance moves everything the client
    // measures.
    std::unique_ptr<AnalyticsClient> makeClient(const QString& key = QStringLiteral("A-EU-0123456789")) {
        return std::make_unique<AnalyticsClient>(options(key), std::make_shared<HttpClient>(), clock, clock);
    }
    // Gives the bodies as parsed JSON, one entry per request. A body that is not valid JSON makes
    // the parse throw and fails the test.
    std::vector<Json> postedBatches() const {
        std::vector<Json> out;
        for (const auto& request : server.requestsTo("POST", "/api/v0/events"))
            out.push_back(Json::parse(request.body.toStdString()));
        return out;
    }

    FakeHttpServer server;      // the key's region
    FakeHttpServer otherRegion; // must never be asked
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 2, 8, 0));
};

TEST(AnalyticsEndpoint, RegionPartOfTheKeyChoosesTheEndpoint) {
    // These are the built-in hosts, not the fixture's; the table only compares addresses and sends
    // nothing.
    const auto hosts = AnalyticsClient::defaultRegionHosts();
    struct Row {
        const char* key;
        const char* endpoint; // nullptr: refused
    };
    const Row rows[] = {
        {"A-US-0123456789", "https://us.aptabase.com/api/v0/events"},
        {"A-EU-0123456789", "https://eu.aptabase.com/api/v0/events"},
        {"A-DEV-0123456789", "http://localhost:3000/api/v0/events"},
        {"A-SH-0123456789", nullptr}, // self-hosted needs a host of its own
        {"A-XX-0123456789", nullptr},
        {"B-US-0123456789", nullptr},
        {"A-US", nullptr},
        {"", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // A null endpoint marks a key that must be refused with std::invalid_argument: an unknown
        // region, a wrong prefix, a missing part, or SH, which has no default host.
        if (row.endpoint)
            EXPECT_EQ(AnalyticsClient::eventsEndpoint(QString::fromLatin1(row.key), hosts).toString().toStdString(),
                      row.endpoint);
        else
            EXPECT_THROW(AnalyticsClient::eventsEndpoint(QString::fromLatin1(row.key), hosts), std::invalid_argument);
    }
}

TEST_F(AnalyticsClientTest, EventsWaitForTheFlushTimeThenGoInBatchesToTheKeysRegion) {
    auto client = makeClient();
    // Thirty events are more than one batch of 25 holds, so the flush has to split them into 25
    // and 5.
    for (int i = 0; i < 30; ++i)
        client->trackEvent(QStringLiteral("screen_view_cust"), {{"screen_sequence", i}, {"screen_name", "A"}});
    // Gives any send that was started too early the chance to reach the server before the check
    // that nothing arrived.
    processEvents();
    EXPECT_TRUE(server.requests().empty());

    clock->advance(seconds(60));
    awaitTask(client->flush());

    const auto requests = server.requestsTo("POST", "/api/v0/events");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(otherRegion.requests().empty());
    EXPECT_EQ(requests[0].header("app-key"), QByteArray("A-EU-0123456789"));
    EXPECT_EQ(requests[0].header("content-type"), QByteArray("application/json"));
    const auto batches = postedBatches();
    ASSERT_EQ(batches[0].size(), 25u);
    ASSERT_EQ(batches[1].size(), 5u);
    const Json& first = batches[0][0];
    // The timestamp is the moment of tracking: the clock stood at 08:00:00 then and at 08:01:00
    // when the batch went out.
    EXPECT_EQ(first["timestamp"], "2026-03-02T08:00:00.000Z");
    EXPECT_EQ(first["eventName"], "screen_view_cust");
    // Json is an ordered type, so comparing the dumped text also fixes the order of the keys.
    EXPECT_EQ(first["props"].dump(), R"({"screen_sequence":0,"screen_name":"A"})");
    EXPECT_EQ(first["systemProps"].dump(),
              R"({"isDebug":false,"locale":"de-DE","osName":"Windows","osVersion":"11","appVersion":"1.0.0",)"
              R"("appBuildNumber":"7","sdkVersion":"quarn-analytics@1.0.0"})");
    // The fifth event of the second batch is number 25 + 4 = 29, so nothing was lost or reordered
    // at the split.
    EXPECT_EQ(batches[1][4]["props"]["screen_sequence"], 29);
    EXPECT_EQ(first["sessionId"], batches[1][4]["sessionId"]);
    EXPECT_EQ(client->queuedCount(), 0);
}

TEST_F(AnalyticsClientTest, SessionRenewsAfterAnHourWithoutEvents) {
    auto client = makeClient();
    client->trackEvent(QStringLiteral("a"), Json::object());
    const QString first = client->sessionId();
    EXPECT_FALSE(first.isEmpty());
    // The gaps of 59 and 61 minutes lie on either side of the one-hour limit. The first keeps the
    // session and the second renews it when the next event is tracked.
    clock->advance(minutes(59));
    client->trackEvent(QStringLiteral("b"), Json::object());
    EXPECT_EQ(client->sessionId(), first);
    clock->advance(minutes(61));
    client->trackEvent(QStringLiteral("c"), Json::object());
    EXPECT_NE(client->sessionId(), first);
}

TEST_F(AnalyticsClientTest, BatchWithoutAnswerOrWithServerErrorIsKeptAndResentRejectedOneIsDropped) {
    {
        // Nobody listens on the endpoint: no answer at all.
        quint16 closedPort = 0;
        {
            // Port 0 lets the system pick a free port. The probe closes at the end of its block,
            // which leaves a port number with no listener behind it.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            closedPort = probe.serverPort();
        }
        auto o = options(QStringLiteral("A-EU-0123456789"));
        o.regionHosts[QStringLiteral("EU")] = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
        AnalyticsClient unreachable(o, std::make_shared<HttpClient>(), clock, clock);
        unreachable.trackEvent(QStringLiteral("a"), Json::object());
        // A failed send must not reach the caller as an exception; the event simply stays queued.
        EXPECT_NO_THROW(awaitTask(unreachable.flush()));
        EXPECT_EQ(unreachable.queuedCount(), 1);
    }

    // The answers are used up in this order: 503 for the first flush, 200 for the resend and 400
    // for the last event.
    server.onSequence("POST", "/api/v0/events", {{503, {}, "", false}, {200, {}, "", false}, {400, {}, "bad", false}});
    auto client = makeClient();
    client->trackEvent(QStringLiteral("a"), Json::object());
    client->trackEvent(QStringLiteral("b"), Json::object());
    awaitTask(client->flush());
    EXPECT_EQ(client->queuedCount(), 2);
    // The retry comes on its own at the next flush time.
    clock->advance(seconds(60));
    awaitTask(client->flush());
    EXPECT_EQ(client->queuedCount(), 0);
    const auto batches = postedBatches();
    ASSERT_EQ(batches.size(), 2u);
    // The resent batch is identical to the first, timestamps included, although the clock has
    // moved on by 60 seconds.
    EXPECT_EQ(batches[1].dump(), batches[0].dump());

    // A refused batch would be refused again: it is not kept.
    client->trackEvent(QStringLiteral("c"), Json::object());
    awaitTask(client->flush());
    // The three requests are the failed, the resent and the refused batch. The unreachable client
    // used another port and is not counted here.
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(client->queuedCount(), 0);
}

TEST_F(AnalyticsClientTest, MissingOrUnusableKeyLeavesTheAdapterUninitialisedAndEveryEventDropped) {
    QStringList console;
    // A Qt message handler is a plain function pointer, so the lambda cannot capture the local
    // list and reaches it through this static pointer.
    static QStringList* sink = nullptr;
    sink = &console;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { sink->append(message); });

    awaitTask(AptabaseAnalyticsClient::initialize(options(QString()), std::make_shared<HttpClient>(), clock, clock));
    EXPECT_FALSE(AptabaseAnalyticsClient::isInitialized());
    EXPECT_TRUE(console.isEmpty());
    awaitTask(AptabaseAnalyticsClient::initialize(options(QStringLiteral("A-XX-1")), std::make_shared<HttpClient>(),
                                                  clock, clock));
    EXPECT_FALSE(AptabaseAnalyticsClient::isInitialized());
    // The old handler goes back before the first ASSERT, which may leave the test early; otherwise
    // the handler could later write to a list that no longer exists.
    qInstallMessageHandler(previous);
    // The one message comes from the unusable key; the missing key before it is passed over
    // silently.
    ASSERT_EQ(console.size(), 1);
    EXPECT_TRUE(console[0].startsWith(QStringLiteral("Aptabase: Initialization failed: "))) << console[0].toStdString();

    AnalyticsService service(std::make_shared<AptabaseAnalyticsClient>(), clock);
    service.trackAppStarted({.launchAtLogin = false, .signedIn = true});
    // Two minutes cover two flush times, so a queued event would have had time to go out.
    clock->advance(seconds(120));
    processEvents();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(otherRegion.requests().empty());
}

TEST_F(AnalyticsClientTest, InitialisedAdapterPassesServiceEventsOnWithNonTextValuesAsText) {
    // A US key swaps the servers' roles for this test: otherRegion is the target and server must
    // stay idle.
    awaitTask(AptabaseAnalyticsClient::initialize(options(QStringLiteral("A-US-0123456789")),
                                                  std::make_shared<HttpClient>(), clock, clock));
    ASSERT_TRUE(AptabaseAnalyticsClient::isInitialized());
    // A second initialisation keeps the first client.
    awaitTask(AptabaseAnalyticsClient::initialize(options(QStringLiteral("A-EU-0123456789")),
                                                  std::make_shared<HttpClient>(), clock, clock));
    otherRegion.on("POST", "/api/v0/events", {200, {}, "", false});

    AnalyticsService service(std::make_shared<AptabaseAnalyticsClient>(), clock);
    service.trackFeatureUse(QStringLiteral("tracking_toggle"),
                            {{"enabled", true}, {"count", 2}, {"ratio", 0.5}, {"none", nullptr}, {"list", {1, 2}}});
    // Sends at once without moving the clock, through the client that the adapter hosts.
    awaitTask(AptabaseAnalyticsClient::hostedClient()->flush());

    ASSERT_EQ(otherRegion.requests().size(), 1u);
    // Had the second initialisation replaced the client, its EU key would have sent the batch
    // here.
    EXPECT_TRUE(server.requests().empty());
    const Json batch = Json::parse(otherRegion.requests()[0].body.toStdString());
    EXPECT_EQ(batch[0]["eventName"], "feature_used");
    // Numbers pass unchanged, while the bool, the null and the list arrive as their JSON text,
    // such as "[1,2]" for the list.
    EXPECT_EQ(batch[0]["props"].dump(),
              R"({"feature_name":"tracking_toggle","enabled":"true","count":2,"ratio":0.5,"none":"null","list":"[1,2]"})");
}

} // namespace

} // namespace analytics_client_test
