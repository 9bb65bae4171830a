/*
 * Declares the adapter and tells including files to take its instantiated base from the .cpp.
 */
#pragma once

#include "models/daily_summary.h"
#include "storage/record_adapter.h"

// `DailySummary` in its local table and its cloud table.
class DailySummaryAdapter final : public RecordAdapter<DailySummary, DailySummaryAdapter> {
public:
    const ModelMapping& mapping() const override;
    template <typename Out>
    static void write(const DailySummary& record, Out& out);
    template <typename In>
    static DailySummary read(const In& in);
};

extern template class RecordAdapter<DailySummary, DailySummaryAdapter>;

// Declared here because a specialization must be seen before its first use.
template <>
const ModelAdapter<DailySummary>& adapterFor<DailySummary>();
