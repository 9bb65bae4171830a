/*
 * Binds `DailySummary` to its rows in three places: a table of names and local types, a writer and
 * a reader. The column names in `mapping`, `write` and `read` have to agree, so a new field goes
 * into each of them, into the struct and into a schema migration.
 */
#include "storage/daily_summary_adapter.h"

using T = LocalValueType;

const ModelMapping& DailySummaryAdapter::mapping() const {
    static const ModelMapping mapping = ModelMappingBuilder("DailySummary", "daily_summaries")
                                            .field("id", "id", T::text)
                                            .field("userId", "user_id", T::text)
                                            .field("date", "date", T::dateTime)
                                            .field("efficiencyScore", "efficiency_score", T::real)
                                            .field("focusSeconds", "focus_seconds", T::integer)
                                            .field("switchCount", "switch_count", T::integer)
                                            .field("meetingSeconds", "meeting_seconds", T::integer)
                                            .build();
    return mapping;
}

template <typename Out>
void DailySummaryAdapter::write(const DailySummary& s, Out& out) {
    // A writer such as `CloudRowWriter` keeps the order of these calls as the order of the row's
    // members.
    out("id", s.id);
    out("user_id", s.userId);
    out("date", s.date);
    out("efficiency_score", s.efficiencyScore);
    out("focus_seconds", s.focusSeconds);
    out("switch_count", s.switchCount);
    out("meeting_seconds", s.meetingSeconds);
}

template <typename In>
DailySummary DailySummaryAdapter::read(const In& in) {
    // Designated initializers have to follow the struct's declaration order.
    return DailySummary{.id = in.optionalText("id"),
                        .userId = in.optionalText("user_id"),
                        .date = in.requiredDate("date"),
                        .efficiencyScore = in.requiredReal("efficiency_score"),
                        .focusSeconds = in.requiredInteger("focus_seconds"),
                        .switchCount = in.requiredInteger("switch_count"),
                        .meetingSeconds = in.requiredInteger("meeting_seconds")};
}

// `write` and `read` are defined only here, so the base is instantiated here, below them; the
// header's `extern template` keeps including files from doing it themselves.
template class RecordAdapter<DailySummary, DailySummaryAdapter>;

template <>
const ModelAdapter<DailySummary>& adapterFor<DailySummary>() {
    static const DailySummaryAdapter adapter;
    return adapter;
}
