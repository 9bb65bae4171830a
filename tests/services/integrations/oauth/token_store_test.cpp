/*
 * Covers how tokens are kept: TokenStore moves values from the preferences into the credential
 * store, and StoredTokens reads an expiry from the text kept there. Values are served from what
 * was loaded, so load has to run before value. The in-memory stores outlive each TokenStore, which
 * lets a test look at both sides after a move.
 */
#include "services/integrations/oauth/token_store.h"

#include "fakes/manual_clock.h"
#include "services/integrations/oauth/stored_tokens.h"

#include "fakes/await_task.h"

#include <gtest/gtest.h>

namespace token_store_test {

TEST(TokenStore, ATokenAnOlderVersionKeptInThePreferencesMovesToTheCredentialStoreOnce) {
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    // The expiry is kept here as an integer, unlike the token, so the move also has to turn it
    // into text. The account list is not among the loaded keys and stays where it is.
    auto preferences = std::make_shared<InMemoryPreferencesStore>(std::map<QString, PreferencesStore::Value>{
        {QStringLiteral("gmail_access_token_a"), QStringLiteral("ya29.old")},
        {QStringLiteral("gmail_expires_at_a"), qint64(1772442000000)},
        {QStringLiteral("gmail_accounts"), QStringLiteral("[]")}});
    TokenStore store(credentials, preferences);

    EXPECT_FALSE(store.value(QStringLiteral("gmail_access_token_a"))); // not loaded yet
    awaitTask(store.load({QStringLiteral("gmail_access_token_a"), QStringLiteral("gmail_expires_at_a"),
                          QStringLiteral("gmail_refresh_token_a")}));
    EXPECT_EQ(store.value(QStringLiteral("gmail_access_token_a")), QStringLiteral("ya29.old"));
    EXPECT_EQ(awaitTask(credentials->read(QStringLiteral("gmail_expires_at_a"))),
              QStringLiteral("1772442000000"));
    EXPECT_FALSE(store.value(QStringLiteral("gmail_refresh_token_a")));
    // The clear copies are gone; what is no secret stays.
    EXPECT_EQ(preferences->getKeys(), QStringList{QStringLiteral("gmail_accounts")});

    // A value already in the credential store wins over a stale clear copy, which is deleted.
    preferences->setString(QStringLiteral("gmail_access_token_a"), QStringLiteral("ya29.stale"));
    // A fresh store over the same two stores has nothing loaded yet, so its answer comes from its
    // own load and not from the earlier one.
    TokenStore again(credentials, preferences);
    awaitTask(again.load({QStringLiteral("gmail_access_token_a")}));
    EXPECT_EQ(again.value(QStringLiteral("gmail_access_token_a")), QStringLiteral("ya29.old"));
    EXPECT_FALSE(preferences->containsKey(QStringLiteral("gmail_access_token_a")));

    preferences->setString(QStringLiteral("gmail_access_token_a"), QStringLiteral("ya29.stale"));
    // Removing has to clear the preferences copy as well; otherwise the next load would find no
    // credential and move the stale value back in.
    awaitTask(again.remove(QStringLiteral("gmail_access_token_a")));
    EXPECT_FALSE(again.value(QStringLiteral("gmail_access_token_a")));
    EXPECT_FALSE(preferences->containsKey(QStringLiteral("gmail_access_token_a")));
}

// A stored expiry beyond any instant reads as unreadable, like one that is no number, never as a
// time wrapped around.
TEST(StoredTokens, AnExpiryOutsideTheRangeOfInstantsIsUnreadable) {
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    auto store = std::make_shared<TokenStore>(credentials, nullptr);
    const TokenKeys keys{QStringLiteral("x_access_token"), QStringLiteral("x_refresh_token"),
                         QStringLiteral("x_expires_at")};
    StoredTokens tokens(store, keys, std::make_shared<ManualClock>());
    struct Case {
        const char* stored;
        std::optional<std::int64_t> ms;
    };
    // The limit is inclusive: 8640000000000000 is still read and one millisecond more is not. The
    // two 64-bit extremes parse as numbers, so it is the range check that rejects them, while
    // "soon" fails as a number.
    for (const Case& c : {Case{"1772442000000", 1772442000000}, Case{"8640000000000000", 8640000000000000},
                          Case{"8640000000000001", std::nullopt}, Case{"9223372036854775807", std::nullopt},
                          Case{"-9223372036854775808", std::nullopt}, Case{"soon", std::nullopt}}) {
        credentials->seed(keys.expiresAt, QString::fromLatin1(c.stored));
        // The same object is loaded again for each case, so a load must replace the expiry read
        // before, also when the new one is unreadable.
        awaitTask(tokens.load());
        const std::optional<DateTime> expiresAt = tokens.expiresAt();
        ASSERT_EQ(expiresAt.has_value(), c.ms.has_value()) << c.stored;
        if (c.ms) {
            EXPECT_EQ(expiresAt->millisecondsSinceEpoch(), *c.ms) << c.stored;
        }
    }
}

} // namespace token_store_test
