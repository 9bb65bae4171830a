#include "storage/hourly_app_aggregate_adapter.h"

using T = LocalValueType;

const ModelMapping& HourlyAppAggregateAdapter::mapping() const {
    static const ModelMapping mapping = ModelMappingBuilder("HourlyAppAggregate", "hourly_app_aggregates")
                                            .field("id", "id", T::text)
                                            .field("userId", "user_id", T::text)
                                            .field("appName", "app_name", T::text)
                                            .field("urlDomain", "url_domain", T::text)
                                            .category()
                                            .field("hour", "hour", T::dateTime)
                                            .field("durationSeconds", "duration_seconds", T::integer)
                                            .build();
    return mapping;
}

template <typename Out>
void HourlyAppAggregateAdapter::write(const HourlyAppAggregate& a, Out& out) {
    out("id", a.id);
    out("user_id", a.userId);
    out("app_name", a.appName);
    out("url_domain", a.urlDomain);
    out.category(a.category, a.categoryId);
    out("hour", a.hour);
    out("duration_seconds", a.durationSeconds);
}

template <typename In>
HourlyAppAggregate HourlyAppAggregateAdapter::read(const In& in) {
    return HourlyAppAggregate({.id = in.optionalText("id"),
                               .userId = in.optionalText("user_id"),
                               .appName = in.requiredText("app_name"),
                               .urlDomain = in.optionalText("url_domain"),
                               .category = in.category(),
                               .categoryId = in.categoryId(),
                               .hour = in.requiredDate("hour"),
                               .durationSeconds = in.requiredInteger("duration_seconds")});
}

template class RecordAdapter<HourlyAppAggregate, HourlyAppAggregateAdapter>;

template <>
const ModelAdapter<HourlyAppAggregate>& adapterFor<HourlyAppAggregate>() {
    static const HourlyAppAggregateAdapter adapter;
    return adapter;
}
