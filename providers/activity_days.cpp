#include "providers/activity_days.h"

#include "services/tracking/url_domain.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <tuple>

namespace ActivityDays {

// Each field accessor of DateTime converts the whole value again: read them all at once.
DateTime toNominalLocal(const DateTime& time) {
    const DateTime::Fields f = time.fields();
    return DateTime::local(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

QString dayKey(const DateTime& date) {
    return date.isoDate();
}

namespace {
// The text whose start is compared with a day key.
QString nominalStart(const AppSession& session) {
    return toNominalLocal(session.startTime).toIso8601();
}

// A calendar date by its own fields. Two values have equal dates exactly when the text of one begins
// with the day key of the other, without writing either text (the filters run over thousands of
// sessions at every refresh).
using Date = std::tuple<int, int, int>;

Date dateOf(const DateTime& time) {
    const DateTime::Fields f = time.fields();
    return {f.year, f.month, f.day};
}

Date nominalStartDate(const AppSession& session) {
    return dateOf(toNominalLocal(session.startTime));
}
} // namespace

bool belongsToDay(const AppSession& session, const QString& key) {
    return nominalStart(session).startsWith(key);
}

std::vector<AppSession> todaySessions(std::vector<AppSession> sessions, const DateTime& now) {
    const Date today = dateOf(now.toLocal());
    std::erase_if(sessions, [&](const AppSession& s) { return nominalStartDate(s) != today; });
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const AppSession& a, const AppSession& b) { return a.startTime > b.startTime; });
    return sessions;
}

Bounds recentBounds(const DateTime& now) {
    const DateTime upper = now.toLocal().startOfDay();
    return {upper.addSeconds(-kRecentWindowSeconds), upper};
}

DateTime sessionWindowStart(const DateTime& now) {
    // One day more than the 14: across a change to summer time, 14 × 86,400 s before today's midnight
    // is 23:00 of the day before the 14th.
    return now.toLocal().startOfDay().addDays(-15);
}

std::vector<AppSession> recentSessions(const std::vector<AppSession>& sessions, const DateTime& now) {
    const Bounds bounds = recentBounds(now);
    // A local start further than two hours inside or outside the bounds is read as its own nominal time
    // within the hour a clock change repeats: decided without the zone look-ups of that reading.
    constexpr qint64 kClockChangeMargin = 7200;
    const DateTime surelyIn = bounds.lower.addSeconds(kClockChangeMargin);
    const DateTime surelyInBefore = bounds.upper.addSeconds(-kClockChangeMargin);
    const DateTime surelyOutBefore = bounds.lower.addSeconds(-kClockChangeMargin);
    const DateTime surelyOutFrom = bounds.upper.addSeconds(kClockChangeMargin);
    const auto within = [&](const AppSession& s) {
        if (!s.startTime.isUtc()) {
            if (s.startTime >= surelyIn && s.startTime < surelyInBefore)
                return true;
            if (s.startTime < surelyOutBefore || s.startTime >= surelyOutFrom)
                return false;
        }
        const DateTime start = toNominalLocal(s.startTime);
        return start < bounds.upper && start >= bounds.lower;
    };
    // Only the kept ones are copied.
    std::vector<AppSession> kept;
    kept.reserve(sessions.size());
    std::copy_if(sessions.begin(), sessions.end(), std::back_inserter(kept), within);
    return kept;
}

double focusWeight(const Category* category) {
    if (!category)
        return 0.5;
    if (category->isFocusCategory)
        return 1.0;
    return category->isWorkCategory ? 0.5 : 0.0;
}

std::map<DateTime, double> weeklyStats(const std::vector<AppSession>& sessions, const EffectiveCategories& categories,
                                       const DateTime& now) {
    // Each session's start is read once, not once for every one of the seven days.
    std::vector<Date> starts;
    starts.reserve(sessions.size());
    for (const AppSession& s : sessions)
        starts.push_back(nominalStartDate(s));

    std::map<DateTime, double> stats;
    const DateTime today = now.toLocal().startOfDay();
    for (int n = 6; n >= 0; --n) {
        const DateTime day = today.addDays(-n);
        const Date date = dateOf(day);
        double weighted = 0;
        qint64 total = 0;
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            if (starts[i] != date)
                continue;
            const AppSession& s = sessions[i];
            const qint64 seconds = s.durationSeconds.value_or(0);
            if (seconds == 0)
                continue;
            const Category* category = s.category.get();
            if (s.categoryId)
                if (const Category* effective = categories.find(*s.categoryId))
                    category = effective;
            weighted += focusWeight(category) * double(seconds);
            total += seconds;
        }
        stats[day] = total == 0 ? 0.0 : weighted / double(total) * 100.0;
    }
    return stats;
}

namespace {
QStringList sortedDistinct(const std::set<QString>& values) {
    QStringList list;
    for (const QString& v : values) // std::set<QString> orders by UTF-16 code unit
        list << v;
    return list;
}
} // namespace

QStringList uniqueDomains(const std::vector<AppSession>& sessions,
                          const std::vector<SessionWindowName>& more) {
    std::set<QString> domains;
    const auto add = [&](const QString& appName, const std::optional<QString>& windowTitle) {
        if (auto domain = extractUrlDomain(appName, windowTitle.value_or(QString()));
            domain && !domain->isEmpty())
            domains.insert(*domain);
    };
    for (const AppSession& s : sessions)
        add(s.appName, s.windowTitle);
    for (const SessionWindowName& name : more)
        add(name.appName, name.windowTitle);
    return sortedDistinct(domains);
}

QStringList uniqueApps(const std::vector<AppSession>& sessions, const QStringList& more) {
    std::set<QString> apps(more.begin(), more.end());
    for (const AppSession& s : sessions)
        apps.insert(s.appName);
    return sortedDistinct(apps);
}

} // namespace ActivityDays
