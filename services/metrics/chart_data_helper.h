#pragma once

#include "models/app_session.h"
#include "models/category.h"
#include "models/date_time.h"
#include "models/hourly_category_aggregate.h"
#include "services/tracking/effective_categories.h"

#include <QColor>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// Side-effect-free focus figures shared by the screens, the reports and the aggregation.
class ChartDataHelper {
  public:
    static inline const QString kDeepWork = QStringLiteral("Deep Work");
    static inline const QString kOperations = QStringLiteral("Operations");
    static inline const QString kPersonal = QStringLiteral("Personal");
    static inline const QString kMiscellaneous = QStringLiteral("Miscellaneous");

    // The effective categories (the user's flags applied); kept as a name for existing callers.
    using CategoryMap = EffectiveCategories;

    struct DailyFocusStats {
        qint64 focusSeconds = 0;       // seconds in "Deep Work"
        qint64 switches = 0;           // changes of functional group
        qint64 totalActiveSeconds = 0; // all counted seconds
    };

    struct TodayMetrics {
        qint64 focusSeconds = 0;
        double score = 0; // 0..100, not rounded: each display rounds it its own way
        qint64 switches = 0;
        qint64 totalActiveSeconds = 0;
    };

    struct PersonalBaseline {
        double avgFocusRatio = 0; // mean of the daily focus / active ratios
        int qualifyingDays = 0;
    };

    // Seconds of one local day; `day` is its local midnight.
    struct DailyTotal {
        DateTime day;
        qint64 seconds = 0;
    };

    // Miscellaneous (9) and Do Not Track (10) always fall in "Miscellaneous"; the focus flag wins over work.
    static QString getFunctionalGroup(const Category* category);
    static QColor getGroupColor(const Category* category);

    // Deep-work seconds, group switches and active seconds of the sessions in start order.
    // A session's category is replaced by the effective category of the same id; sessions without a
    // category or without seconds are skipped.
    static DailyFocusStats dailyFocusStats(const std::vector<AppSession>& sessions,
                                           const EffectiveCategories* categories = nullptr);

    // The day's focus figures. With `historicalSessions`, a day above the user's own 14-day
    // baseline (see calculatePersonalBaseline, taken at `now`) earns up to 10 bonus points.
    static TodayMetrics calculateTodayMetrics(const std::vector<AppSession>& sessions,
                                              const EffectiveCategories* categories = nullptr,
                                              const std::vector<AppSession>* historicalSessions = nullptr,
                                              const DateTime& now = DateTime::now());

    // The mean focus ratio of the 14 local days before `now`'s day (that day left out);
    // none when fewer than three of them have tracked seconds.
    static std::optional<PersonalBaseline>
    calculatePersonalBaseline(const std::vector<AppSession>& historicalSessions, const DateTime& now,
                              const EffectiveCategories* categories = nullptr);

    // Whole seconds covered by the union of the sessions within [start, end); an open session
    // runs until `now`.
    static qint64 trackedSecondsForRange(const std::vector<AppSession>& sessions, const DateTime& start,
                                         const DateTime& end, const DateTime& now = DateTime::now());

    // Minutes from the local midnight of `day`'s date to `time`, 0..1440; a time on a later
    // day gives 1440.
    static double minutesFromDayStart(const DateTime& day, const DateTime& time);

    // Seconds per local day of the aggregates' blocks, days in order of first appearance.
    static std::vector<DailyTotal> dailyTotals(const std::vector<HourlyCategoryAggregate>& aggregates);

    // The stored aggregates of `day`; for today, the rows of the running 15-minute block are
    // replaced by live rows computed from the sessions (ids "temp-current-block-<category id>",
    // never stored).
    static std::vector<HourlyCategoryAggregate>
    getAggregatesForDay(const std::vector<AppSession>& sessions,
                        const std::vector<HourlyCategoryAggregate>& aggregates, const DateTime& day,
                        const DateTime& now = DateTime::now());
};
