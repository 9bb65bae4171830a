#pragma once

#include "models/app_session.h"
#include "models/category.h"
#include "models/daily_summary.h"
#include "models/tracking_rule.h"
#include "models/user_category_setting.h"
#include "platform/providers/future_provider.h"
#include "platform/providers/provider_family.h"
#include "services/tracking/effective_categories.h"

#include <QStringList>

#include <map>
#include <memory>
#include <vector>

// The read models of the dashboard, timeline, reports and categories screens and the tray. Each reads
// the local store only, and only the rows it shows (by time range and owner), recomputes after the
// refresh counter changes, and shows only the signed-in user's sessions, summaries, aggregates and
// category settings (a previous account's rows that remain in the local database are not shown).

// The user's local sessions, read through the start-time index once per refresh in two windows that
// share no row: from today's local midnight on (today's sessions and the tray read only this), and from
// 15 days before today up to that midnight (ActivityDays::sessionWindowStart), read on a worker of its own
// and handed on from the previous read while a digest of its rows stays the same. The session read models below derive from them, so
// invalidating both makes every one of them read afresh. No read model reads the whole history.
// Shared by the read models that derive from them: none copies a window it only looks at.
using SharedSessions = std::shared_ptr<const std::vector<AppSession>>;
// The days before today, and the 14 of them before today (ActivityDays::recentSessions), selected where
// they were read.
struct EarlierSessions {
    SharedSessions sessions;
    SharedSessions recent;
};
extern FutureProvider<SharedSessions> localTodaySessionsProvider;
extern FutureProvider<EarlierSessions> localEarlierSessionsProvider;
extern FutureProvider<std::vector<AppSession>> todaySessionsProvider;
// The 14 days before today; today's sessions are never part of it.
extern FutureProvider<SharedSessions> recentHistoricalSessionsProvider;
extern FutureProvider<std::map<DateTime, double>> weeklyStatsProvider;
extern FutureProvider<std::vector<Category>> categoriesProvider;
extern FutureProvider<std::vector<UserCategorySetting>> userCategorySettingsProvider;
extern FutureProvider<EffectiveCategories> effectiveCategoriesProvider;
extern FutureProvider<std::vector<TrackingRule>> trackingRulesProvider;
extern FutureProvider<QStringList> uniqueDomainsProvider;
extern FutureProvider<QStringList> uniqueAppsProvider;
extern FutureProvider<std::vector<DailySummary>> dailySummariesProvider;
// Seconds per local day of the year's aggregates, keyed by the day's local midnight.
extern ProviderFamily<FutureProvider<std::map<DateTime, qint64>>, int> yearActivityProvider;
