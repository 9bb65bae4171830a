#include "models/task.h"

Task::Task(Params p)
    : id(std::move(p.id)), userId(std::move(p.userId)), title(std::move(p.title)), notes(std::move(p.notes)),
      status(std::move(p.status)), scheduledStart(p.scheduledStart), scheduledEnd(p.scheduledEnd),
      estimatedDurationMinutes(p.estimatedDurationMinutes), category(std::move(p.category)),
      categoryId(derivedCategoryId(p.categoryId, category)), sourceTask(std::move(p.sourceTask)),
      sourceTaskId(p.sourceTaskId ? std::move(p.sourceTaskId) : (sourceTask ? sourceTask->id : std::nullopt)),
      completedAt(p.completedAt), externalProvider(std::move(p.externalProvider)),
      externalEventId(std::move(p.externalEventId)), externalAccountId(std::move(p.externalAccountId)),
      externalSyncedAt(p.externalSyncedAt), createdAt(p.createdAt), updatedAt(p.updatedAt) {}

TaskStatus Task::statusEnum() const {
    return TaskStatus::fromName(status);
}
