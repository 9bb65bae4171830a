#include "controllers/calendar/task_overrides.h"

#include "fakes/qstring_printer.h"

#include <gtest/gtest.h>

namespace task_overrides_test {

namespace {

DateTime at(int day, int h, int m = 0) {
    return DateTime::local(2026, 3, day, h, m);
}

Task timed(const char* id, DateTime start, DateTime end) {
    Task t({});
    t.id = QString::fromLatin1(id);
    t.status = QStringLiteral("scheduled");
    t.scheduledStart = start;
    t.scheduledEnd = end;
    return t;
}

QStringList shown(const TaskOverrides& overrides, const std::vector<Task>& tasks, const DateTime& day) {
    QStringList out;
    for (const Task& t : overrides.columnTasks(tasks, day))
        out << t.id.value_or(QString()) + QLatin1Char('@') + QString::number(t.scheduledStart->hour());
    return out;
}

TEST(TaskOverrides, ColumnsShowMovesAndNewCopiesAtOnce) {
    const std::vector<Task> tasks{timed("a", at(2, 9), at(2, 10)), timed("b", at(2, 11), at(2, 12)),
                                  timed("late", at(2, 23, 30), at(3, 0, 30))};
    TaskOverrides overrides;
    overrides.record(timed("a", at(3, 14), at(3, 15))); // moved to the next day
    overrides.record(timed("copy", at(2, 16), at(2, 16, 30)));
    EXPECT_EQ(shown(overrides, tasks, at(2, 0)), (QStringList{"b@11", "late@23", "copy@16"}));
    // A task running past midnight stands only in its start day's column.
    EXPECT_EQ(shown(overrides, tasks, at(3, 0)), (QStringList{"a@14"}));
}

TEST(TaskOverrides, EntriesLeaveWhenConfirmedFailedOrGone) {
    TaskOverrides overrides;
    overrides.record(timed("moved", at(2, 14), at(2, 15)));
    overrides.record(timed("copy", at(2, 16), at(2, 17)));
    overrides.record(timed("failed", at(2, 18), at(2, 19)));

    // A list from before the writes: nothing is confirmed, and writes under way keep their entries.
    EXPECT_FALSE(overrides.reconcile({timed("moved", at(2, 9), at(2, 10))}));
    EXPECT_TRUE(overrides.contains("moved") && overrides.contains("copy"));

    overrides.settle("failed", false);
    EXPECT_FALSE(overrides.contains("failed"));

    overrides.settle("moved", true);
    overrides.settle("copy", true);
    // The stored copy confirms its entry; the moved task has vanished from the list after its write.
    EXPECT_TRUE(overrides.reconcile({timed("copy", at(2, 16), at(2, 17))}));
    EXPECT_TRUE(overrides.empty());
}

TEST(TaskOverrides, AnEntryWhoseStoredTimesDifferStays) {
    TaskOverrides overrides;
    overrides.record(timed("t", at(2, 14), at(2, 15)));
    overrides.settle("t", true);
    EXPECT_FALSE(overrides.reconcile({timed("t", at(2, 14), at(2, 16))}));
    EXPECT_TRUE(overrides.contains("t"));
}

} // namespace

} // namespace task_overrides_test
