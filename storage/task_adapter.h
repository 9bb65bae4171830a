/*
 * Declares the task adapter and the `adapterFor` specialisation that hands it out.
 */
#pragma once

#include "models/task.h"
#include "storage/record_adapter.h"

// `Task` in its local table and its cloud table.
class TaskAdapter final : public RecordAdapter<Task, TaskAdapter> {
public:
    const ModelMapping& mapping() const override;
    template <typename Out>
    static void write(const Task& record, Out& out);
    template <typename In>
    static Task read(const In& in);
};

// Stops including files from instantiating the conversions, as they cannot see `write` and `read`.
extern template class RecordAdapter<Task, TaskAdapter>;

template <>
const ModelAdapter<Task>& adapterFor<Task>();
