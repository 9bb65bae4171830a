#pragma once

#include "models/feedback_entry.h"
#include "storage/record_adapter.h"

// `FeedbackEntry` in its local table and its cloud table.
class FeedbackEntryAdapter final : public RecordAdapter<FeedbackEntry, FeedbackEntryAdapter> {
public:
    const ModelMapping& mapping() const override;
    template <typename Out>
    static void write(const FeedbackEntry& record, Out& out);
    template <typename In>
    static FeedbackEntry read(const In& in);
};

extern template class RecordAdapter<FeedbackEntry, FeedbackEntryAdapter>;

template <>
const ModelAdapter<FeedbackEntry>& adapterFor<FeedbackEntry>();
