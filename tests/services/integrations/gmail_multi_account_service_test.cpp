#include "services/integrations/gmail_multi_account_service.h"

#include "fakes/await_task.h"
#include "fakes/fake_google_apis.h"
#include "fakes/manual_clock.h"
#include "services/integrations/net/api_client.h"
#include "services/integrations/task_import_exception.h"

#include <gtest/gtest.h>

namespace gmail_multi_account_service_test {

namespace {

using Json = nlohmann::ordered_json;

Json message(const std::string& id, std::optional<std::string> subject,
             std::optional<std::string> snippet = std::nullopt) {
    Json m{{"id", id}, {"threadId", id}};
    if (subject)
        m["payload"] = {{"headers", Json::array({{{"name", "From"}, {"value", "x@example.com"}},
                                                 {{"name", "Subject"}, {"value", *subject}}})}};
    if (snippet)
        m["snippet"] = *snippet;
    return m;
}

QStringList titles(const std::vector<ExternalTaskCard>& cards) {
    QStringList out;
    for (const ExternalTaskCard& card : cards)
        out << card.title;
    return out;
}

struct GmailServiceTest : ::testing::Test {
    FakeGoogleApis google;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<GmailAccountStore> store = std::make_shared<GmailAccountStore>(
        preferences, std::make_shared<TokenStore>(credentials, preferences), clock);
    GmailMultiAccountService service{
        store, std::make_shared<HttpClient>(), google.endpoints(), FakeGoogleApis::client(), clock, clock};

