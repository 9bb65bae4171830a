/*
 * Converts tasks to and from their local and cloud rows. The base class's four conversions call
 * `write` with a row writer and `read` with a row reader, so one list of columns per direction
 * serves both sides. The column names in the mapping, `write` and `read` must agree, since queries
 * take theirs from the mapping while the rows are built and read by the other two.
 */
#include "storage/task_adapter.h"

using T = LocalValueType;

const ModelMapping& TaskAdapter::mapping() const {
    // Static because the model dictionary keeps this object's address.
    static const ModelMapping mapping =
        ModelMappingBuilder("Task", "tasks")
            .field("id", "id", T::text)
            .field("userId", "user_id", T::text)
            .field("title", "title", T::text)
            .field("notes", "notes", T::text)
            .field("status", "status", T::text)
            .field("scheduledStart", "scheduled_start", T::dateTime)
            .field("scheduledEnd", "scheduled_end", T::dateTime)
            .field("estimatedDurationMinutes", "estimated_duration_minutes", T::integer)
            .category()
            .sourceTask()
            .field("sourceTaskId", "source_task_id", T::text)
            .field("completedAt", "completed_at", T::dateTime)
            .field("externalProvider", "external_provider", T::text)
            .field("externalEventId", "external_event_id", T::text)
            .field("externalAccountId", "external_account_id", T::text)
            .field("externalSyncedAt", "external_synced_at", T::dateTime)
            .field("createdAt", "created_at", T::dateTime)
            .field("updatedAt", "updated_at", T::dateTime)
            .build();
    return mapping;
}

// Columns go out in the mapping's order, so a new field belongs at the same place in both lists.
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
    // The writer gets both the record and the id because the sides differ: the cloud has a
    // "category_id" column, the local table only the key of the category's row.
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
    // A row without a title or status throws a TypeError, but a date that does not parse is merely
    // read as absent. `primaryKey` is not set here; `fromSqlite` fills it in afterwards. The
    // designated initialisers must keep the order in which the fields are declared.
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

// Generates the conversions here, where the bodies of `write` and `read` are visible.
template class RecordAdapter<Task, TaskAdapter>;

// Every caller shares this one adapter, created on first use.
template <>
const ModelAdapter<Task>& adapterFor<Task>() {
    static const TaskAdapter adapter;
    return adapter;
}
