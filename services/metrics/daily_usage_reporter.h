#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "platform/async/clock.h"
#include "platform/prefs/preferences_store.h"
#include "services/metrics/chart_data_helper.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Sends one "daily_summary" usage event per calendar day with the previous day's tracked and
// deep-work minutes, focus score, context switches and uncategorised share. The last reported
// day is remembered, so hourly runs send the event at most once per day.
class DailyUsageReporter {
  public:
    static inline const QString kLastDayKey = QStringLiteral("analytics_daily_summary_last_day");
    static inline const QString kLogTag = QStringLiteral("DailyUsageReporter");

    using SessionsLoader = std::function<QCoro::Task<std::vector<AppSession>>()>;
    using CategoriesLoader = std::function<QCoro::Task<ChartDataHelper::CategoryMap>()>;

    DailyUsageReporter(std::shared_ptr<PreferencesStore> preferences, SessionsLoader loadSessions,
                       CategoriesLoader loadCategories, std::shared_ptr<Clock> clock);

    // Reports yesterday unless it was reported already; never fails (failures are logged and the
    // day is left unmarked, so the next run tries again).
    QCoro::Task<void> reportYesterday();

    // Whether `time` has the year, month and day of `day`, each read in its own zone.
    static bool isOn(const DateTime& time, const DateTime& day);
    // No category, or a category named "miscellaneous" in any letter case.
    static bool isUncategorized(const AppSession& session);

  private:
    struct Shared {
        std::shared_ptr<PreferencesStore> preferences;
        SessionsLoader loadSessions;
        CategoriesLoader loadCategories;
        std::shared_ptr<Clock> clock;
    };
    static QCoro::Task<void> run(std::shared_ptr<const Shared> shared);

    std::shared_ptr<const Shared> m_shared;
};