    IntegrationAccount seed(const QString& email, std::vector<Json> starred) {
        google.addAccount(email).starred = std::move(starred);
        const FakeGoogleApis::Tokens tokens = google.issueTokens(email);
        return awaitTask(store->addAccount(tokens.accessToken, email, 3600, tokens.refreshToken));
    }
    std::vector<ExternalTaskCard> cards(const IntegrationAccount& account) {
        return awaitTask(service.fetchImportableCards(account.id));
    }
    TaskImportException failure(const QString& accountId) {
        try {
            awaitTask(service.fetchImportableCards(accountId));
        } catch (const TaskImportException& e) {
            return e;
        }
        throw std::runtime_error("no failure");
    }
};

} // namespace

TEST_F(GmailServiceTest, StarredMessagesOfEachAccountBecomeCardsOneRequestPerMessageInOrder) {
    const IntegrationAccount ada = seed(QStringLiteral("ada@example.com"),
                                        {message("m1", "Invoice", "Please pay"), message("m/2", "Lunch?")});
    const IntegrationAccount bob =
        seed(QStringLiteral("bob@example.com"), {message("b1", "Review", "PR 12")});

    const std::vector<ExternalTaskCard> adas = cards(ada);
    EXPECT_EQ(titles(adas), QStringList({"Invoice", "Lunch?"}));
    EXPECT_EQ(adas[0].id, QStringLiteral("m1"));
    EXPECT_EQ(adas[0].provider, QStringLiteral("gmail"));
    EXPECT_EQ(adas[0].description, QStringLiteral("Please pay"));
    EXPECT_FALSE(adas[0].context);
    EXPECT_EQ(titles(cards(bob)), QStringList{"Review"});

    QStringList asked;
    for (const RecordedRequest& r : google.apiRequests())
        asked << QString::fromLatin1(r.rawTarget);
    EXPECT_EQ(asked, QStringList({"/gmail/v1/users/me/messages?q=is%3Astarred&maxResults=50",
                                  "/gmail/v1/users/me/messages/m1?format=metadata&metadataHeaders=Subject",
                                  "/gmail/v1/users/me/messages/m%2F2?format=metadata&metadataHeaders=Subject",
                                  "/gmail/v1/users/me/messages?q=is%3Astarred&maxResults=50",
                                  "/gmail/v1/users/me/messages/b1?format=metadata&metadataHeaders=Subject"}));
}

TEST_F(GmailServiceTest, EveryStarredMessageIsReadFiftyToAListPage) {
    std::vector<Json> many;
    for (int i = 0; i < 120; ++i)
        many.push_back(message("m" + std::to_string(i), "Mail " + std::to_string(i)));
    const IntegrationAccount ada = seed(QStringLiteral("ada@example.com"), many);
    const std::vector<ExternalTaskCard> all = cards(ada);
    ASSERT_EQ(all.size(), 120u);
    EXPECT_EQ(all[119].title, QStringLiteral("Mail 119"));
    EXPECT_EQ(google.requestsTo("GET", "/gmail/v1/users/me/messages").size(), 3u);
    EXPECT_EQ(google.apiRequests().size(), 123u);

    const IntegrationAccount empty = seed(QStringLiteral("bob@example.com"), {});
    EXPECT_TRUE(cards(empty).empty());
    EXPECT_EQ(google.apiRequests().size(), 124u);
}

TEST_F(GmailServiceTest, ACardTakesTheExactSubjectHeaderElseTheSnippet) {
    struct Case {
        const char* name;
        Json message;
        QString title;
        std::optional<QString> description;
    };
    Json lowerCase = message("d", std::nullopt, "snippet d");
    lowerCase["payload"] = {{"headers", Json::array({{{"name", "subject"}, {"value", "lower"}}})}};
    const Case cases[] = {
        {"subject and snippet", message("a", "Hello", "Hi there"), QStringLiteral("Hello"),
         QStringLiteral("Hi there")},
        {"empty subject", message("b", "", "Only the snippet"), QStringLiteral("Only the snippet"),
         QStringLiteral("Only the snippet")},
        {"neither", message("c", std::nullopt), QString(), std::nullopt},
        {"lower-case header", lowerCase, QStringLiteral("snippet d"), QStringLiteral("snippet d")},
        {"empty snippet", message("e", "Subject", ""), QStringLiteral("Subject"), std::nullopt},
    };
    for (const Case& c : cases) {
        const ExternalTaskCard card = ExternalTaskCard::fromGmailJson(c.message);
        EXPECT_EQ(card.title, c.title) << c.name;
        EXPECT_EQ(card.description, c.description) << c.name;
    }
    EXPECT_THROW(ExternalTaskCard::fromGmailJson(Json{{"snippet", "no id"}}), ApiFormatError);
}

TEST_F(GmailServiceTest, TheStoredTokenIsUsedUntilGmailRefusesItThenRefreshedOnce) {
    const IntegrationAccount ada = seed(QStringLiteral("ada@example.com"), {message("m1", "Invoice")});
    clock->advanceSeconds(7200); // past the stored expiry: Gmail is asked all the same
    const QString before = *store->accessToken(ada.id);
    cards(ada);
    EXPECT_TRUE(google.requestsTo("POST", "/token").empty());

    google.expireAccessTokens(QStringLiteral("ada@example.com"));
    EXPECT_EQ(titles(cards(ada)), QStringList{"Invoice"});
    EXPECT_EQ(google.requestsTo("POST", "/token").size(), 1u);
    EXPECT_NE(store->accessToken(ada.id), before);
    EXPECT_EQ(store->tokenExpiresAt(ada.id), clock->now().addSeconds(3599));
}

TEST_F(GmailServiceTest, ARefusedRefreshRemovesTheAccountAndOtherFailuresAreTyped) {
    const IntegrationAccount ada = seed(QStringLiteral("ada@example.com"), {message("m1", "Invoice")});
    const IntegrationAccount bob = seed(QStringLiteral("bob@example.com"), {message("b1", "Review")});

    google.server().on("GET", "/gmail/v1/users/me/messages", ScriptedResponse::json(500, "{}"));
    const TaskImportException api = failure(ada.id);
    EXPECT_EQ(api.type(), TaskImportErrorType::api);
    EXPECT_EQ(api.toString(), QStringLiteral("TaskImportException(api): Gmail API error 500"));
    google.server().on("GET", "/gmail/v1/users/me/messages", ScriptedResponse::dropped());
    EXPECT_EQ(failure(ada.id).type(), TaskImportErrorType::offline);

    google.server().on("GET", "/gmail/v1/users/me/messages", ScriptedResponse::json(401, "{}"));
    google.refuseRefresh(QStringLiteral("ada@example.com"));
    const TaskImportException revoked = failure(ada.id);
    EXPECT_EQ(revoked.type(), TaskImportErrorType::unauthorized);
    EXPECT_EQ(revoked.message(), QStringLiteral("Gmail authorization was revoked"));
    EXPECT_EQ(service.listAccounts(), std::vector<IntegrationAccount>{bob});
    EXPECT_FALSE(store->refreshToken(ada.id));
    EXPECT_EQ(failure(ada.id).message(), QStringLiteral("Gmail account is not connected"));
}

} // namespace gmail_multi_account_service_test
