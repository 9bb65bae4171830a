/*
 * Runs TeamsService through sign-in, listing and token renewal against a fake server and a clock
 * the tests move by hand. A sign-in needs a fixed order: the service builds the authorize address,
 * the fake consents to that address and returns a code, and the service exchanges the code for
 * tokens that land in the credential store. Listings then read those stored tokens, so the tests
 * steer them by changing the clock, the fake's switches or the stored keys. Results are judged
 * from the returned cards, the stored values and the requests the fake server recorded.
 */
#include "services/integrations/teams_service.h"

#include "import_service_fixture.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace teams_service_test {

namespace {

using Json = nlohmann::ordered_json;
using F = FakeTrackerApis;

// The number shows in both the id and the topic, so a card can be traced to its place in the list:
// chat(119) has the id "19:119".
Json chat(int n) {
    return Json{{"id", "19:" + std::to_string(n)}, {"topic", "Chat " + std::to_string(n)}};
}

struct TeamsServiceTest : ::testing::Test {
    ImportServiceFixture f;
    // Declared after the fixture because it is built from it; members are initialised in the order
    // they are declared.
    std::shared_ptr<TeamsService> teams = f.teams();

    // The address has to be built by the same service that exchanges the code, since the exchange
    // needs the verifier kept from that page. Tests that need a connected account assert the
    // result, because false means there are no tokens to work with.
    bool signIn() {
        const QString code = f.apis.teamsConsent(teams->buildAuthorizeUrl());
        return awaitTask(teams->connectWithAuthorizationCode(code));
    }
    std::optional<QString> stored(const char* key) { return f.credentials->cached(QString::fromLatin1(key)); }
    // Milliseconds since the epoch, stored as text. A missing entry reads as 0, because an empty
    // string does not parse as a number.
    qint64 expiresAt() { return stored("teams_expires_at").value_or(QString()).toLongLong(); }
    // Counts code exchanges and renewals together, as both post to this path. After one sign-in
    // and one renewal it is 2.
    std::size_t tokenRequests() { return f.apis.requestsTo("POST", "/common/oauth2/v2.0/token").size(); }
};

} // namespace

TEST_F(TeamsServiceTest, TheSignInPageCarriesTheProofKeyAndTheCodeIsExchangedWithItsVerifier) {
    const QUrl address = teams->buildAuthorizeUrl();
    EXPECT_EQ(address.path(), QStringLiteral("/common/oauth2/v2.0/authorize"));
    const QUrlQuery query(address);
    QStringList keys;
    for (const auto& [key, value] : query.queryItems())
        keys << key;
    // Comparing lists pins the order of the parameters as well as their names.
    EXPECT_EQ(keys, QStringList({"client_id", "response_type", "redirect_uri", "response_mode", "scope",
                                 "code_challenge", "code_challenge_method"}));
    // QUrlQuery leaves a plus sign as it is even when fully decoded, so it is turned into a space
    // here. The check on the encoded address below pins the plus form that is really sent.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded).replace('+', ' '),
              QStringLiteral("offline_access Chat.Read"));
    EXPECT_TRUE(address.toEncoded().contains("scope=offline_access+Chat.Read"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
              f.apis.base().toString() + QStringLiteral("/common/oauth2/nativeclient"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));

    // A second page replaces the proof key: the first page's code no longer goes through.
    const QString firstCode = f.apis.teamsConsent(address);
    // Both codes are obtained before either is exchanged, so the first one fails because its page
    // was replaced and not because it was already used.
    const QString secondCode = f.apis.teamsConsent(teams->buildAuthorizeUrl());
    EXPECT_FALSE(awaitTask(teams->connectWithAuthorizationCode(firstCode)));
    EXPECT_TRUE(awaitTask(teams->connectWithAuthorizationCode(secondCode)));
    EXPECT_EQ(teams->connectedAccountName(), QStringLiteral("Ada Teams"));
    // The clock stands still during the sign-in, so the expected moment is exact. 3599 seconds
    // also differs from the 3600 used when an answer has no lifetime, so the two cannot be
    // confused.
    EXPECT_EQ(expiresAt(), f.clock->now().addSeconds(3599).millisecondsSinceEpoch());
}

