#include "storage/feedback_entry_adapter.h"

using T = LocalValueType;

const ModelMapping& FeedbackEntryAdapter::mapping() const {
    static const ModelMapping mapping = ModelMappingBuilder("FeedbackEntry", "feedback_entries")
                                            .field("id", "id", T::text)
                                            .field("userId", "user_id", T::text)
                                            .field("category", "category", T::text)
                                            .field("message", "message", T::text)
                                            .field("appVersion", "app_version", T::text)
                                            .field("platform", "platform", T::text)
                                            .field("environment", "environment", T::text)
                                            .field("createdAt", "created_at", T::dateTime)
                                            .build();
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
