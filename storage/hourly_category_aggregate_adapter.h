#pragma once

#include "models/hourly_category_aggregate.h"
#include "storage/record_adapter.h"

// `HourlyCategoryAggregate` in its local table and its cloud table.
class HourlyCategoryAggregateAdapter final
    : public RecordAdapter<HourlyCategoryAggregate, HourlyCategoryAggregateAdapter> {
public:
    const ModelMapping& mapping() const override;
    template <typename Out>
    static void write(const HourlyCategoryAggregate& record, Out& out);
    template <typename In>
    static HourlyCategoryAggregate read(const In& in);
};

extern template class RecordAdapter<HourlyCategoryAggregate, HourlyCategoryAggregateAdapter>;

template <>
const ModelAdapter<HourlyCategoryAggregate>& adapterFor<HourlyCategoryAggregate>();