TEST_F(TeamsServiceTest, WithoutASignInPageThereIsNothingToExchange) {
    // No address was built on this service, so there is no verifier to send. The empty request
    // list shows the refusal happens before the network is asked.
    EXPECT_FALSE(awaitTask(teams->connectWithAuthorizationCode(QStringLiteral("M.C507_pasted"))));
    EXPECT_TRUE(f.apis.server().requests().empty());
}

TEST_F(TeamsServiceTest, AnAccessTokenIsUsedBeforeItsExpiryAndRenewedFromItsMillisecondOn) {
    ASSERT_TRUE(signIn());
    f.apis.teamsChats = {chat(1)};
    awaitTask(teams->fetchImportableCards());
    EXPECT_EQ(tokenRequests(), 1u); // the exchange only

    // Sets the clock to exactly the stored expiry, the first millisecond at which the token counts
    // as expired. A comparison that still accepted the token at equality would leave the request
    // count at 1.
    f.clock->set(DateTime::fromMillisecondsSinceEpoch(expiresAt()));
    // Copied before the listing, because the renewal overwrites the stored token.
    const QString before = *stored("teams_access_token");
    EXPECT_EQ(awaitTask(teams->fetchImportableCards()).size(), 1u);
    EXPECT_EQ(tokenRequests(), 2u);
    EXPECT_NE(stored("teams_access_token"), before);
}

TEST_F(TeamsServiceTest, ATokenAnswerWithoutLifetimeLastsAnHourAndWithoutRefreshTokenKeepsTheStoredOne) {
    ASSERT_TRUE(signIn());
    const QString refresh = *stored("teams_refresh_token");
    f.apis.teamsOmitExpiresIn = true;
    f.apis.teamsOmitRefreshToken = true;
    // Only the server stops accepting the token; the clock has not moved, so the renewal comes
    // from the 401 and not from the stored expiry.
    f.apis.expireTeamsAccessTokens();
    awaitTask(teams->fetchImportableCards());
    EXPECT_EQ(stored("teams_refresh_token"), refresh);
    EXPECT_EQ(expiresAt(), f.clock->now().addSeconds(3600).millisecondsSinceEpoch());
}

TEST_F(TeamsServiceTest, A401IsRetriedOnceWithARenewedTokenAndASecond401Disconnects) {
    ASSERT_TRUE(signIn());
    f.apis.teamsChats = {chat(1), chat(2)};
    f.apis.expireTeamsAccessTokens();
    EXPECT_EQ(awaitTask(teams->fetchImportableCards()).size(), 2u);
    // The refused request and its repeat make 2; both chats fit in one page, so paging adds none.
    EXPECT_EQ(f.apis.requestsTo("GET", "/v1.0/me/chats").size(), 2u);

    f.apis.expireTeamsAccessTokens();
    // The renewal is refused as well, so the 401 cannot be cured and the account is given up.
    f.apis.teamsRefuseRefresh = true;
    const TaskImportException revoked = ImportServiceFixture::importFailure(teams->fetchImportableCards());
    EXPECT_EQ(revoked.toString(),
              QStringLiteral("TaskImportException(unauthorized): Microsoft Teams authorization was revoked"));
    // An empty answer from whereIs is expected for each key, so the name has to go together with
    // the tokens.
    for (const char* key : {"teams_access_token", "teams_refresh_token", "teams_expires_at", "teams_name"})
        EXPECT_EQ(f.whereIs(QString::fromLatin1(key)), QString()) << key;

    // An expired token whose renewal is refused removes nothing: the next listing tries again.
    f.apis.teamsRefuseRefresh = false;
    ASSERT_TRUE(signIn());
    f.apis.teamsRefuseRefresh = true;
    // 7200 seconds is past the 3599 second lifetime, so the service sees the expiry by itself and
    // asks for a renewal first. With that refused, the listing fails with a different message than
    // after a 401, and the account stays connected.
    f.clock->advanceSeconds(7200);
    EXPECT_EQ(ImportServiceFixture::importFailure(teams->fetchImportableCards()).message(),
              QStringLiteral("Microsoft Teams is not connected"));
    EXPECT_TRUE(awaitTask(teams->isConnected()));
}

