/*
 * Checks how the data preferences notifier loads, changes, stores and mirrors the storage choice
 * and the mail summary switch. A change first reaches the notifier's state and the process-wide
 * routing in DataPreferences, then the local store, and last a remote row of the signed-in user.
 * The fixture supplies an in-memory store, a fake remote and a manual clock, while the final test
 * sends the mirror through the Supabase remote to a fake backend. Because the routing value is
 * global, the tests save it beforehand and put it back.
 */
#include "providers/data_preferences_notifier.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"

#include "fakes/await_task.h"
#include "fakes/cloud_stack.h"
#include "fakes/failing_preferences_store.h"
#include "fakes/fake_user_preferences_remote.h"
#include "fakes/manual_clock.h"
#include "platform/prefs/preferences_write_error.h"
#include "services/repository/data_preferences.h"
#include "services/repository/supabase_user_preferences_remote.h"

#include <gtest/gtest.h>

namespace data_preferences_notifier_test {

namespace {

using Json = nlohmann::ordered_json;

class DataPreferencesNotifierTest : public ::testing::Test {
  protected:
    // Taken while the fixture is constructed, before a test body can change the global routing;
    // TearDown puts it back.
    DataStoragePreference saved = DataPreferences::current();
    std::shared_ptr<PreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<FakeUserPreferencesRemote> remote = std::make_shared<FakeUserPreferencesRemote>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 2, 8, 0));

    // The mirror is sent on behalf of a user, so the fake needs an id for rows to appear.
    void SetUp() override { remote->userId = QStringLiteral("user-1"); }
    void TearDown() override { DataPreferences::setCurrent(saved); }

    // Uses whatever `store` and `remote` hold at the moment of the call, so a test must fill or
    // replace them first. A second call gives a new notifier over the same store, much like a
    // restart of the application.
    std::shared_ptr<DataPreferencesNotifier> make() {
        return std::make_shared<DataPreferencesNotifier>(
            store, std::make_shared<UserPreferencesService>(remote, clock));
    }
    QStringList mirrored() const {
        QStringList out;
        // Each row is copied on purpose: the timestamp is erased from the copy, and the remote's
        // own rows stay complete. The rest is compared as text, so the order of the keys counts
        // too.
        for (auto row : remote->rows) {
            row.erase("updated_at");
            out << QString::fromStdString(row.dump());
        }
        return out;
    }
};

TEST_F(DataPreferencesNotifierTest, StartsFromTheStoredValuesAndSetsTheRouting) {
    // Set to something other than the stored choice, so that the check below can pass only if the
    // notifier itself changes the routing.
    DataPreferences::setCurrent(DataStoragePreference::cloudSync);
    store->setString(DataPreferences::kStoragePreferenceKey, QStringLiteral("offline_backup"));
    const auto notifier = make();
    EXPECT_EQ(notifier->state(), (DataPreferencesState{DataStoragePreference::offlineWithBackup, false}));
    EXPECT_EQ(DataPreferences::current(), DataStoragePreference::offlineWithBackup);

    store->remove(DataPreferences::kStoragePreferenceKey);
    store->setBool(DataPreferences::kAiMailSummaryKey, true);
    // With the storage key removed the choice falls back to cloud sync, and under cloud sync the
    // stored summary switch is honoured. In the first half the missing summary key read as false.
    EXPECT_EQ(make()->state(), (DataPreferencesState{DataStoragePreference::cloudSync, true}));
    EXPECT_EQ(DataPreferences::current(), DataStoragePreference::cloudSync);
    // Loading is not a change: neither of the two notifiers wrote to the remote.
    EXPECT_TRUE(remote->rows.empty());
}

TEST_F(DataPreferencesNotifierTest, LeavingCloudSyncSwitchesTheMailSummaryOffAndReturningKeepsItOff) {
    store->setBool(DataPreferences::kAiMailSummaryKey, true);
    const auto notifier = make();
    std::vector<DataPreferencesState> heard;
    auto subscription = notifier->addListener([&](const DataPreferencesState& s) { heard.push_back(s); });

    // One call changes both fields: the state goes from (cloudSync, true) to (offlineOnly, false).
    // The false is also written to the store, which is why the return to cloud sync below gives
    // (cloudSync, false).
    awaitTask(notifier->setStoragePreference(DataStoragePreference::offlineOnly));
    EXPECT_EQ(notifier->state(), (DataPreferencesState{DataStoragePreference::offlineOnly, false}));
    EXPECT_EQ(DataPreferences::current(), DataStoragePreference::offlineOnly);
    EXPECT_EQ(store->getString(DataPreferences::kStoragePreferenceKey), QStringLiteral("offline_only"));
    EXPECT_EQ(store->getBool(DataPreferences::kAiMailSummaryKey), false);

    awaitTask(notifier->setStoragePreference(DataStoragePreference::cloudSync));
    EXPECT_EQ(notifier->state(), (DataPreferencesState{DataStoragePreference::cloudSync, false}));
    EXPECT_EQ(store->getString(DataPreferences::kStoragePreferenceKey), QStringLiteral("cloud_sync"));
    // One notification for each call, although the first call altered two fields; adding the
    // listener did not itself produce one.
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(
        mirrored(),
        (QStringList{
            R"({"user_id":"user-1","data_storage_preference":"offline_only","ai_mail_summary_enabled":false})",
            R"({"user_id":"user-1","data_storage_preference":"cloud_sync","ai_mail_summary_enabled":false})"}));
}

