#include "storage/categorization_request_adapter.h"

using T = LocalValueType;

const ModelMapping& CategorizationRequestAdapter::mapping() const {
    static const ModelMapping mapping{
        .typeName = QStringLiteral("CategorizationRequest"),
        .cloudTable = QStringLiteral("categorization_requests"),
        .cloudColumns = {cloudColumn("id", "id"), cloudColumn("appName", "app_name"),
                         cloudColumn("urlDomain", "url_domain"), cloudColumn("windowTitle", "window_title"),
                         cloudColumn("createdAt", "created_at")},
        .localColumns = {localPrimaryKey(), localColumn("id", "id", T::text),
                         localColumn("appName", "app_name", T::text),
                         localColumn("urlDomain", "url_domain", T::text),
                         localColumn("windowTitle", "window_title", T::text),
                         localColumn("createdAt", "created_at", T::dateTime)},
    };
    return mapping;
}

template <typename Out>
void CategorizationRequestAdapter::write(const CategorizationRequest& r, Out& out) {
    out("id", r.id);
    out("app_name", r.appName);
    out("url_domain", r.urlDomain);
    out("window_title", r.windowTitle);
    out("created_at", r.createdAt);
}

template <typename In>
CategorizationRequest CategorizationRequestAdapter::read(const In& in) {
    return CategorizationRequest{.id = in.optionalText("id"),
                                 .appName = in.optionalText("app_name"),
                                 .urlDomain = in.optionalText("url_domain"),
                                 .windowTitle = in.optionalText("window_title"),
                                 .createdAt = in.optionalDate("created_at")};
}

template class RecordAdapter<CategorizationRequest, CategorizationRequestAdapter>;

template <>
const ModelAdapter<CategorizationRequest>& adapterFor<CategorizationRequest>() {
    static const CategorizationRequestAdapter adapter;
    return adapter;
}
