/*
 * Checks that SplitCredentialStore spreads a long value over several entries of a size-limited
 * inner store and joins them again on reading. Values are written through one instance and mostly
 * read through a new one on the same inner store, since the writing instance may answer from its
 * cache. The tests also look into the inner store's map directly, to count entries or take one
 * away.
 */
#include "platform/credentials/split_credential_store.h"

#include "fakes/await_task.h"

#include <gtest/gtest.h>

namespace split_credential_store_test {

namespace {

// Remembers every entry as the underlying store would hold it, and refuses longer ones.
class LimitedStore final : public CredentialStore {
  public:
    explicit LimitedStore(int limit) : m_limit(limit) {}
    QCoro::Task<std::optional<QString>> read(const QString& key) override {
        // Looks the key up first, because operator[] on a missing key would insert an empty entry
        // and upset the tests' counts.
        co_return entries.count(key) ? std::optional<QString>(entries[key]) : std::nullopt;
    }
    QCoro::Task<void> write(const QString& key, const QString& value) override {
        // The limit counts UTF-8 bytes, not characters, and a value of exactly that size is still
        // taken.
        if (value.toUtf8().size() > m_limit)
            throw CredentialStoreError("entry too long");
        entries[key] = value;
        co_return;
    }
    QCoro::Task<void> remove(const QString& key) override {
        entries.erase(key);
        co_return;
    }
    std::map<QString, QString> entries;

  private:
    int m_limit;
};

} // namespace

TEST(SplitCredentialStore, LongValuesAreSplitOverNumberedEntriesAndJoinedOnRead) {
    auto inner = std::make_shared<LimitedStore>(SplitCredentialStore::kWindowsEntryBytes);
    SplitCredentialStore store(inner);

    // 2,000 two-byte characters and a few more: three entries' worth, cut between characters.
    const QString longValue = QStringLiteral("a") + QString(2000, QChar(0x00E9)) + QStringLiteral("tail-") +
                              QString(1500, QLatin1Char('x'));
    // In UTF-8 this is 1 + 4000 + 5 + 1500 = 5506 bytes. The leading "a" puts each two-byte
    // character at an odd offset, so a cut at an even one would split a character.
    awaitTask(store.write(QStringLiteral("session"), longValue));
    EXPECT_EQ(inner->entries.size(), 4u);
    EXPECT_TRUE(inner->entries.count(QStringLiteral("session#3")));
    SplitCredentialStore fresh(inner); // nothing cached: read from the entries
    EXPECT_EQ(awaitTask(fresh.read(QStringLiteral("session"))), longValue);
    EXPECT_EQ(awaitTask(fresh.read(QStringLiteral("session"))), longValue); // from the cache, which keeps it

    // A shorter value replaces it whole: no stale parts stay.
    awaitTask(fresh.write(QStringLiteral("session"), QStringLiteral("short")));
    // Compares the whole map, so a single numbered entry left over from the long value would fail
    // it.
    EXPECT_EQ(inner->entries,
              (std::map<QString, QString>{{QStringLiteral("session"), QStringLiteral("short")}}));
    EXPECT_EQ(awaitTask(SplitCredentialStore(inner).read(QStringLiteral("session"))),
              QStringLiteral("short"));

    // Written long again so that remove() has numbered entries to clear as well; the read after it
    // shows that the cache forgot the value too.
    awaitTask(fresh.write(QStringLiteral("session"), longValue));
    awaitTask(fresh.remove(QStringLiteral("session")));
    EXPECT_TRUE(inner->entries.empty());
    EXPECT_FALSE(awaitTask(fresh.read(QStringLiteral("session"))));
}

TEST(SplitCredentialStore, AValueWithAMissingPartReadsAsNone) {
    auto inner = std::make_shared<LimitedStore>(100);
    SplitCredentialStore store(inner, 100);
    // 250 one-byte characters at 100 bytes an entry need at least three parts, so losing one
    // leaves a gap. The read has to give nothing rather than a shortened token.
    awaitTask(store.write(QStringLiteral("token"), QString(250, QLatin1Char('t'))));
    inner->entries.erase(SplitCredentialStore::partKey(QStringLiteral("token"), 2));
    EXPECT_FALSE(awaitTask(SplitCredentialStore(inner, 100).read(QStringLiteral("token"))));
}

} // namespace split_credential_store_test
