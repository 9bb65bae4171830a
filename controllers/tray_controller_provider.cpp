#include "controllers/tray_controller_provider.h"

#include "platform/async/fire_and_forget.h"
#include "providers/activity_read_models.h"
#include "providers/clock_providers.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"
#include "providers/tracking_providers.h"
#include "providers/tray_providers.h"
#include "services/metrics/chart_data_helper.h"
#include "services/tray/task_service_tray_tasks.h"

namespace {

const QString kTrayControllerProviderTag = QStringLiteral("TrayController");

QCoro::Task<TrayTodayFigures> todayFigures(Ref ref, std::shared_ptr<Clock> clock, DateTime dayStart,
                                           DateTime dayEnd) {
    const std::vector<AppSession> today = co_await ref.readFuture(todaySessionsProvider);
    const SharedSessions recent = co_await ref.readFuture(recentHistoricalSessionsProvider);
    const EffectiveCategories categories = co_await ref.readFuture(effectiveCategoriesProvider);
    const DateTime now = clock->now();
    TrayTodayFigures figures;
    figures.trackedSeconds = ChartDataHelper::trackedSecondsForRange(today, dayStart, dayEnd, now);
    figures.focusPercent = ChartDataHelper::calculateTodayMetrics(today, &categories, recent.get(), now).score;
    co_return figures;
}

} // namespace

Provider<std::shared_ptr<TrayController>> trayControllerProvider{
    [](Ref& ref) {
        TrayController::Dependencies deps;
        deps.trayService = ref.watch(trayServiceProvider);
        deps.windowControl = ref.watch(windowControlServiceProvider);
        deps.tasks = std::make_shared<TaskServiceTrayTasks>([ref]() mutable { return ref.read(taskServiceProvider); });
        deps.tracking.isTracking = [ref]() mutable { return ref.read(trackingStateProvider); };
        deps.tracking.toggleTracking = [ref]() mutable {
            return ref.read(trackingStateProvider.notifier())->toggleTracking();
        };
        deps.tracking.stopTracking = [ref]() mutable {
            return ref.read(trackingStateProvider.notifier())->stopTracking();
        };
        auto clock = ref.watch(clockProvider);
        deps.loadTodayFigures = [ref, clock](DateTime dayStart, DateTime dayEnd) {
            return todayFigures(ref, clock, dayStart, dayEnd);
        };
        deps.triggerRefresh = [ref]() mutable {
            ref.read(dashboardRefreshProvider.notifier())->triggerRefresh();
        };
        deps.displayMode = ref.read(menuBarDisplayModeProvider.notifier())->inner();
        deps.pendingNavigation = ref.read(pendingNavigationProvider.notifier())->inner();
        deps.clock = clock;
        auto controller = TrayController::create(std::move(deps));

        std::weak_ptr<TrayController> weak = controller;
        auto refresh = [weak](const auto&, const auto&) {
            if (auto c = weak.lock())
                fireAndForget(c->refreshMenu(), kTrayControllerProviderTag);
        };
        ref.listen(trackingStateProvider, refresh);
        ref.listen(dashboardRefreshProvider, refresh);
        ref.listen(menuBarDisplayModeProvider, refresh);
        ref.onDispose([weak] {
            if (auto c = weak.lock())
                c->disposeTray();
        });
        controller->start();
        return controller;
    },
    {.name = QStringLiteral("trayControllerProvider")}};
