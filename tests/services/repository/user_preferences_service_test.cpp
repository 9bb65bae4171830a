/*
 * Checks which row UserPreferencesService hands to its remote for each sync operation, and when it
 * sends none. The fixture joins the service to a fake remote that collects rows, a clock that
 * stands still and a fixed time zone, so whole rows can be compared as text. A test signs in by
 * setting remote->userId, awaits the operations, then reads remote->rows and the captured log. The
 * storage preference is shared by the whole process, so the fixture sets it to cloud sync and puts
 * the old value back afterwards.
 */
#include "services/repository/user_preferences_service.h"

#include "fakes/await_task.h"
#include "fakes/fake_user_preferences_remote.h"
#include "fakes/log_capture.h"
#include "fakes/manual_clock.h"
#include "services/repository/data_preferences.h"

#include <gtest/gtest.h>

#include <functional>

namespace user_preferences_service_test {

namespace {

using Level = AppLogger::Level;
using json = nlohmann::ordered_json;

class UserPreferencesServiceTest : public ::testing::Test {
protected:
    UserPreferencesServiceTest() { DataPreferences::setCurrent(DataStoragePreference::cloudSync); }
    ~UserPreferencesServiceTest() override { DataPreferences::setCurrent(saved); }
    // Member initializers run before the constructor body, so this reads the setting before
    // cloudSync overwrites it, and the destructor can restore it.
    DataStoragePreference saved = DataPreferences::current();
    std::shared_ptr<FakeUserPreferencesRemote> remote = std::make_shared<FakeUserPreferencesRemote>();
    // The 250 milliseconds show up in updated_at as "08:00:00.250Z", so a timestamp cut to whole
    // seconds would fail the tests.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 2, 8, 0, 0, 250));
    // The time zone comes from a function, so the rows do not depend on the machine's own zone.
    UserPreferencesService service{remote, clock, [] { return QStringLiteral("Europe/Berlin"); }};
    LogCapture log;
};

TEST_F(UserPreferencesServiceTest, OnboardingAnswersBecomeTheRowBody) {
    remote->userId = QStringLiteral("user-1");
    // Seven flags starting with Sunday, where the index is the day number: true at 1 to 5 becomes
    // work_days [1,2,3,4,5], and the false at 0 leaves Sunday out.
    const QList<bool> mondayToFriday{false, true, true, true, true, true, false};
    awaitTask(service.syncOnboardingAnswers(QStringLiteral("developer"), QTime(7, 5), QTime(17, 0), mondayToFriday));
    // With no day chosen the column is still sent, as an empty array, so it replaces the days
    // stored before.
    awaitTask(service.syncOnboardingAnswers(QStringLiteral("writer"), QTime(9, 0), QTime(13, 30), QList<bool>(7, false)));

    ASSERT_EQ(remote->rows.size(), 2u);
    // Comparing the dumped text also fixes the key order and the number format. Hours and minutes
    // are padded to two digits: QTime(7, 5) becomes "07:05".
    EXPECT_EQ(remote->rows[0].dump(), json({{"user_id", "user-1"},
                                            {"role", "developer"},
                                            {"work_start", "07:05"},
                                            {"work_end", "17:00"},
                                            {"work_days", {1, 2, 3, 4, 5}},
                                            {"updated_at", "2026-03-02T08:00:00.250Z"}})
                                          .dump());
    EXPECT_EQ(remote->rows[1]["work_days"], json::array());
    EXPECT_EQ(remote->rows[1]["work_end"], "13:30");
    // Two equal entries, one for each of the two calls.
    EXPECT_EQ(log.at(Level::debug), QStringList(2, "[UserPreferencesService] Onboarding answers synced."));
}

// An account whose data stays on this device keeps its profile (time zone, language, role, work hours and
// days) here too; only what its sign-in needs is written.
TEST_F(UserPreferencesServiceTest, AnOfflineAccountsProfileIsNotSent) {
    remote->userId = QStringLiteral("user-1");
    for (const DataStoragePreference mode : {DataStoragePreference::offlineOnly, DataStoragePreference::offlineWithBackup}) {
        // Emptied for each mode, so that the size check below counts the rows of this mode alone.
        remote->rows.clear();
        DataPreferences::setCurrent(mode);
        // This call and the next carry profile data and must be dropped although a user is signed
        // in. Only the completion flag gets through, which leaves one row out of three calls.
        awaitTask(service.syncPreferences(QStringLiteral("de")));
        awaitTask(service.syncOnboardingAnswers(QStringLiteral("developer"), QTime(7, 5), QTime(17, 0),
                                                QList<bool>(7, true)));
        awaitTask(service.syncOnboardingCompleted());
        ASSERT_EQ(remote->rows.size(), 1u) << mode.storageKey().toStdString();
        EXPECT_TRUE(remote->rows[0].contains("onboarding_completed"));
    }
}

TEST_F(UserPreferencesServiceTest, EachOperationWritesOnlyItsOwnColumns) {
    remote->userId = QStringLiteral("user-1");
    // The time zone is not an argument: the service asks its function for it, which puts
    // Europe/Berlin beside the language in the row.
    awaitTask(service.syncPreferences(QStringLiteral("de")));
    awaitTask(service.syncTutorialCompleted(false));
    awaitTask(service.syncOnboardingCompleted());
    // The flag comes first in the call, but the row lists data_storage_preference before
    // ai_mail_summary_enabled.
    awaitTask(service.syncDataPreferences(true, QStringLiteral("offline_backup")));

    // The clock does not move, so one timestamp serves all four rows. The raw strings below stop
    // before it and it is joined in.
    const QString at = QStringLiteral("2026-03-02T08:00:00.250Z");
    std::vector<QString> bodies;
    for (const auto& row : remote->rows)
        bodies.push_back(QString::fromStdString(row.dump()));
    EXPECT_EQ(bodies, (std::vector<QString>{
                          R"({"user_id":"user-1","timezone":"Europe/Berlin","language_code":"de","updated_at":")" + at + "\"}",
                          R"({"user_id":"user-1","tutorial_completed":false,"updated_at":")" + at + "\"}",
                          R"({"user_id":"user-1","onboarding_completed":true,"updated_at":")" + at + "\"}",
                          R"({"user_id":"user-1","data_storage_preference":"offline_backup","ai_mail_summary_enabled":true,"updated_at":")" +
                              at + "\"}"}));
    // Four operations leave three lines: syncPreferences logs two, syncDataPreferences one, and
    // the two completion flags are written without a debug line.
    EXPECT_EQ(log.at(Level::debug), (QStringList{"[UserPreferencesService] Syncing preferences: timezone=Europe/Berlin, language=de",
                                                 "[UserPreferencesService] Synced successfully.",
                                                 "[UserPreferencesService] Data preferences synced."}));
}

