#include "storage/hourly_app_aggregate_adapter.h"

using T = LocalValueType;

const ModelMapping& HourlyAppAggregateAdapter::mapping() const {
    static const ModelMapping mapping{
        .typeName = QStringLiteral("HourlyAppAggregate"),
        .cloudTable = QStringLiteral("hourly_app_aggregates"),
        .cloudColumns = {cloudColumn("id", "id"), cloudColumn("userId", "user_id"),
                         cloudColumn("appName", "app_name"), cloudColumn("urlDomain", "url_domain"),
                         cloudAssociation("category", "Category", true),
                         cloudColumn("categoryId", "category_id"), cloudColumn("hour", "hour"),
                         cloudColumn("durationSeconds", "duration_seconds")},
        .localColumns = {localPrimaryKey(), localColumn("id", "id", T::text),
                         localColumn("userId", "user_id", T::text),
                         localColumn("appName", "app_name", T::text),
                         localColumn("urlDomain", "url_domain", T::text),
                         localAssociation("category", "category_Category_local_id", "Category"),
                         localColumn("hour", "hour", T::dateTime),
                         localColumn("durationSeconds", "duration_seconds", T::integer)},
    };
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
