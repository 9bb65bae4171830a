/*
 * Keeps the panel's data in step with the providers of today's sessions, the recent sessions, the
 * categories and the day's tasks. follow() copies each provider's state into a member and asks for
 * an update; update() gathers such requests into one derive() on the event loop, which settles the
 * load state, builds the data from the members and emits changed(). A pull to refresh only
 * rebuilds the aggregates and triggers the refresh; it sets no figures itself.
 */
#include "controllers/dashboard/dashboard_panel_controller.h"

#include "i18n/translations.h"
#include "providers/activity_read_models.h"
#include "providers/clock_providers.h"
#include "providers/service_providers.h"
#include "providers/task_read_models.h"
#include "providers/tracking_providers.h"
#include "services/tracking/aggregation_service.h"

#include <QPointer>
#include <QTimer>

// All figures come from the same sessions, categories and `now`, so they agree with each other. A
// null `today` becomes an empty list, which lets the code below dereference it; a null `recent` is
// passed on to the metrics as it is.
DashboardPanelData DashboardPanelData::derive(std::shared_ptr<const std::vector<AppSession>> today,
                                              const std::vector<AppSession>* recent,
                                              std::optional<EffectiveCategories> categories,
                                              std::vector<Task> tasks, const DateTime& now) {
    DashboardPanelData data;
    data.date = now;
    data.sessions = today ? std::move(today) : std::make_shared<const std::vector<AppSession>>();
    data.tasks = std::move(tasks);
    data.categories = std::move(categories);
    // Static, so that `map` can refer to it without a copy when there are no categories; otherwise
    // `map` refers to the ones already moved into `data`.
    static const EffectiveCategories none;
    const EffectiveCategories& map = data.categories ? *data.categories : none;
    const std::vector<AppSession>& sessions = *data.sessions;
    data.metrics = ChartDataHelper::calculateTodayMetrics(sessions, &map, recent, now);
    data.topApps = DashboardFigures::topActivities(sessions, DashboardFigures::TopActivitiesType::apps, map);
    data.topWebsites =
        DashboardFigures::topActivities(sessions, DashboardFigures::TopActivitiesType::websites, map);
    data.distribution = DashboardFigures::macroDistribution(sessions, map);
    return data;
}

namespace {

// Fills `into` at once and then on each change. The listener holds `into` by reference, so it must
// live as long as the returned subscription. The first read asks for no update: the caller derives
// afterwards.
template <class T>
ProviderSubscription follow(ProviderContainer& c, const FutureProvider<T>& provider, AsyncValue<T>& into,
                            QPointer<DashboardPanelController> owner,
                            void (DashboardPanelController::*update)()) {
    into = c.read(provider);
    return c.listen(provider, [&into, owner, update](const auto&, const AsyncValue<T>& next) {
        // A reload that keeps what was known changes no figure until it ends (unless it ends an error),
        // nor one that ends with what was known (the categories, after a refresh of the records).
        const bool sameKnown = (next.valueOrNull() == into.valueOrNull() && next.error() == into.error()) ||
                               holdSameValue(next, into);
        // Stored after the comparison, which needs the old state, and also when no update follows,
        // so that derive() later sees the current loading and error flags.
        into = next;
        // A state with an error gets through even when unchanged, because derive() tells a failed
        // load from a retried one by whether it is loading.
        if (owner && !(sameKnown && !next.hasError()))
            (owner->*update)();
    });
}

// The parameters are taken by value: they live in the coroutine's frame and outlast the caller
// while the rebuild is awaited.
QCoro::Task<void> rebuildTodayAndRefresh(std::shared_ptr<AggregationService> aggregation,
                                         std::shared_ptr<DashboardRefreshNotifier> refresh,
                                         std::optional<QString> userId, DateTime now) {
    if (userId && aggregation)
        co_await aggregation->rebuild(*userId, now, {.failureLoggedOnly = true});
    // Comes after the rebuild has ended, so that the reload doesn't read the records from before
    // it; without a user it is the only step.
    refresh->triggerRefresh();
}

} // namespace

DashboardPanelController::DashboardPanelController(ScreenContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context)) {
    ProviderContainer& c = *m_context.container;
    const QPointer<DashboardPanelController> self(this);
    // `update` is private: handed over as a member pointer, it reaches the helper only from here.
    void (DashboardPanelController::*refreshFigures)() = &DashboardPanelController::update;
    m_subscriptions.push_back(follow(c, todaySessionsProvider, m_today, self, refreshFigures));
    m_subscriptions.push_back(follow(c, recentHistoricalSessionsProvider, m_recent, self, refreshFigures));
    m_subscriptions.push_back(follow(c, effectiveCategoriesProvider, m_categories, self, refreshFigures));
    // Sets m_tasksDay before derive() compares it with the current day.
    followTasksOf(c.read(clockProvider)->now().localMidnight());
    // Called directly instead of through update(), so the load state is settled when the
    // constructor returns.
    derive();
}