TEST_F(TeamsServiceTest, WithOnlyTheRefreshTokenStoredTheFirstListingRenewsBeforeAsking) {
    // The fake issues the token itself so that it will accept it later. With no access token or
    // expiry stored, the refresh token alone has to count as connected.
    f.credentials->seed(QStringLiteral("teams_refresh_token"), f.apis.issueTeamsTokens().refreshToken);
    EXPECT_TRUE(awaitTask(teams->isConnected()));
    f.apis.teamsChats = {chat(1)};
    EXPECT_EQ(awaitTask(teams->fetchImportableCards()).size(), 1u);
    // Nothing signed in here, so these two are all the requests: the renewal, then the listing
    // with the new token.
    ASSERT_EQ(f.apis.server().requests().size(), 2u);
    EXPECT_EQ(f.apis.server().requests()[0].path, QByteArray("/common/oauth2/v2.0/token"));
    EXPECT_EQ(f.apis.server().requests()[1].path, QByteArray("/v1.0/me/chats"));
}

TEST_F(TeamsServiceTest, ChatsFollowGraphsNextPageAddressButNeverToAnotherHost) {
    ASSERT_TRUE(signIn());
    for (int i = 0; i < 120; ++i)
        f.apis.teamsChats.push_back(chat(i));
    const std::vector<ExternalTaskCard> cards = awaitTask(teams->fetchImportableCards());
    ASSERT_EQ(cards.size(), 120u);
    EXPECT_EQ(cards[119].id, QStringLiteral("19:119"));
    const std::vector<RecordedRequest> pages = f.apis.requestsTo("GET", "/v1.0/me/chats");
    // Pages hold 50 chats, so 120 chats take 50 + 50 + 20, three requests.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].rawTarget, QByteArray("/v1.0/me/chats?%24expand=lastMessagePreview&%24top=50"));

    FakeHttpServer elsewhere;
    // Replaces the chats answer with a valid, empty page, so the next page address on the other
    // server is the one thing left to fail on. That server must see no request at all: the address
    // is checked before anything is sent to it.
    f.apis.server().on(
        "GET", "/v1.0/me/chats",
        ScriptedResponse::json(200, QByteArray::fromStdString(Json{
                                        {"value", Json::array()},
                                        {"@odata.nextLink", (elsewhere.baseUrl() + "/steal").toStdString()}}
                                                                  .dump())));
    EXPECT_THROW(awaitTask(teams->fetchImportableCards()), ForeignAddressError);
    EXPECT_TRUE(elsewhere.requests().empty());
}

// The name only labels the account: without one, or when reading it gets no answer, the tokens are
// kept and the connect is reported as what it is, a success.
TEST_F(TeamsServiceTest, TheNameIsOptionalAndAFailureToReadItStillConnects) {
    f.apis.names[QStringLiteral("teams")] = std::nullopt;
    EXPECT_TRUE(signIn());
    EXPECT_FALSE(teams->connectedAccountName());

    // Clears the first sign-in, so the refresh token found below can only come from the second.
    awaitTask(teams->disconnect());
    // The connection is dropped without an answer, unlike the first half, where the account simply
    // has no name.
    f.apis.server().on("GET", "/v1.0/me", ScriptedResponse::dropped());
    EXPECT_TRUE(signIn());
    EXPECT_TRUE(awaitTask(teams->isConnected()));
    EXPECT_TRUE(stored("teams_refresh_token"));
    EXPECT_FALSE(teams->connectedAccountName());
}

} // namespace teams_service_test
