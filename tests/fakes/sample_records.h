/*
 * Builds categories, sessions, blocks and tasks from a few arguments and fills the rest with fixed
 * values. Ids of sessions and blocks come from their start time, so the same arguments give the
 * same id on each run. Nothing is stored here; the caller gets the record itself.
 */
#pragma once

#include "models/app_session.h"
#include "models/category.h"
#include "models/hourly_category_aggregate.h"
#include "models/task.h"

#include <memory>
#include <optional>

// Small builders of records for tests.
namespace sample {

// Each call makes a new object, so two categories with the same id are equal in content but not
// the same pointer.
inline std::shared_ptr<const Category> category(qint64 id, bool focus = false, bool work = false,
                                                const QString& name = QStringLiteral("Category")) {
    return std::make_shared<const Category>(Category{.id = id,
                                                     .displayName = name,
                                                     .colorHex = QStringLiteral("#8395a7"),
                                                     .isFocusCategory = focus,
                                                     .isWorkCategory = work});
}

// A closed session from `start` lasting `seconds`, its end and duration set alike.
inline AppSession session(const DateTime& start, qint64 seconds,
                          std::shared_ptr<const Category> category = nullptr,
                          const QString& userId = QStringLiteral("user-1")) {
    AppSession::Params params;
    // Two sessions with the same start share this id, even for different users; give them
    // different starts where both must be kept apart by id.
    params.id = QStringLiteral("s-%1").arg(start.microsecondsSinceEpoch());
    params.userId = userId;
    params.appName = QStringLiteral("App");
    params.category = std::move(category);
    params.startTime = start;
    // From 10:00:00 with 90 seconds the end is 10:01:30 and the duration 90.
    params.endTime = start.addSeconds(seconds);
    params.durationSeconds = seconds;
    return AppSession(std::move(params));
}

// A session still running: no end, no duration.
inline AppSession openSession(const DateTime& start, std::shared_ptr<const Category> category = nullptr) {
    // The zero length is a placeholder: the end and duration it produces are both cleared below,
    // while the id and default user remain.
    AppSession s = session(start, 0, std::move(category));
    s.endTime.reset();
    s.durationSeconds.reset();
    return s;
}

// One 15-minute block of `seconds` in `category`, keyed by its start.
inline HourlyCategoryAggregate block(const DateTime& hour, qint64 seconds,
                                     std::shared_ptr<const Category> category) {
    HourlyCategoryAggregate::Params p;
    // The category is not part of the id, so two categories' blocks at one start share it. The
    // user is left unset.
    p.id = hour.toIso8601();
    p.category = std::move(category);
    p.hour = hour;
    p.durationSeconds = seconds;
    return HourlyCategoryAggregate(std::move(p));
}

// Without times the task is unscheduled, though its status still defaults to "scheduled"; pass
// another status where that matters.
inline Task task(const QString& id, std::optional<DateTime> start = std::nullopt,
                 std::optional<DateTime> end = std::nullopt,
                 const QString& status = QStringLiteral("scheduled")) {
    Task::Params params;
    params.id = id;
    params.userId = QStringLiteral("user-1");
    params.title = QStringLiteral("Task ") + id;
    params.status = status;
    params.scheduledStart = start;
    params.scheduledEnd = end;
    return Task(std::move(params));
}

} // namespace sample