DashboardPanelController::~DashboardPanelController() = default;

// Kept apart from m_subscriptions because it is replaced when the day changes, while those stay.
// m_tasks takes on the new day's state right here.
void DashboardPanelController::followTasksOf(const DateTime& midnight) {
    ProviderContainer& c = *m_context.container;
    m_tasksDay = midnight;
    const QPointer<DashboardPanelController> self(this);
    m_tasksSubscription =
        follow(c, tasksForDayProvider(midnight), m_tasks, self, &DashboardPanelController::update);
}

// Several providers changing in one turn of the event loop lead to a single derive(): the first
// request sets the flag, the others return.
void DashboardPanelController::update() {
    if (m_updateDue)
        return;
    m_updateDue = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before deriving, so that a change arriving during derive() or from a slot of
        // changed() schedules another run instead of being lost.
        m_updateDue = false;
        derive();
    });
}

// Only a ready load replaces m_data; while loading or failed, the earlier figures stay in place.
// changed() is emitted in each case.
void DashboardPanelController::derive() {
    const DateTime now = m_context.container->read(clockProvider)->now();
    // After midnight the panel shows the new day's tasks.
    if (now.localMidnight() != m_tasksDay)
        followTasksOf(now.localMidnight());
    // An error that is being reloaded doesn't count as failed: the panel stays ready if the old
    // sessions are still known, else it shows loading.
    if (m_today.hasError() && !m_today.isLoading()) {
        m_load = Load::failed;
        m_errorText = m_context.texts()->dashboard.error(m_today.errorText());
    } else if (const std::vector<AppSession>* today = m_today.valueOrNull();
               today && (m_recent.hasValue() || m_recent.hasError())) {
        // The score's baseline bonus comes from the 14 days before: no first figures without them.
        m_load = Load::ready;
        const std::vector<Task>* tasks = m_tasks.valueOrNull();
        const EffectiveCategories* categories = m_categories.valueOrNull();
        // Only today's sessions can fail the panel. An error in one of the others takes its input
        // away, even if an old value is still held: no recent sessions, no categories or an empty
        // task list. Categories and tasks that are still loading for the first time are left out
        // likewise.
        m_data = DashboardPanelData::derive(std::make_shared<const std::vector<AppSession>>(*today),
                                            m_recent.hasError() ? nullptr : m_recent.valueOrNull()->get(),
                                            categories && !m_categories.hasError()
                                                ? std::optional<EffectiveCategories>(*categories)
                                                : std::nullopt,
                                            tasks && !m_tasks.hasError() ? *tasks : std::vector<Task>{}, now);
    } else {
        m_load = Load::loading;
    }
    emit changed();
}

// Unlike pullToRefresh(), this leaves the aggregates as they are.
void DashboardPanelController::refresh() {
    m_context.container->read(dashboardRefreshProvider.notifier())->triggerRefresh();
}

QCoro::Task<void> DashboardPanelController::pullToRefresh() {
    ProviderContainer& c = *m_context.container;
    // Everything the pull needs is taken now: it completes also after the panel is gone.
    const std::optional<QString> userId = m_context.currentUserId();
    std::shared_ptr<AggregationService> aggregation = userId ? c.read(aggregationServiceProvider) : nullptr;
    std::shared_ptr<DashboardRefreshNotifier> refresh = c.read(dashboardRefreshProvider.notifier());
    const DateTime now = c.read(clockProvider)->now();
    const QPointer<DashboardPanelController> self(this);
    // The lambda is no coroutine itself; it hands copies to one, so nothing depends on the lambda
    // once it has been called.
    std::function<QCoro::Task<void>()> start = [aggregation, refresh, userId, now] {
        return rebuildTodayAndRefresh(aggregation, refresh, userId, now);
    };
    // Asked before run(), which changes the answer; a pull during a running one thus doesn't
    // announce the start again.
    const bool wasRunning = m_pull.isRunning();
    QCoro::Task<void> pull = m_pull.run(start);
    // Emitted before the waiting coroutine below is started: a QCoro task runs at once up to its
    // first suspension, so a pull that is already finished would otherwise report its end before
    // its start.
    if (!wasRunning)
        emit pullingChanged(true);
    // Everything comes in as parameters, not captures: captures would be gone with the temporary
    // lambda at the first suspension, while parameters are kept in the coroutine's frame.
    return [](QCoro::Task<void> pull, QPointer<DashboardPanelController> self) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await std::move(pull);
        } catch (...) {
            failure = std::current_exception();
        }
        // The panel may have been destroyed during the wait, which leaves `self` null. The failure
        // is held back until here so that the end is reported after a failed pull too.
        if (self)
            emit self->pullingChanged(self->isPulling());
        if (failure)
            std::rethrow_exception(failure);
    }(std::move(pull), self);
}