TEST_F(DataPreferencesNotifierTest, TheMailSummarySwitchesOnlyUnderCloudSyncAndOnlyOnAChange) {
    store->setString(DataPreferences::kStoragePreferenceKey, QStringLiteral("offline_backup"));
    const auto notifier = make();
    // The list of keys is compared because writing even an unchanged false would add the summary
    // key to the store.
    const QStringList keysBefore = store->getKeys();
    awaitTask(notifier->setAiMailSummary(true));  // not allowed offline
    awaitTask(notifier->setAiMailSummary(false)); // already off
    EXPECT_FALSE(notifier->state().aiMailSummaryEnabled);
    EXPECT_EQ(store->getKeys(), keysBefore);
    EXPECT_TRUE(remote->rows.empty());

    awaitTask(notifier->setStoragePreference(DataStoragePreference::cloudSync));
    // The switch to cloud sync mirrored a row of its own; it is dropped so that the next
    // comparison sees just the summary change.
    remote->rows.clear();
    awaitTask(notifier->setAiMailSummary(true));
    EXPECT_TRUE(notifier->state().aiMailSummaryEnabled);
    EXPECT_EQ(store->getBool(DataPreferences::kAiMailSummaryKey), true);
    EXPECT_EQ(
        mirrored(),
        QStringList{
            R"({"user_id":"user-1","data_storage_preference":"cloud_sync","ai_mail_summary_enabled":true})"});
}

TEST_F(DataPreferencesNotifierTest, AStoreFailureReachesTheCallerAfterTheStateChanged) {
    // Must be replaced before make(), which passes the current store to the notifier.
    store = std::make_shared<FailingPreferencesStore>();
    const auto notifier = make();
    EXPECT_THROW(awaitTask(notifier->setStoragePreference(DataStoragePreference::offlineOnly)),
                 PreferencesWriteError);
    EXPECT_EQ(notifier->state().storagePreference, DataStoragePreference::offlineOnly);
    EXPECT_EQ(DataPreferences::current(), DataStoragePreference::offlineOnly);
    // The mirror comes after the store write, so a write that throws leaves the remote untouched,
    // although state and routing have already moved.
    EXPECT_TRUE(remote->rows.empty());
}

TEST_F(DataPreferencesNotifierTest, TheProviderBuildsItFromTheStoreAndThePreferenceService) {
    ProviderContainer container(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(store),
        userPreferencesServiceProvider.overrideWithValue(
            std::make_shared<UserPreferencesService>(remote, clock)),
    });
    EXPECT_EQ(container.read(dataPreferencesProvider).storagePreference, DataStoragePreference::cloudSync);
    awaitTask(container.read(dataPreferencesProvider.notifier())
                  ->setStoragePreference(DataStoragePreference::offlineOnly));
    EXPECT_EQ(container.read(dataPreferencesProvider).storagePreference, DataStoragePreference::offlineOnly);
    EXPECT_EQ(remote->rows.size(), 1u);
}

TEST(SupabaseUserPreferencesRemote, TheMirrorReachesTheCloudRowOfTheSignedInUser) {
    // This test runs without the fixture and so has to keep the global routing value itself.
    const DataStoragePreference saved = DataPreferences::current();
    CloudStack stack;
    auto cloudRemote = std::make_shared<SupabaseUserPreferencesRemote>(
        std::make_shared<SupabaseService>(stack.cloud, stack.clock, stack.clock));
    auto notifier = std::make_shared<DataPreferencesNotifier>(
        std::make_shared<InMemoryPreferencesStore>(),
        std::make_shared<UserPreferencesService>(cloudRemote, stack.clock));

    awaitTask(
        notifier->setStoragePreference(DataStoragePreference::offlineWithBackup)); // signed out: nothing sent
    // While signed out the change still completes locally; just the request is left out.
    EXPECT_TRUE(stack.backend.requestsTo("POST", "/rest/v1/user_preferences").empty());

    // The sign-in comes after the notifier and its remote were built, so the user has to be looked
    // up at the time of the mirror and not at construction.
    const CloudSession session = stack.signIn();
    EXPECT_EQ(cloudRemote->currentUserId(), session.user.id);
    awaitTask(notifier->setStoragePreference(DataStoragePreference::cloudSync));
    const auto posts = stack.backend.requestsTo("POST", "/rest/v1/user_preferences");
    ASSERT_EQ(posts.size(), 1u);
    Json row = Json::parse(posts[0].body.toStdString());
    EXPECT_EQ(row["user_id"], session.user.id.toStdString());
    EXPECT_EQ(row["data_storage_preference"], "cloud_sync");
    EXPECT_EQ(row["ai_mail_summary_enabled"], false);
    // The row carries the time of the stack's clock, so nothing may advance that clock between the
    // request and this comparison.
    EXPECT_EQ(row["updated_at"], stack.clock->nowUtc().toIso8601().toStdString());

    // Without a cloud client (the repository not configured yet) nobody is signed in.
    EXPECT_FALSE(SupabaseUserPreferencesRemote(std::make_shared<SupabaseService>()).currentUserId());
    DataPreferences::setCurrent(saved);
}

} // namespace

} // namespace data_preferences_notifier_test
