#include "controllers/reports_controller_wiring.h"

#include "providers/activity_read_models.h"
#include "providers/clock_providers.h"
#include "providers/current_user.h"
#include "providers/service_providers.h"
#include "providers/tracking_providers.h"
#include "services/reports/repository_report_record_source.h"

namespace {

QCoro::Task<void> rebuildWith(std::shared_ptr<AggregationService> aggregation, QString userId, DateTime day) {
    co_await aggregation->rebuildDay(std::move(userId), day);
}

// Calls `deliver` with the read model's value now and after every change; `whileMissing` is delivered
// while it has none (loading the first time, or failed).
template <class T, class Deliver>
ProviderSubscription follow(ProviderContainer& container, const FutureProvider<T>& provider,
                            Deliver deliver) {
    return container.listen(
        provider,
        [deliver](const std::optional<AsyncValue<T>>&, const AsyncValue<T>& next) {
            if (next.hasError() && !next.isLoading())
                deliver(nullptr);
            else if (!next.isLoading() && next.hasValue())
                deliver(std::make_shared<const T>(*next.valueOrNull())); // a new list for every read
        },
        true);
}

} // namespace

ReportsController* createReportsController(ProviderContainer& container, QObject* parent) {
    ProviderContainer& c = container;
    ReportsController::Dependencies d;
    d.records = [&c]() -> std::shared_ptr<ReportRecordSource> {
        return std::make_shared<RepositoryReportRecordSource>(
            c.read(appRepositoryProvider), signedInUserId(*c.read(supabaseServiceProvider)));
    };
    d.clock = c.read(clockProvider);
    d.currentUserId = [&c] { return signedInUserId(*c.read(supabaseServiceProvider)); };
    d.rebuildDay = [&c](QString userId, DateTime day) {
        return rebuildWith(c.read(aggregationServiceProvider), std::move(userId), day);
    };
    // Today's sessions derive from the user's local sessions, which are read from the store once per
    // refresh: invalidating those reads the store again, and today's list follows as a new list.
    d.invalidateTodaySessions = [&c] { c.invalidate(localSessionsProvider); };

    auto* controller = new ReportsController(std::move(d), parent);
    QPointer<ReportsController> self(controller);
    controller->keep(follow(c, todaySessionsProvider, [self](ReportsController::SessionList sessions) {
        if (self)
            self->setTodaySessions(std::move(sessions));
    }));
    controller->keep(follow(c, dailySummariesProvider, [self](ReportsController::SummaryList summaries) {
        if (self)
            self->setDailySummaries(std::move(summaries));
    }));
    controller->keep(
        follow(c, recentHistoricalSessionsProvider, [self](ReportsController::SessionList sessions) {
            if (self)
                self->setRecentHistoricalSessions(std::move(sessions));
        }));
    // The last categories delivered stay while the read model computes again or fails.
    controller->keep(c.listen(
        effectiveCategoriesProvider,
        [self](const std::optional<AsyncValue<EffectiveCategories>>&,
               const AsyncValue<EffectiveCategories>& next) {
            if (self && !next.isLoading() && next.hasValue())
                self->setEffectiveCategories(*next.valueOrNull());
        },
        true));
    return controller;
}
