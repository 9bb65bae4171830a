#include "storage/hourly_category_aggregate_adapter.h"

using T = LocalValueType;

const ModelMapping& HourlyCategoryAggregateAdapter::mapping() const {
    static const ModelMapping mapping =
        ModelMappingBuilder("HourlyCategoryAggregate", "hourly_category_aggregates")
            .field("id", "id", T::text)
            .field("userId", "user_id", T::text)
            .category()
            .field("hour", "hour", T::dateTime)
            .field("durationSeconds", "duration_seconds", T::integer)
            .field("switchCount", "switch_count", T::integer)
            .build();
    return mapping;
}

template <typename Out>
void HourlyCategoryAggregateAdapter::write(const HourlyCategoryAggregate& a, Out& out) {
    out("id", a.id);
    out("user_id", a.userId);
    out.category(a.category, a.categoryId);
    out("hour", a.hour);
    out("duration_seconds", a.durationSeconds);
    out("switch_count", a.switchCount);
}

template <typename In>
HourlyCategoryAggregate HourlyCategoryAggregateAdapter::read(const In& in) {
    // Local rows written before the switch column existed hold NULL there: no switches.
    qint64 switchCount = 0;
    if constexpr (In::local)
        switchCount = in.optionalInteger("switch_count").value_or(0);
    else
        switchCount = in.requiredInteger("switch_count");
    return HourlyCategoryAggregate({.id = in.optionalText("id"),
                                    .userId = in.optionalText("user_id"),
                                    .category = in.category(),
                                    .categoryId = in.categoryId(),
                                    .hour = in.requiredDate("hour"),
                                    .durationSeconds = in.requiredInteger("duration_seconds"),
                                    .switchCount = switchCount});
}

template class RecordAdapter<HourlyCategoryAggregate, HourlyCategoryAggregateAdapter>;

template <>
const ModelAdapter<HourlyCategoryAggregate>& adapterFor<HourlyCategoryAggregate>() {
    static const HourlyCategoryAggregateAdapter adapter;
    return adapter;
}
