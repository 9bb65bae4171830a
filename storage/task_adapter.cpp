#include "storage/task_adapter.h"

using T = LocalValueType;

const ModelMapping& TaskAdapter::mapping() const {
    static const ModelMapping mapping{
        .typeName = QStringLiteral("Task"),
        .cloudTable = QStringLiteral("tasks"),
        .cloudColumns = {cloudColumn("id", "id"), cloudColumn("userId", "user_id"),
                         cloudColumn("title", "title"), cloudColumn("notes", "notes"),
                         cloudColumn("status", "status"), cloudColumn("scheduledStart", "scheduled_start"),
                         cloudColumn("scheduledEnd", "scheduled_end"),
                         cloudColumn("estimatedDurationMinutes", "estimated_duration_minutes"),
                         cloudAssociation("category", "Category", true),
                         cloudColumn("categoryId", "category_id"),
                         cloudColumn("sourceTaskId", "source_task_id"),
                         cloudColumn("completedAt", "completed_at"),
                         cloudColumn("externalProvider", "external_provider"),
                         cloudColumn("externalEventId", "external_event_id"),
                         cloudColumn("externalAccountId", "external_account_id"),
                         cloudColumn("externalSyncedAt", "external_synced_at"),
                         cloudColumn("createdAt", "created_at"), cloudColumn("updatedAt", "updated_at")},
        .localColumns = {localPrimaryKey(), localColumn("id", "id", T::text),
                         localColumn("userId", "user_id", T::text), localColumn("title", "title", T::text),
                         localColumn("notes", "notes", T::text), localColumn("status", "status", T::text),
                         localColumn("scheduledStart", "scheduled_start", T::dateTime),
                         localColumn("scheduledEnd", "scheduled_end", T::dateTime),
                         localColumn("estimatedDurationMinutes", "estimated_duration_minutes", T::integer),
                         localAssociation("category", "category_Category_local_id", "Category"),
                         localAssociation("sourceTask", "source_task_Task_local_id", "Task"),
                         localColumn("sourceTaskId", "source_task_id", T::text),
                         localColumn("completedAt", "completed_at", T::dateTime),
                         localColumn("externalProvider", "external_provider", T::text),
                         localColumn("externalEventId", "external_event_id", T::text),
                         localColumn("externalAccountId", "external_account_id", T::text),
                         localColumn("externalSyncedAt", "external_synced_at", T::dateTime),
                         localColumn("createdAt", "created_at", T::dateTime),
                         localColumn("updatedAt", "updated_at", T::dateTime)},
    };
    return mapping;
}

template <typename Out>
void TaskAdapter::write(const Task& t, Out& out) {
    out("id", t.id);
    out("user_id", t.userId);
    out("title", t.title);
    out("notes", t.notes);
    out("status", t.status);
    out("scheduled_start", t.scheduledStart);
    out("scheduled_end", t.scheduledEnd);
    out("estimated_duration_minutes", t.estimatedDurationMinutes);
    out.category(t.category, t.categoryId);
    out.sourceTask(t.sourceTask);
    out("source_task_id", t.sourceTaskId);
    out("completed_at", t.completedAt);
    out("external_provider", t.externalProvider);
    out("external_event_id", t.externalEventId);
    out("external_account_id", t.externalAccountId);
    out("external_synced_at", t.externalSyncedAt);
    out("created_at", t.createdAt);
    out("updated_at", t.updatedAt);
}

template <typename In>
Task TaskAdapter::read(const In& in) {
    return Task({.id = in.optionalText("id"),
                 .userId = in.optionalText("user_id"),
                 .title = in.requiredText("title"),
                 .notes = in.optionalText("notes"),
                 .status = in.requiredText("status"),
                 .scheduledStart = in.optionalDate("scheduled_start"),
                 .scheduledEnd = in.optionalDate("scheduled_end"),
                 .estimatedDurationMinutes = in.optionalInteger("estimated_duration_minutes"),
                 .category = in.category(),
                 .categoryId = in.categoryId(),
                 .sourceTask = in.sourceTask(),
                 .sourceTaskId = in.optionalText("source_task_id"),
                 .completedAt = in.optionalDate("completed_at"),
                 .externalProvider = in.optionalText("external_provider"),
                 .externalEventId = in.optionalText("external_event_id"),
                 .externalAccountId = in.optionalText("external_account_id"),
                 .externalSyncedAt = in.optionalDate("external_synced_at"),
                 .createdAt = in.optionalDate("created_at"),
                 .updatedAt = in.optionalDate("updated_at")});
}

template class RecordAdapter<Task, TaskAdapter>;

template <>
const ModelAdapter<Task>& adapterFor<Task>() {
    static const TaskAdapter adapter;
    return adapter;
}