TEST_F(UserPreferencesServiceTest, SignedOutNothingIsSentAndOnlyThreeOperationsSaySo) {
    // remote->userId was never set, which is how the fake stands for being signed out.
    awaitTask(service.syncPreferences(QStringLiteral("en")));
    awaitTask(service.syncTutorialCompleted(true));
    awaitTask(service.syncOnboardingCompleted());
    awaitTask(service.syncDataPreferences(false, QStringLiteral("cloud_sync")));
    awaitTask(service.syncOnboardingAnswers(QStringLiteral("other"), QTime(9, 0), QTime(17, 0), QList<bool>(7, true)));

    EXPECT_TRUE(remote->rows.empty());
    // Five calls give three lines, since the two completion flags are skipped silently.
    EXPECT_EQ(log.at(Level::debug), (QStringList{"[UserPreferencesService] No logged in user. Skipping preference sync.",
                                                 "[UserPreferencesService] No logged in user. Skipping data preference sync.",
                                                 "[UserPreferencesService] No logged in user. Skipping onboarding answers sync."}));

    // A null remote is treated like a missing user: the call completes and logs no error.
    UserPreferencesService withoutCloud(nullptr, clock);
    awaitTask(withoutCloud.syncTutorialCompleted(true));
    EXPECT_TRUE(log.at(Level::error).isEmpty());
}

TEST_F(UserPreferencesServiceTest, AFailingUpsertLogsOneErrorAndCompletesNormally) {
    remote->userId = QStringLiteral("user-1");
    remote->failUpserts = true;
    // Holds functions, not tasks, because a task can run only once and this table is gone through
    // twice. Each call makes a fresh task.
    const std::vector<std::pair<std::function<QCoro::Task<void>()>, QString>> cases = {
        {[&] { return service.syncPreferences(QStringLiteral("fr")); }, "Sync preferences failed"},
        {[&] { return service.syncTutorialCompleted(true); }, "Sync tutorial completed failed"},
        {[&] { return service.syncOnboardingCompleted(); }, "Sync onboarding completed failed"},
        {[&] { return service.syncDataPreferences(false, QStringLiteral("offline_only")); }, "Sync data preferences failed"},
        {[&] {
             return service.syncOnboardingAnswers(QStringLiteral("designer"), QTime(8, 0), QTime(16, 0), QList<bool>(7, true));
         },
         "Sync onboarding answers failed"},
    };
    for (const auto& [operation, message] : cases) {
        // Drops the lines of the case before, so that the list compared below holds this
        // operation's error alone.
        log.clear();
        // The remote's failure must end in the log and not reach the caller, so awaiting the task
        // may not throw.
        EXPECT_NO_THROW(awaitTask(operation())) << message.toStdString();
        EXPECT_EQ(log.at(Level::error), QStringList{"[UserPreferencesService] " + message});
    }
    // With the backend down the row is queued: nothing failed.
    remote->failUpserts = false;
    // Being offline is a separate switch from failUpserts: the first must log nothing as an error,
    // the second exactly one line.
    remote->offline = true;
    for (const auto& [operation, message] : cases) {
        log.clear();
        EXPECT_NO_THROW(awaitTask(operation())) << message.toStdString();
        EXPECT_TRUE(log.at(Level::error).isEmpty()) << message.toStdString();
    }
}

} // namespace

} // namespace user_preferences_service_test
