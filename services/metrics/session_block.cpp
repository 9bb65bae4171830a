/*
 * Builds timeline blocks from sessions and planned tasks. Sessions without seconds are dropped and
 * the rest sorted by start; tasks then claim the sessions that overlap them, and what is left is
 * joined into blocks by the gaps between sessions. Overlaps and gaps are measured on nominal local
 * times, so sessions and tasks compare by wall clock whatever zone they were stored in.
 */
#include "services/metrics/session_block.h"

#include <algorithm>

namespace {

DateTime nominalEnd(const AppSession& session) {
    return SessionBlock::toNominalLocal(session.effectiveEnd());
}

// Sessions with seconds, by start.
std::vector<AppSession> countedSessions(const std::vector<AppSession>& sessions) {
    std::vector<AppSession> counted;
    for (const AppSession& session : sessions)
        if (session.durationSeconds.value_or(0) > 0)
            counted.push_back(session);
    std::stable_sort(counted.begin(), counted.end(),
                     [](const AppSession& a, const AppSession& b) { return a.startTime < b.startTime; });
    return counted;
}

// Expects sessions in start order, because only the latest block is open to new ones. A block
// ending at 10:00:00 takes a session starting at 10:09:59, while one at 10:10:00 opens a new
// block.
std::vector<SessionBlock> groupCounted(const std::vector<AppSession>& counted) {
    std::vector<SessionBlock> blocks;
    std::optional<SessionBlock> open;
    for (const AppSession& session : counted) {
        const DateTime start = SessionBlock::toNominalLocal(session.startTime);
        const DateTime end = nominalEnd(session);
        if (open && start < open->end.addSeconds(SessionBlock::kMaxGapSeconds)) {
            open->sessions.push_back(session);
            // A short session inside a longer one must not pull the block's end back.
            open->end = std::max(open->end, end);
            continue;
        }
        if (open)
            blocks.push_back(std::move(*open));
        open = SessionBlock{{session}, start, end};
    }
    if (open)
        blocks.push_back(std::move(*open));
    return blocks;
}

} // namespace

// No zone conversion takes place: a UTC time of 10:00:00.7 becomes 10:00:00 local.
DateTime SessionBlock::toNominalLocal(const DateTime& time) {
    const DateTime::Fields f = time.fields();
    return DateTime::local(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

std::vector<SessionBlock> SessionBlock::groupSessions(const std::vector<AppSession>& sessions) {
    return groupCounted(countedSessions(sessions));
}

std::vector<SessionBlock> SessionBlock::groupWithTasks(const std::vector<AppSession>& sessions,
                                                       const std::vector<Task>& tasks) {
    std::vector<const Task*> timed;
    for (const Task& task : tasks)
        if (task.scheduledStart && task.scheduledEnd)
            timed.push_back(&task);
    if (timed.empty())
        return groupSessions(sessions);
    // The order decides who gets a shared session: tasks claim in turn, so the earlier start wins.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Task* a, const Task* b) { return *a->scheduledStart < *b->scheduledStart; });

    const std::vector<AppSession> counted = countedSessions(sessions);
    std::vector<bool> claimed(counted.size(), false);
    std::vector<SessionBlock> blocks;
    for (const Task* task : timed) {
        SessionBlock block{
            {}, toNominalLocal(*task->scheduledStart), toNominalLocal(*task->scheduledEnd), *task};
        for (size_t i = 0; i < counted.size(); ++i) {
            if (claimed[i])
                continue;
            // Any overlap is enough, but touching ends are not. With tasks at 9 to 10 and 10 to
            // 11, a session from 9:50 to 10:20 goes to the first. The block keeps the task's times
            // even where a session reaches past them.
            if (toNominalLocal(counted[i].startTime) < block.end && nominalEnd(counted[i]) > block.start) {
                block.sessions.push_back(counted[i]);
                claimed[i] = true;
            }
        }
        blocks.push_back(std::move(block));
    }
    // Copied in index order, so the sessions are still sorted as the grouping needs.
    std::vector<AppSession> unclaimed;
    for (size_t i = 0; i < counted.size(); ++i)
        if (!claimed[i])
            unclaimed.push_back(counted[i]);
    for (SessionBlock& block : groupCounted(unclaimed))
        blocks.push_back(std::move(block));
    // Task blocks were added first and the sort is stable, so a task block comes before a gap
    // block with the same start.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const SessionBlock& a, const SessionBlock& b) { return a.start < b.start; });
    return blocks;
}

qint64 SessionBlock::totalDurationSeconds() const {
    qint64 total = 0;
    for (const AppSession& session : sessions)
        total += session.durationSeconds.value_or(0);
    return total;
}

ChartDataHelper::TodayMetrics SessionBlock::metricsWith(const EffectiveCategories* categories) const {
    return ChartDataHelper::calculateTodayMetrics(sessions, categories);
}
