#include "services/integrations/integration_account_store.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "models/record_error.h"

#include <gtest/gtest.h>

namespace integration_account_store_test {

namespace {

struct AccountStoreTest : ::testing::Test {
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<TokenStore> tokens = std::make_shared<TokenStore>(credentials, preferences);
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(DateTime::local(2026, 3, 2, 10, 0, 0, 500));
    GoogleAccountStore google{preferences, tokens, clock};

    IntegrationAccount add(const QString& email, std::optional<QString> refresh = QStringLiteral("r")) {
        return awaitTask(google.addAccount(QStringLiteral("a-") + email, email, 3600, refresh));
    }
};

} // namespace

TEST_F(AccountStoreTest, AccountsAreListedInTheOrderAddedWithTheirTokensInTheCredentialStoreOnly) {
    EXPECT_TRUE(google.listAccounts().empty());
    const IntegrationAccount first = add(QStringLiteral("ada@example.com"));
    const IntegrationAccount twin = add(QStringLiteral("ada@example.com")); // not de-duplicated
    EXPECT_NE(first.id, twin.id);
    EXPECT_EQ(first.provider, QStringLiteral("google_calendar"));
    EXPECT_EQ(first.connectedAt, clock->now());
    EXPECT_EQ(google.listAccounts(), (std::vector<IntegrationAccount>{first, twin}));

    EXPECT_EQ(google.accessToken(first.id), QStringLiteral("a-ada@example.com"));
    EXPECT_EQ(google.refreshToken(first.id), QStringLiteral("r"));
    // 10:00:00.500 plus an hour, in whole milliseconds.
    EXPECT_EQ(credentials->cached(QStringLiteral("google_calendar_expires_at_") + first.id),
              QString::number(DateTime::local(2026, 3, 2, 11, 0, 0, 500).millisecondsSinceEpoch()));
    EXPECT_EQ(google.tokenExpiresAt(first.id), DateTime::local(2026, 3, 2, 11, 0, 0, 500));
    EXPECT_EQ(preferences->getKeys(), QStringList{QStringLiteral("google_calendar_accounts")});

    // New tokens without a refresh token keep the stored one.
    awaitTask(google.saveTokens(first.id, QStringLiteral("a2"), 60, std::nullopt));
    EXPECT_EQ(google.accessToken(first.id), QStringLiteral("a2"));
    EXPECT_EQ(google.refreshToken(first.id), QStringLiteral("r"));

    // Removing one leaves the other and its tokens.
    awaitTask(google.removeAccount(first.id));
    EXPECT_EQ(google.listAccounts(), std::vector<IntegrationAccount>{twin});
    EXPECT_FALSE(google.accessToken(first.id));
    EXPECT_FALSE(credentials->cached(QStringLiteral("google_calendar_refresh_token_") + first.id));
    EXPECT_FALSE(google.tokenExpiresAt(first.id));
    EXPECT_EQ(google.accessToken(twin.id), QStringLiteral("a-ada@example.com"));
}

TEST_F(AccountStoreTest, RemovingAGoogleAccountDropsItsSyncTokenAndItsPrimaryChoiceOnly) {
    const IntegrationAccount primary = add(QStringLiteral("ada@example.com"));
    const IntegrationAccount other = add(QStringLiteral("bob@example.com"));
    google.setPrimaryDualSyncAccount(primary.id);
    google.saveSyncToken(primary.id, QStringLiteral("sync-1"));
    google.saveSyncToken(other.id, QStringLiteral("sync-2"));

    awaitTask(google.removeAccount(other.id));
    EXPECT_EQ(google.primaryDualSyncAccountId(), primary.id);
    EXPECT_FALSE(google.syncToken(other.id));

    awaitTask(google.removeAccount(primary.id));
    EXPECT_FALSE(google.primaryDualSyncAccountId());
    EXPECT_FALSE(google.syncToken(primary.id));
    EXPECT_EQ(preferences->getString(QStringLiteral("google_calendar_accounts")), QStringLiteral("[]"));
}

TEST_F(AccountStoreTest, RemovingFromAnEmptyStoreWritesAnEmptyListAndABrokenListIsAFormatError) {
    GmailAccountStore gmail(preferences, tokens, clock);
    awaitTask(gmail.removeAccount(QStringLiteral("nobody")));
    EXPECT_EQ(preferences->getString(QStringLiteral("gmail_accounts")), QStringLiteral("[]"));

    for (const QString& broken :
         {QStringLiteral("{"), QStringLiteral("{}"), QStringLiteral(R"([{"id":"x"}])")}) {
        preferences->setString(QStringLiteral("gmail_accounts"), broken);
        EXPECT_THROW(gmail.listAccounts(), RecordError) << broken.toStdString();
        EXPECT_THROW(awaitTask(gmail.removeAccount(QStringLiteral("x"))), RecordError);
        EXPECT_EQ(preferences->getString(QStringLiteral("gmail_accounts")), broken); // nothing repaired
    }
}

TEST_F(AccountStoreTest, AnAccountWhoseTokensCannotBeStoredIsNotListed) {
    class Locked final : public CredentialStore {
        QCoro::Task<std::optional<QString>> read(const QString&) override { co_return std::nullopt; }
        QCoro::Task<void> write(const QString&, const QString&) override {
            throw CredentialStoreError("no secret service");
            co_return;
        }
        QCoro::Task<void> remove(const QString&) override { co_return; }
    };
    GmailAccountStore gmail(preferences,
                            std::make_shared<TokenStore>(std::make_shared<Locked>(), preferences), clock);
    EXPECT_THROW(awaitTask(gmail.addAccount(QStringLiteral("a"), QStringLiteral("ada@example.com"), 3600,
                                            std::nullopt)),
                 CredentialStoreError);
    EXPECT_TRUE(gmail.listAccounts().empty());
}

} // namespace integration_account_store_test
