#pragma once

#include "models/hourly_app_aggregate.h"
#include "storage/record_adapter.h"

// `HourlyAppAggregate` in its local table and its cloud table.
class HourlyAppAggregateAdapter final : public RecordAdapter<HourlyAppAggregate, HourlyAppAggregateAdapter> {
public:
    const ModelMapping& mapping() const override;
    template <typename Out>
    static void write(const HourlyAppAggregate& record, Out& out);
    template <typename In>
    static HourlyAppAggregate read(const In& in);
};

extern template class RecordAdapter<HourlyAppAggregate, HourlyAppAggregateAdapter>;

template <>
const ModelAdapter<HourlyAppAggregate>& adapterFor<HourlyAppAggregate>();
