#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "services/repository/session_window_name.h"
#include "services/tracking/effective_categories.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// The day arithmetic of the activity read models. A stored time is read by its own fields
// (nominal local time), never shifted between zones, when sessions are assigned to days.
namespace ActivityDays {

inline constexpr qint64 kRecentWindowSeconds = 1'209'600; // 14 days

// The local date-time with `time`'s own year … second; sub-second parts dropped.
DateTime toNominalLocal(const DateTime& time);
// "yyyy-MM-dd" of `date`'s own fields.
QString dayKey(const DateTime& date);
// Whether the nominal local start of `session` falls on the day `key`.
bool belongsToDay(const AppSession& session, const QString& key);

// Today's sessions, newest start first.
std::vector<AppSession> todaySessions(std::vector<AppSession> sessions, const DateTime& now);

struct Bounds {
    DateTime lower; // inclusive
    DateTime upper; // exclusive
};
// From 14 days before today's local midnight up to that midnight.
Bounds recentBounds(const DateTime& now);
// The local midnight 15 calendar days before today's: the sessions starting from then on (read by
// their own fields) hold today's, the 14-day history and the seven days of the weekly statistics,
// also for any later `now` (a day beginning before the read was refreshed).
DateTime sessionWindowStart(const DateTime& now);
// The sessions within `recentBounds(now)`, in the order given.
std::vector<AppSession> recentSessions(const std::vector<AppSession>& sessions, const DateTime& now);

// Focus 1.0, work 0.5, other categories 0; a session without category counts 0.5.
double focusWeight(const Category* category);
// The weighted focus share (0 … 100) of each of the seven local days ending today, keyed by local
// midnight, oldest first.
std::map<DateTime, double> weeklyStats(const std::vector<AppSession>& sessions, const EffectiveCategories& categories,
                                       const DateTime& now);

// Distinct non-empty domains of the browser sessions and of the further application names and window
// titles, sorted by character code.
QStringList uniqueDomains(const std::vector<AppSession>& sessions,
                          const std::vector<SessionWindowName>& more = {});
// Distinct application names of the sessions and `more`, sorted by character code (letter case
// significant).
QStringList uniqueApps(const std::vector<AppSession>& sessions, const QStringList& more = {});

// Records of the signed-in user and records that belong to nobody; none of another account.
template <class T>
std::vector<T> ownedBy(std::vector<T> records, const std::optional<QString>& userId) {
    std::erase_if(records, [&](const T& r) { return r.userId && r.userId != userId; });
    return records;
}

} // namespace ActivityDays
