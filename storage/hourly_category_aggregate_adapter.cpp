#include "storage/hourly_category_aggregate_adapter.h"

using T = LocalValueType;

const ModelMapping& HourlyCategoryAggregateAdapter::mapping() const {
    static const ModelMapping mapping{
        .typeName = QStringLiteral("HourlyCategoryAggregate"),
        .cloudTable = QStringLiteral("hourly_category_aggregates"),
        .cloudColumns = {cloudColumn("id", "id"), cloudColumn("userId", "user_id"),
                         cloudAssociation("category", "Category", true),
                         cloudColumn("categoryId", "category_id"), cloudColumn("hour", "hour"),
                         cloudColumn("durationSeconds", "duration_seconds"),
                         cloudColumn("switchCount", "switch_count")},
        .localColumns = {localPrimaryKey(), localColumn("id", "id", T::text),
                         localColumn("userId", "user_id", T::text),
                         localAssociation("category", "category_Category_local_id", "Category"),
                         localColumn("hour", "hour", T::dateTime),
                         localColumn("durationSeconds", "duration_seconds", T::integer),
                         localColumn("switchCount", "switch_count", T::integer)},
    };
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
