#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "models/task.h"
#include "services/metrics/chart_data_helper.h"

#include <optional>
#include <vector>

// Sessions of one day grouped the way the timeline draws them: one block per planned task
// with the sessions that ran during it, and for the rest blocks of sessions that follow each
// other with gaps under 10 minutes. Times are nominal local times (wall-clock fields read as
// local, sub-seconds dropped).
struct SessionBlock {
    static constexpr qint64 kMaxGapSeconds = 600;

    std::vector<AppSession> sessions; // in start order; may be empty for a task block
    DateTime start;
    DateTime end;
    std::optional<Task> task{}; // the planned task the block shows; none for a gap block

    // Gap blocks of the sessions that have seconds.
    static std::vector<SessionBlock> groupSessions(const std::vector<AppSession>& sessions);
    // A block per task with both times (an earlier task keeps the sessions that also overlap a
    // later one), gap blocks of the sessions no task claimed; all by start.
    static std::vector<SessionBlock> groupWithTasks(const std::vector<AppSession>& sessions,
                                                    const std::vector<Task>& tasks);

    // The block's sessions' seconds, absent counting 0.
    qint64 totalDurationSeconds() const;
    // The focus figures of the block's sessions, without a baseline bonus.
    ChartDataHelper::TodayMetrics metricsWith(const EffectiveCategories* categories) const;

    // The local time with the same wall-clock fields, to the second.
    static DateTime toNominalLocal(const DateTime& time);
};
