/*
 * Describes how a `TrackingRule` is stored and turns one into columns and back. `mapping` declares
 * the columns, `write` hands each value to an output under its column name, and `read` takes the
 * values from an input under the same names. The explicit instantiation then builds the
 * `RecordAdapter` base around these functions, and `adapterFor` gives callers one shared instance.
 * A column name must be spelled alike in `mapping`, `write` and `read`, as it is a plain string
 * that no compiler check ties together.
 */
#include "storage/tracking_rule_adapter.h"

using T = LocalValueType;

const ModelMapping& TrackingRuleAdapter::mapping() const {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const ModelMapping mapping = ModelMappingBuilder("TrackingRule", "tracking_rules")
                                            .field("id", "id", T::text)
                                            .field("userId", "user_id", T::text)
                                            .field("appName", "app_name", T::text)
                                            .field("urlDomain", "url_domain", T::text)
                                            .field("windowTitleRegex", "window_title_regex", T::text)
                                            .category()
                                            .field("createdAt", "created_at", T::dateTime)
                                            .field("updatedAt", "updated_at", T::dateTime)
                                            .build();
    return mapping;
}

template <typename Out>
void TrackingRuleAdapter::write(const TrackingRule& r, Out& out) {
    out("id", r.id);
    out("user_id", r.userId);
    out("app_name", r.appName);
    out("url_domain", r.urlDomain);
    out("window_title_regex", r.windowTitleRegex);
    // The category object and its id go out together; `read` takes them back through two separate
    // calls.
    out.category(r.category, r.categoryId);
    out("created_at", r.createdAt);
    out("updated_at", r.updatedAt);
}

template <typename In>
TrackingRule TrackingRuleAdapter::read(const In& in) {
    // A rule is meaningless without its category: one that cannot be found fails the row.
    return TrackingRule({.id = in.optionalText("id"),
                         .userId = in.optionalText("user_id"),
                         .appName = in.optionalText("app_name"),
                         .urlDomain = in.optionalText("url_domain"),
                         .windowTitleRegex = in.optionalText("window_title_regex"),
                         .category = in.requiredCategory(),
                         .categoryId = in.categoryId(),
                         .createdAt = in.optionalDate("created_at"),
                         .updatedAt = in.optionalDate("updated_at")});
}

// `write` and `read` are defined in this source file alone, so the base has to be instantiated
// here, after both definitions.
template class RecordAdapter<TrackingRule, TrackingRuleAdapter>;

template <>
const ModelAdapter<TrackingRule>& adapterFor<TrackingRule>() {
    static const TrackingRuleAdapter adapter;
    return adapter;
}
