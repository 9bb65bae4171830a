#include "storage/app_session_adapter.h"

using T = LocalValueType;

const ModelMapping& AppSessionAdapter::mapping() const {
    static const ModelMapping mapping = ModelMappingBuilder("AppSession", "sessions")
                                            .field("id", "id", T::text)
                                            .field("userId", "user_id", T::text)
                                            .field("appName", "app_name", T::text)
                                            .field("windowTitle", "window_title", T::text)
                                            .category()
                                            .field("startTime", "start_time", T::dateTime)
                                            .field("endTime", "end_time", T::dateTime)
                                            .field("durationSeconds", "duration_seconds", T::integer)
                                            .build();
    return mapping;
}

template <typename Out>
void AppSessionAdapter::write(const AppSession& s, Out& out) {
    out("id", s.id);
    out("user_id", s.userId);
    out("app_name", s.appName);
    out("window_title", s.windowTitle);
    out.category(s.category, s.categoryId);
    out("start_time", s.startTime);
    out("end_time", s.endTime);
    out("duration_seconds", s.durationSeconds);
}

template <typename In>
AppSession AppSessionAdapter::read(const In& in) {
    return AppSession({.id = in.optionalText("id"),
                       .userId = in.optionalText("user_id"),
                       .appName = in.requiredText("app_name"),
                       .windowTitle = in.optionalText("window_title"),
                       .category = in.category(),
                       .categoryId = in.categoryId(),
                       .startTime = in.requiredDate("start_time"),
                       .endTime = in.optionalDate("end_time"),
                       .durationSeconds = in.optionalInteger("duration_seconds")});
}

template class RecordAdapter<AppSession, AppSessionAdapter>;

template <>
const ModelAdapter<AppSession>& adapterFor<AppSession>() {
    static const AppSessionAdapter adapter;
    return adapter;
}
