#include "controllers/reports_controller_wiring.h"

#include "providers/activity_read_models.h"
#include "providers/clock_providers.h"
#include "providers/current_user.h"
#include "providers/integration_read_models.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"
#include "providers/task_read_models.h"
#include "providers/tracking_providers.h"
#include "providers/worker_providers.h"
#include "services/reports/ai_insights_service.h"
#include "services/reports/repository_report_record_source.h"

namespace {

QCoro::Task<void> rebuildWith(std::shared_ptr<AggregationService> aggregation, QString userId, DateTime day) {
    co_await aggregation->rebuild(std::move(userId), day, {.failureLoggedOnly = true});
}

// A list the controller keeps: a shared one as it is, another copied once.
template <class T>
std::shared_ptr<const T> sharedList(const T& list) {
    return std::make_shared<const T>(list);
}
template <class T>
std::shared_ptr<const T> sharedList(const std::shared_ptr<const T>& list) {
    return list;
}

// Calls `deliver` with the read model's value now and after every change (a new list for every read);
// `fail` with the error's text when a computation fails. While it computes again nothing is delivered,
// so the last list stays.
template <class T, class Deliver, class Fail>
ProviderSubscription follow(ProviderContainer& container, const FutureProvider<T>& provider, Deliver deliver,
                            Fail fail) {
    return container.listen(
        provider,
        [deliver, fail](const std::optional<AsyncValue<T>>&, const AsyncValue<T>& next) {
            if (next.hasError() && !next.isLoading())
                fail(next.errorText());
            else if (!next.isLoading() && next.hasValue())
                deliver(sharedList(*next.valueOrNull()));
        },
        true);
}

std::shared_ptr<AiInsightsService> aiInsightsService(ProviderContainer& c) {
    return std::make_shared<AiInsightsService>(c.read(supabaseServiceProvider)->client().shared_from_this());
}

QCoro::Task<void> deleteInsights(ProviderContainer* c, QString userId, QString dateKey) {
    const std::shared_ptr<AiInsightsService> service = aiInsightsService(*c);
    co_await service->deleteDay(std::move(userId), std::move(dateKey));
}

QCoro::Task<void> generateInsights(ProviderContainer* c, QString dateKey) {
    const std::shared_ptr<AiInsightsService> service = aiInsightsService(*c);
    co_await service->generate(std::move(dateKey));
}

} // namespace

ReportsController* createReportsController(ProviderContainer& container, QObject* parent) {
    ProviderContainer& c = container;
    ReportsController::Dependencies d;
    // Each computation sums on the workers in batches of its own, which the next computation cancels:
    // the blocks on one, the sessions beside them on the other.
    d.records = [&c]() -> std::shared_ptr<ReportRecordSource> {
        const auto walker = [](std::shared_ptr<SqliteReadWorker> worker) {
            const std::shared_ptr<SqliteReadWorker::Batch> batch = worker ? worker->startBatch() : nullptr;
            return LocalTotals::Walker{std::move(worker), batch};
        };
        return std::make_shared<RepositoryReportRecordSource>(
            c.read(appRepositoryProvider), signedInUserId(*c.read(supabaseServiceProvider)),
            walker(c.read(localTotalsWorkerProvider)), walker(c.read(localSessionTotalsWorkerProvider)));
    };
    d.clock = c.read(clockProvider);
    d.currentUserId = [&c] { return signedInUserId(*c.read(supabaseServiceProvider)); };
    d.rebuildDay = [&c](QString userId, DateTime day) {
        return rebuildWith(c.read(aggregationServiceProvider), std::move(userId), day);
    };
    // Today's sessions derive from the user's local sessions, which are read from the store once per
    // refresh: invalidating those reads the store again, and today's list follows as a new list (the
    // rebuilt days may reach back before today).
    d.invalidateTodaySessions = [&c] {
        c.invalidate(localTodaySessionsProvider);
        c.invalidate(localEarlierSessionsProvider);
    };

    auto* controller = new ReportsController(std::move(d), parent);
    QPointer<ReportsController> self(controller);
    controller->keep(follow(
        c, todaySessionsProvider,
        [self](ReportsController::SessionList sessions) {
            if (self)
                self->setTodaySessions(std::move(sessions));
        },
        [self](const QString& error) {
            if (self)
                self->setTodaySessionsFailed(error);
        }));
    controller->keep(follow(
        c, dailySummariesProvider,
        [self](ReportsController::SummaryList summaries) {
            if (self)
                self->setDailySummaries(std::move(summaries));
        },
        [self](const QString& error) {
            if (self)
                self->setDailySummariesFailed(error);
        }));
    // Without the 14 days before today the present day's score has no bonus, as while they load.
    controller->keep(follow(
        c, recentHistoricalSessionsProvider,
        [self](ReportsController::SessionList sessions) {
            if (self)
                self->setRecentHistoricalSessions(std::move(sessions));
        },
        [self](const QString&) {
            if (self)
                self->setRecentHistoricalSessions(nullptr);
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

AiInsightsCardController* createAiInsightsCardController(ProviderContainer& container, ToastSink toast,
                                                         QObject* parent) {
    ProviderContainer& c = container;
    AiInsightsCardController::Dependencies d;
    d.watch = [&c](DateTime date, std::function<void(const AiInsightsCardController::RowState&)> deliver) {
        return c.listen(
            aiInsightsProvider(date),
            [deliver](const std::optional<AiInsightsCardController::RowState>&,
                      const AiInsightsCardController::RowState& next) { deliver(next); },
            true);
    };
    d.invalidate = [&c](DateTime date) { c.invalidate(aiInsightsProvider(date)); };
    d.currentUserId = [&c] { return signedInUserId(*c.read(supabaseServiceProvider)); };
    d.deleteRow = [&c](QString userId, QString dateKey) {
        return deleteInsights(&c, std::move(userId), std::move(dateKey));
    };
    d.generate = [&c](QString dateKey) { return generateInsights(&c, std::move(dateKey)); };
    d.toast = std::move(toast);
    return new AiInsightsCardController(std::move(d), parent);
}

ReportsTaskBlockController* createReportsTaskBlockController(ProviderContainer& container, QObject* parent) {
    ProviderContainer& c = container;
    ReportsTaskBlockController::Dependencies d;
    d.watch = [&c](ReportRange range,
                   std::function<void(const AsyncValue<ReportsTaskBlockController::TaskList>&)> deliver) {
        return c.listen(
            tasksForRangeOffThreadProvider(DateTimeRange{range.start, range.end}),
            [deliver](const std::optional<AsyncValue<ReportsTaskBlockController::TaskList>>&,
                      const AsyncValue<ReportsTaskBlockController::TaskList>& next) { deliver(next); },
            true);
    };
    return new ReportsTaskBlockController(std::move(d), parent);
}

TourFlag reportsTourFlag(ProviderContainer& container) {
    return TourFlag::of(container.read(reportsTourCompletedProvider.notifier()));
}
