#include "storage/feedback_entry_adapter.h"

using T = LocalValueType;

const ModelMapping& FeedbackEntryAdapter::mapping() const {
    static const ModelMapping mapping{
        .typeName = QStringLiteral("FeedbackEntry"),
        .cloudTable = QStringLiteral("feedback_entries"),
        .cloudColumns = {cloudColumn("id", "id"), cloudColumn("userId", "user_id"),
                         cloudColumn("category", "category"), cloudColumn("message", "message"),
                         cloudColumn("appVersion", "app_version"), cloudColumn("platform", "platform"),
                         cloudColumn("environment", "environment"), cloudColumn("createdAt", "created_at")},
        .localColumns = {localPrimaryKey(), localColumn("id", "id", T::text),
                         localColumn("userId", "user_id", T::text),
                         localColumn("category", "category", T::text),
                         localColumn("message", "message", T::text),
                         localColumn("appVersion", "app_version", T::text),
                         localColumn("platform", "platform", T::text),
                         localColumn("environment", "environment", T::text),
                         localColumn("createdAt", "created_at", T::dateTime)},
    };
    return mapping;
}

template <typename Out>
void FeedbackEntryAdapter::write(const FeedbackEntry& e, Out& out) {
    out("id", e.id);
    out("user_id", e.userId);
    out("category", e.category);
    out("message", e.message);
    out("app_version", e.appVersion);
    out("platform", e.platform);
    out("environment", e.environment);
    out("created_at", e.createdAt);
}

template <typename In>
FeedbackEntry FeedbackEntryAdapter::read(const In& in) {
    return FeedbackEntry{.id = in.optionalText("id"),
                         .userId = in.optionalText("user_id"),
                         .category = in.requiredText("category"),
                         .message = in.requiredText("message"),
                         .appVersion = in.optionalText("app_version"),
                         .platform = in.optionalText("platform"),
                         .environment = in.optionalText("environment"),
                         .createdAt = in.optionalDate("created_at")};
}

template class RecordAdapter<FeedbackEntry, FeedbackEntryAdapter>;

template <>
const ModelAdapter<FeedbackEntry>& adapterFor<FeedbackEntry>() {
    static const FeedbackEntryAdapter adapter;
    return adapter;
}
