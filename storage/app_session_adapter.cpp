#include "storage/app_session_adapter.h"

using T = LocalValueType;

const ModelMapping& AppSessionAdapter::mapping() const {
    static const ModelMapping mapping{
        .typeName = QStringLiteral("AppSession"),
        .cloudTable = QStringLiteral("sessions"),
        .cloudColumns = {cloudColumn("id", "id"), cloudColumn("userId", "user_id"),
                         cloudColumn("appName", "app_name"), cloudColumn("windowTitle", "window_title"),
                         cloudAssociation("category", "Category", true),
                         cloudColumn("categoryId", "category_id"), cloudColumn("startTime", "start_time"),
                         cloudColumn("endTime", "end_time"),
                         cloudColumn("durationSeconds", "duration_seconds")},
        .localColumns = {localPrimaryKey(), localColumn("id", "id", T::text),
                         localColumn("userId", "user_id", T::text),
                         localColumn("appName", "app_name", T::text),
                         localColumn("windowTitle", "window_title", T::text),
                         localAssociation("category", "category_Category_local_id", "Category"),
                         localColumn("startTime", "start_time", T::dateTime),
                         localColumn("endTime", "end_time", T::dateTime),
                         localColumn("durationSeconds", "duration_seconds", T::integer)},
    };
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
