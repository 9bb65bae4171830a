/*
 * Checks how sessions are joined into blocks, either by the gaps between them or around planned
 * tasks, and how a block computes its metrics. `describe` turns blocks into short strings, so one
 * list comparison covers their order, times, session count and task.
 */
#include "services/metrics/session_block.h"

#include "fakes/sample_records.h"

#include <gtest/gtest.h>

namespace session_block_test {

namespace {

DateTime at(int h, int m, int s = 0) {
    return DateTime::local(2026, 3, 2, h, m, s);
}

// Blocks as "start-end:count[:task]" with times as HH:MM:SS.
QStringList describe(const std::vector<SessionBlock>& blocks) {
    QStringList out;
    const auto hms = [](const DateTime& t) {
        return QStringLiteral("%1:%2:%3")
            .arg(t.hour(), 2, 10, QChar('0'))
            .arg(t.minute(), 2, 10, QChar('0'))
            .arg(t.second(), 2, 10, QChar('0'));
    };
    // A block's task must have an id, because it is dereferenced here. Without a task the last
    // part stays empty.
    for (const SessionBlock& b : blocks)
        out << QStringLiteral("%1-%2:%3%4")
                   .arg(hms(b.start), hms(b.end))
                   .arg(b.sessions.size())
                   .arg(b.task ? QStringLiteral(":") + *b.task->id : QString());
    return out;
}

TEST(SessionBlock, GroupsSessionsByGapsUnderTenMinutes) {
    struct Case {
        const char* name;
        std::vector<AppSession> sessions;
        QStringList blocks;
    };
    // The first session ends at 09:20. A start at 09:29:59 is 599 s later and joins; 09:30 is 600
    // s later and opens a new block. The third case is listed out of order, and its inner session,
    // ending at 09:10, must not pull the block's end back from 09:20. Sessions without seconds
    // form no block.
    const Case cases[] = {
        {"gap just under 10 min",
         {sample::session(at(9, 0), 20 * 60), sample::session(at(9, 29, 59), 601)},
         {"09:00:00-09:40:00:2"}},
        {"gap of exactly 10 min",
         {sample::session(at(9, 0), 20 * 60), sample::session(at(9, 30), 600)},
         {"09:00:00-09:20:00:1", "09:30:00-09:40:00:1"}},
        {"inside the open block",
         {sample::session(at(9, 5), 300), sample::session(at(9, 0), 20 * 60)},
         {"09:00:00-09:20:00:2"}},
        {"no seconds", {sample::session(at(9, 0), 0), sample::openSession(at(9, 1))}, {}},
        {"none", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(SessionBlock::groupSessions(c.sessions)), c.blocks) << c.name;
}

TEST(SessionBlock, UsesNominalLocalTimesAndEndsFromDuration) {
    // A UTC value is read by its wall-clock fields; sub-seconds are dropped.
    AppSession utc = sample::session(DateTime::utc(2026, 3, 2, 9, 0, 0, 750), 300);
    AppSession noEnd = sample::session(at(9, 5), 240);
    // With no end time, 09:05 plus 240 s still gives the block's end at 09:09.
    noEnd.endTime.reset();
    const auto blocks = SessionBlock::groupSessions({utc, noEnd});
    EXPECT_EQ(describe(blocks), QStringList{"09:00:00-09:09:00:2"});
    EXPECT_FALSE(blocks[0].start.isUtc());
    EXPECT_EQ(blocks[0].totalDurationSeconds(), 540);
}

TEST(SessionBlock, EarlierTaskKeepsTheSessionsItOverlaps) {
    const std::vector<AppSession> sessions{sample::session(at(10, 40), 600), sample::session(at(8, 0), 600),
                                           sample::session(at(8, 5), 60), sample::session(at(12, 0), 60)};
    const std::vector<Task> tasks{sample::task(QStringLiteral("late"), at(10, 30), at(11, 30)),
                                  sample::task(QStringLiteral("early"), at(10, 0), at(11, 0)),
                                  sample::task(QStringLiteral("open"), at(7, 0))};
    // The 10:40 session overlaps both tasks. "early" takes it by its start time although it is
    // listed second, and "late" still gets a block with zero sessions. Task blocks keep the task's
    // own times; sessions outside them are grouped by gaps. "open" has no end and gets no block.
    EXPECT_EQ(describe(SessionBlock::groupWithTasks(sessions, tasks)),
              (QStringList{"08:00:00-08:10:00:2", "10:00:00-11:00:00:1:early", "10:30:00-11:30:00:0:late",
                           "12:00:00-12:01:00:1"}));
    // Without a task that has both times, the gap grouping alone.
    EXPECT_EQ(describe(SessionBlock::groupWithTasks(sessions, {tasks[2]})),
              describe(SessionBlock::groupSessions(sessions)));
}

TEST(SessionBlock, MetricsOfTheBlocksSessions) {
    const auto focus = sample::category(1, true);
    const auto other = sample::category(5);
    // The times are set by hand here; the metrics come from the two sessions.
    SessionBlock block{{sample::session(at(9, 0), 1800, focus), sample::session(at(9, 30), 1800, other)},
                       at(9, 0),
                       at(10, 0)};
    const auto metrics = block.metricsWith(nullptr);
    EXPECT_EQ(metrics.focusSeconds, 1800);
    EXPECT_EQ(metrics.switches, 1);
    // Half the hour is focus and there is one switch in one hour: 70.71 - 1.
    EXPECT_NEAR(metrics.score, std::sqrt(0.5) * 100 - 1, 1e-9);
    Category otherAsFocus = *other;
    otherAsFocus.isFocusCategory = true;
    EffectiveCategories effective;
    effective.insert(otherAsFocus);
    // With the override both halves count, 1,800 + 1,800 s, although the sessions still point at
    // the old category.
    EXPECT_EQ(block.metricsWith(&effective).focusSeconds, 3600);
}

} // namespace

} // namespace session_block_test
