/*
 * Calls the day and range functions of ActivityDays with hand-made sessions and checks their
 * edges: which day a time belongs to, where the recent window opens and closes, how a day's
 * percentage is weighed, and in what order and for whom records come back. The tests touch no
 * store or provider, and "now" is passed in as a fixed time, so the results do not depend on the
 * day they run.
 */
#include "providers/activity_days.h"

#include "fakes/qstring_printer.h"

#include <gtest/gtest.h>

namespace activity_days_test {

namespace {

// By default a session lasts one hour and has no category. Passing nullopt as seconds makes one
// that is still open, with no duration to count.
AppSession session(const QString& app, DateTime start, std::optional<qint64> seconds = 3600,
                   std::optional<qint64> categoryId = std::nullopt) {
    return AppSession({.appName = app, .categoryId = categoryId, .startTime = start, .durationSeconds = seconds});
}

Category category(qint64 id, bool focus, bool work) {
    return Category{.id = id, .displayName = QStringLiteral("c%1").arg(id), .isFocusCategory = focus, .isWorkCategory = work};
}

} // namespace

TEST(ActivityDays, DayKeyAndMembershipReadTheStoredFieldsWithoutConversion) {
    struct Case {
        DateTime start;
        QString key;
        bool belongs;
    };
    // In a zone ahead of UTC, 23:30 UTC on 2 March is already 3 March on the wall clock, yet the
    // session stays with 2 March. The year 987 shows the key padded to four digits, without which
    // keys would not sort by date as text.
    const Case cases[] = {
        {DateTime::local(2026, 3, 2, 0, 0), QStringLiteral("2026-03-02"), true},
        {DateTime::local(2026, 3, 1, 23, 59, 59), QStringLiteral("2026-03-02"), false},
        {DateTime::utc(2026, 3, 2, 23, 30), QStringLiteral("2026-03-02"), true}, // its own date, whatever the zone
        {DateTime::local(987, 1, 5, 12, 0), QStringLiteral("0987-01-05"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ActivityDays::belongsToDay(session(QStringLiteral("a"), c.start), c.key), c.belongs) << c.key.toStdString();
    }
    EXPECT_EQ(ActivityDays::dayKey(DateTime::local(2026, 3, 2, 9, 0)), QStringLiteral("2026-03-02"));
    EXPECT_EQ(ActivityDays::dayKey(DateTime::local(987, 1, 5, 9, 0)), QStringLiteral("0987-01-05"));
    EXPECT_EQ(ActivityDays::dayKey(DateTime::utc(2026, 12, 31, 23, 30)), QStringLiteral("2026-12-31"));
}

TEST(ActivityDays, RecentWindowIsFourteenDaysBeforeTodaysMidnight) {
    const DateTime now = DateTime::local(2026, 3, 20, 15, 0);
    const DateTime midnight = DateTime::local(2026, 3, 20, 0, 0);
    // 1,209,600 seconds are 14 times 86,400. The window is half-open: its lower edge belongs to
    // it, today's midnight does not.
    const DateTime lower = midnight.addSeconds(-1'209'600);
    struct Case {
        DateTime start;
        bool kept;
    };
    const Case cases[] = {
        {lower, true},
        {lower.addSeconds(-1), false},
        {midnight.addSeconds(-1), true},
        {midnight, false}, // today's sessions are never part of it
    };
    for (const Case& c : cases) {
        const auto kept = ActivityDays::recentSessions({session(QStringLiteral("a"), c.start)}, now);
        EXPECT_EQ(kept.size(), c.kept ? 1u : 0u) << c.start.toIso8601().toStdString();
    }
}

TEST(ActivityDays, WeeklyStatsWeighFocusWorkOtherAndUncategorisedTime) {
    EffectiveCategories categories;
    categories.insert(category(1, true, false));  // focus
    categories.insert(category(2, false, true));  // work
    categories.insert(category(3, false, false)); // neither
    const DateTime now = DateTime::local(2026, 3, 20, 18, 0);
    auto on = [](int day, int hour) { return DateTime::local(2026, 3, day, hour, 0); };

    struct Case {
        const char* name;
        std::vector<AppSession> sessions;
        double expected;
    };
    // A focus hour counts in full, a work or uncategorised hour by half. The mixed case is (3600 ×
    // 1 + 3600 × 0.5) / 7200, which gives 75. Open sessions bring no seconds to divide by, and the
    // result is then 0.
    const Case cases[] = {
        {"no sessions", {}, 0.0},
        {"only open sessions", {session(QStringLiteral("a"), on(20, 9), std::nullopt, 1)}, 0.0},
        {"focus hour and uncategorised hour",
         {session(QStringLiteral("a"), on(20, 9), 3600, 1), session(QStringLiteral("b"), on(20, 10), 3600)},
         75.0},
        {"one hour neither focus nor work", {session(QStringLiteral("a"), on(20, 9), 3600, 3)}, 0.0},
        {"work hour", {session(QStringLiteral("a"), on(20, 9), 3600, 2)}, 50.0},
    };
    for (const Case& c : cases) {
        const auto stats = ActivityDays::weeklyStats(c.sessions, categories, now);
        ASSERT_EQ(stats.size(), 7u) << c.name;
        // The entries run in order of day, so the last one is today, where the sample sessions
        // lie.
        EXPECT_DOUBLE_EQ(stats.rbegin()->second, c.expected) << c.name;
    }

    // Seven consecutive local midnights, oldest first, ending today.
    const auto stats = ActivityDays::weeklyStats({}, categories, now);
    // Seven days that end on 20 March begin on the 14th.
    int day = 14;
    for (const auto& [key, value] : stats)
        EXPECT_EQ(key, DateTime::local(2026, 3, day++, 0, 0));
}

TEST(ActivityDays, SortOrders) {
    const DateTime now = DateTime::local(2026, 3, 20, 18, 0);
    const auto today = ActivityDays::todaySessions(
        {session(QStringLiteral("early"), DateTime::local(2026, 3, 20, 8, 0)),
         session(QStringLiteral("yesterday"), DateTime::local(2026, 3, 19, 8, 0)),
         session(QStringLiteral("late"), DateTime::local(2026, 3, 20, 11, 0))},
        now);
    ASSERT_EQ(today.size(), 2u);
    EXPECT_EQ(today[0].appName, QStringLiteral("late")); // newest first
    EXPECT_EQ(today[1].appName, QStringLiteral("early"));

    const QStringList apps = ActivityDays::uniqueApps({session(QStringLiteral("code"), now), session(QStringLiteral("Code"), now),
                                                       session(QStringLiteral("Slack"), now), session(QStringLiteral("code"), now)});
    // Names are ordered by character code, capitals first: C is 67, S is 83 and c is 99. Code and
    // code therefore stay two names at opposite ends, while the repeated code is dropped.
    EXPECT_EQ(apps, (QStringList{QStringLiteral("Code"), QStringLiteral("Slack"), QStringLiteral("code")}));
}

TEST(ActivityDays, OwnershipHidesOnlyAnotherAccountsRecords) {
    std::vector<AppSession> sessions;
    for (const auto& user : {std::optional<QString>(QStringLiteral("me")), std::optional<QString>(QStringLiteral("former")),
                             std::optional<QString>()}) {
        AppSession s = session(QStringLiteral("a"), DateTime::local(2026, 3, 20, 8, 0));
        s.userId = user;
        sessions.push_back(s);
    }
    // The record without a user stays beside the user's own, in the order given; the one that
    // names another account is gone.
    const auto mine = ActivityDays::ownedBy(sessions, QStringLiteral("me"));
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].userId, QStringLiteral("me"));
    EXPECT_FALSE(mine[1].userId);
}

} // namespace activity_days_test
