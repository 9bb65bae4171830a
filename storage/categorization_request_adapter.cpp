#include "storage/categorization_request_adapter.h"

using T = LocalValueType;

const ModelMapping& CategorizationRequestAdapter::mapping() const {
    static const ModelMapping mapping =
        ModelMappingBuilder("CategorizationRequest", "categorization_requests")
            .field("id", "id", T::text)
            .field("appName", "app_name", T::text)
            .field("urlDomain", "url_domain", T::text)
            .field("windowTitle", "window_title", T::text)
            .field("createdAt", "created_at", T::dateTime)
            .build();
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
