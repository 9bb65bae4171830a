/*
 * Holds the state behind a calendar screen: the chosen day, mode, task and source, and one data
 * snapshot built from many read models. Follow mirrors the latest value of each model. A new value
 * queues an update, while a changed selection goes through resubscribe(), which follows other
 * models and updates at once; update() then builds the whole snapshot and emits changed(). Drag
 * and resize writes show early through overrides laid over the snapshot, which stay until they are
 * settled and reconciled with delivered tasks. stopFollowing() pauses the listening and
 * resetToOpening() starts it again.
 */
#include "controllers/calendar/calendar_controller.h"

#include "controllers/calendar/calendar_screen_data.h"
#include "platform/log/app_logger.h"
#include "providers/activity_read_models.h"
#include "providers/clock_providers.h"
#include "providers/integration_providers.h"
#include "providers/integration_read_models.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"
#include "providers/task_read_models.h"
#include "providers/tour_flag.h"
#include "services/integrations/calendar_integration_exception.h"
#include "services/tasks/task_service.h"

#include <QPointer>

#include <utility>

namespace {

using Events = std::vector<ExternalCalendarEvent>;
using Cards = std::vector<ExternalTaskCard>;

// The type of a stored exception can be learnt only by rethrowing it. A null pointer must be
// caught first, as rethrowing null is undefined.
bool isOffline(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CalendarIntegrationException& e) {
        return e.type() == CalendarIntegrationErrorType::offline;
    } catch (...) {
        return false;
    }
}

// Loading and failed values pass through; a value is filtered.
AsyncValue<std::vector<Task>> ownOf(const AsyncValue<std::vector<Task>>& backlog) {
    // A reload that keeps its last list has a value and no error, so it is filtered too and comes
    // out as plain data.
    if (const std::vector<Task>* tasks = backlog.valueOrNull(); tasks && !backlog.hasError())
        return AsyncValue<std::vector<Task>>::data(CalendarScreenData::ownBacklog(*tasks));
    return backlog;
}

// Swallows the failure after logging it, so one failing service neither stops the wait for the
// others nor leaves the refresh flag set. The pointer is taken by value to keep the integration
// alive during the pull.
QCoro::Task<void> pullLogged(std::shared_ptr<TaskSyncIntegration> integration) {
    try {
        co_await integration->pullRemoteChanges();
    } catch (...) {
        AppLogger::warning(QStringLiteral("CalendarRefresh[") + integration->providerId() + QLatin1Char(']'),
                           QStringLiteral("manual pull failed"), ErrorInfo::fromCurrentException());
    }
}

} // namespace

// The read models the screen follows and their latest states. The ones of the selection (tasks,
// sessions, events, cards) are followed anew whenever the selection changes.
struct CalendarController::Follow {
    AsyncValue<std::vector<Task>> backlog;
    AsyncValue<std::vector<Task>> completed;
    AsyncValue<std::map<QString, int>> copyCounts;
    AsyncValue<std::vector<Category>> categories;
    AsyncValue<EffectiveCategories> effective;
    QStringList connected;
    // Starts as empty data, not as loading, because some modes do not follow this model and would
    // otherwise seem to wait for it.
    AsyncValue<std::vector<Task>> tasks = AsyncValue<std::vector<Task>>::data({});
    AsyncValue<std::vector<AppSession>> sessions = AsyncValue<std::vector<AppSession>>::data({});
    // One entry per visible day, in the order of the days.
    std::vector<AsyncValue<Events>> events;
    std::optional<AsyncValue<Cards>> cards;
    // The source really shown, which can differ from the chosen m_taskSource when the connections
    // change.
    QString cardsSource;
    AsyncValue<std::map<DateTime, qint64>> activity = AsyncValue<std::map<DateTime, qint64>>::data({});
    AsyncValue<std::vector<Task>> yearTasks = AsyncValue<std::vector<Task>>::data({});
    // The subscriptions stand last so that they are destroyed first: their listeners write into
    // the fields above.
    std::vector<ProviderSubscription> fixed;
    std::vector<ProviderSubscription> selection;
};

namespace {

// Keeps `into` equal to the read model and calls `changed`, except when a recomputation starts while
// the previous value is kept (nothing shown changes then).
template <class T>
ProviderSubscription follow(ProviderContainer& c, const FutureProvider<T>& provider, AsyncValue<T>& into,
                            std::function<void()> changed) {
    // The current value is taken without calling `changed`, so the caller must update once itself
    // after following. `into` is held by reference and has to keep its address until the
    // subscription ends.
    into = c.read(provider);
    return c.listen(provider, [&into, changed = std::move(changed)](const auto&, const AsyncValue<T>& next) {
        // For example, a list being reloaded is stored but not reported; the new list or an error
        // that follows is. A first load without a value is reported.
        const bool kept = next.isLoading() && next.hasValue() && !next.hasError();
        into = next;
        if (!kept)
            changed();
    });
}

} // namespace

// The action callbacks capture the container pointer or a copy of the context and read them from
// m_context, because the parameter has already been moved from. This needs m_context to be
// declared before m_actions in the class.
CalendarController::CalendarController(ScreenContext context, CalendarViewMode initialMode, QObject* parent)
    : QObject(parent), m_context(std::move(context)),
      m_actions(CalendarTaskActions::Dependencies{
          [c = m_context.container] { return c->read(taskServiceProvider); },
          [c = m_context.container] { c->read(dashboardRefreshProvider.notifier())->triggerRefresh(); },
          [context = m_context](CalendarTaskActions::WriteKind kind, const QString& reason) {
              const auto texts = context.texts();
              context.showToast(AppToastVariant::error, kind == CalendarTaskActions::WriteKind::add
                                                            ? texts->calendar.task_add_failed(reason)
                                                            : texts->calendar.task_save_failed(reason));
          }}),
      m_initialMode(initialMode), m_mode(initialMode), m_taskSource(CalendarScreenData::kOwnSource),
      m_follow(std::make_unique<Follow>()) {
    m_selectedDay = m_context.container->read(clockProvider)->now().toLocal();
    // Comes before resubscribe(), which needs the connected sources to work out the task source.
    followFixed();
    resubscribe();
}

// Follows the models that do not depend on the selection. It does not update by itself, so both
// callers go on to resubscribe().
void CalendarController::followFixed() {
    ProviderContainer& c = *m_context.container;
    const QPointer<CalendarController> self(this);
    const auto changed = [self] {
        if (self)
            self->updateSoon();
    };
    Follow& f = *m_follow;
    f.fixed.clear();
    f.fixed.push_back(follow(c, backlogTasksProvider, f.backlog, changed));
    f.fixed.push_back(follow(c, completedTasksProvider, f.completed, changed));
    f.fixed.push_back(follow(c, taskCopyCountsProvider, f.copyCounts, changed));
    f.fixed.push_back(follow(c, categoriesProvider, f.categories, changed));
    f.fixed.push_back(follow(c, effectiveCategoriesProvider, f.effective, changed));
    f.connected = c.read(connectedTaskSourcesProvider);
    f.fixed.push_back(c.listen(connectedTaskSourcesProvider, [self](const auto&, const QStringList& next) {
        if (!self)
            return;
        // The source in use may have come or gone, so its cards have to be followed anew; a plain
        // update would keep the old source.
        self->m_follow->connected = next;
        self->resubscribe();
    }));
    // A change of width leaves the snapshot alone and has its own signal, so dragging a divider
    // does not rebuild the data.
    f.fixed.push_back(c.listen(calendarLayoutProvider, [self](const auto&, const CalendarLayoutState&) {
        if (self)
            emit self->widthsChanged();
    }));
}

void CalendarController::stopFollowing() {
    m_following = false;
    // An update already posted finds the flag cleared and does nothing.
    m_updateQueued = false;
    // Nothing listens to the read models the screen alone follows, so a change of the records no longer
    // reads them again: they are read when the screen opens again.
    m_follow->fixed.clear();
    m_follow->selection.clear();
}

// Defined here because the unique_ptr needs the full Follow type to delete it.
CalendarController::~CalendarController() = default;

void CalendarController::resubscribe() {
    ProviderContainer& c = *m_context.container;
    Follow& f = *m_follow;
    // The old listeners go first: they hold references into the events and cards that are replaced
    // below.
    f.selection.clear();
    // While paused, a new selection is remembered in the members but nothing is read and no signal
    // is sent.
    if (!m_following)
        return;
    const QPointer<CalendarController> self(this);
    const auto changed = [self] {
        if (self)
            self->updateSoon();
    };
    const DateTime dayStart = CalendarDates::dayStart(m_selectedDay);
    const DateTime now = c.read(clockProvider)->now();
    // Only a task list delivered after a write may take that write's early display off the grid.
    const auto tasksChanged = [self] {
        if (!self)
            return;
        self->m_tasksDelivered = true;
        self->updateSoon();
    };
    // The list read for a new selection counts as delivered even though no listener was called for
    // it. update() waits with the reconciling while that list is still loading.
    m_tasksDelivered = true;
    if (m_mode == CalendarViewMode::day) {
        f.selection.push_back(follow(c, tasksForDayProvider(dayStart), f.tasks, tasksChanged));
    } else if (const auto range = CalendarDates::taskRange(m_mode, dayStart)) {
        f.selection.push_back(
            follow(c, tasksForRangeProvider(DateTimeRange{range->start, range->end}), f.tasks, tasksChanged));
    } else {
        // A mode without a task range gets an empty list, so the tasks of the mode before it do
        // not linger.
        f.tasks = AsyncValue<std::vector<Task>>::data({});
    }
    if (m_mode == CalendarViewMode::year) {
        f.selection.push_back(follow(c, yearActivityProvider(dayStart.year()), f.activity, changed));
        // A year of tasks is read off the window's thread.
        const DateTimeRange year{DateTime::local(dayStart.year(), 1, 1), DateTime::local(dayStart.year() + 1, 1, 1)};
        f.selection.push_back(follow(c, tasksForRangeOffThreadProvider(year), f.yearTasks, changed));
    } else {
        // Outside the year view the year's data is dropped, so it cannot show again for another
        // year.
        f.activity = AsyncValue<std::map<DateTime, qint64>>::data({});
        f.yearTasks = AsyncValue<std::vector<Task>>::data({});
    }
    const std::vector<DateTime> days = CalendarDates::visibleDays(m_mode, dayStart);
    // Sessions exist here for today alone. A week that contains today follows them; the week after
    // it gets an empty list.
    bool todayVisible = false;
    for (const DateTime& day : days)
        todayVisible = todayVisible || CalendarDates::isSameDay(day, now);
    if (todayVisible)
        f.selection.push_back(follow(c, todaySessionsProvider, f.sessions, changed));
    else
        f.sessions = AsyncValue<std::vector<AppSession>>::data({});
    // Each element's address must stay put while it is followed.
    f.events.assign(days.size(), AsyncValue<Events>());
    for (std::size_t i = 0; i < days.size(); ++i)
        f.selection.push_back(follow(c, externalEventsForDayProvider(days[i]), f.events[i], changed));
    const QString source = CalendarScreenData::effectiveTaskSource(m_taskSource, f.connected);
    f.cards.reset();
    f.cardsSource = source;
    if (source != CalendarScreenData::kOwnSource) {
        // The value must exist before it is followed, because follow() keeps a reference to it.
        f.cards.emplace();
        f.selection.push_back(follow(c, backlogSourceCardsProvider(source), *f.cards, changed));
    }
    // Runs directly, not queued, so the new selection shows with whatever has been read so far.
    update();
}

void CalendarController::updateSoon() {
    // The exchange sets the flag and gives its old value: if three models change in a row, the
    // first posts an update and the other two return here. Nothing is queued while paused.
    if (!m_following || std::exchange(m_updateQueued, true))
        return;
    // Posted, so it runs after the events already waiting (other read models' values among them) and
    // before the window's next frame, which waits behind them.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct update() or a pause in the meantime has cleared the flag. With `this` as
            // the context object, Qt also drops the call if the controller is destroyed first.
            if (m_updateQueued)
                update();
        },
        Qt::QueuedConnection);
}

// Builds a fresh snapshot and moves it into m_data at the end, so a listener of changed() finds a
// complete one. A model without a usable value leaves its field at the default.
void CalendarController::update() {
    // Brings everything up to date: an update queued meanwhile has nothing left to do.
    m_updateQueued = false;
    ProviderContainer& c = *m_context.container;
    const Follow& f = *m_follow;
    Data d;
    d.now = c.read(clockProvider)->now().toLocal();
    d.dayStart = CalendarDates::dayStart(m_selectedDay);
    d.visibleDays = CalendarDates::visibleDays(m_mode, d.dayStart);
    d.completed = f.completed;
    d.connectedSources = f.connected;
    d.taskSource = f.cardsSource;
    const std::vector<Task>* backlog = f.backlog.valueOrNull();
    // The panel's lists are derived anew only when their sources changed.
    const bool backlogChanged = !sameState(m_derived.backlog, f.backlog);
    if (backlogChanged) {
        m_derived.backlog = f.backlog;
        m_derived.own = ownOf(f.backlog);
    }
    d.ownBacklog = m_derived.own;
    // The first half settles the case where just one side has cards, so the second half
    // dereferences both only when both are set.
    const bool cardsChanged = f.cards.has_value() != m_derived.cards.has_value() ||
                              (f.cards && !sameState(*f.cards, *m_derived.cards));
    if (!f.cards) {
        m_derived.sourceTasks.reset();
    } else if (backlogChanged || cardsChanged || m_derived.source != d.taskSource || !m_derived.sourceTasks) {
        const Cards* cards = f.cards->valueOrNull();
        const auto tasks =
            CalendarScreenData::sourceTasks(d.taskSource, backlog, cards, f.cards->isLoading());
        m_derived.sourceTasks = tasks ? AsyncValue<TaskList>::data(*tasks) : AsyncValue<TaskList>::loading();
    }
    // Remembered after the comparisons above, which need the previous values.
    m_derived.cards = f.cards;
    m_derived.source = d.taskSource;
    d.sourceTasks = m_derived.sourceTasks;
    // There is no error test here, unlike for the tasks, so counts kept beside a failure are still
    // used.
    if (const auto* counts = f.copyCounts.valueOrNull())
        d.copyCounts = *counts;
    if (const auto* tasks = f.tasks.valueOrNull(); tasks && !f.tasks.hasError())
        d.visibleTasks = *tasks;
    if (const auto* sessions = f.sessions.valueOrNull(); sessions && !f.sessions.hasError())
        d.sessions = *sessions;
    std::vector<Events> perDay;
    for (const AsyncValue<Events>& events : f.events) {
        // A day still loading adds no events, and a failed day can add those it kept. One day that
        // failed for being offline is enough to set the offline flag.
        if (const Events* value = events.valueOrNull())
            perDay.push_back(*value);
        d.eventsOffline = d.eventsOffline || isOffline(events.error());
    }
    for (ExternalCalendarEvent& event : CalendarScreenData::mergeEvents(perDay)) {
        // All-day events are kept in the day view alone: in a week view, a meeting at 09:00 goes
        // to the timed list and an all-day event to neither.
        if (!event.isAllDay)
            d.timedEvents.push_back(std::move(event));
        else if (m_mode == CalendarViewMode::day)
            d.allDayEvents.push_back(std::move(event));
    }
    // A named empty list lets the choices below refer to a list without copying it.
    const std::vector<Task> noTasks;
    const std::vector<Task>* completed = f.completed.valueOrNull();
    d.shownTask =
        CalendarScreenData::shownTask(m_selectedTaskId, d.visibleTasks, backlog ? *backlog : noTasks,
                                      completed ? *completed : noTasks, d.now);
    if (const auto* categories = f.categories.valueOrNull())
        d.categories = *categories;
    if (const auto* effective = f.effective.valueOrNull(); effective && !f.effective.hasError())
        d.effectiveCategories = *effective;
    if (const auto* activity = f.activity.valueOrNull(); activity && !f.activity.hasError())
        d.yearActivity = *activity;
    if (const auto* tasks = f.yearTasks.valueOrNull(); tasks && !f.yearTasks.hasError())
        d.yearTasks = *tasks;
    // The flag stays set while the tasks are loading, so the overrides are compared with the list
    // that arrives and not with an older one.
    if (m_tasksDelivered && !f.tasks.isLoading()) {
        m_overrides.reconcile(d.visibleTasks);
        m_tasksDelivered = false;
    }
    m_data = std::move(d);
    emit changed();
}

// The overrides are applied on each call, so an early display shows after changed() alone, without
// a new snapshot.
CalendarController::TaskList CalendarController::columnTasks(const DateTime& day) const {
    return m_overrides.columnTasks(m_data.visibleTasks, day);
}

CalendarLayoutState CalendarController::layout() const {
    return m_context.container->read(calendarLayoutProvider);
}

// Stores the width in the layout provider; the listener in followFixed() is what emits
// widthsChanged().
void CalendarController::setLeftWidth(double width) {
    m_context.container->read(calendarLayoutProvider.notifier())->setLeftWidth(width);
}

void CalendarController::setRightWidth(double width) {
    m_context.container->read(calendarLayoutProvider.notifier())->setRightWidth(width);
}

// --- selection ---

void CalendarController::selectDay(const DateTime& day, std::optional<CalendarViewMode> mode) {
    // Day and mode are both set before the one resubscribe(), so the models of a half-changed
    // selection are not read.
    m_selectedDay = day.toLocal();
    m_selectedTaskId.reset();
    if (mode)
        m_mode = *mode;
    resubscribe();
}

void CalendarController::setMode(CalendarViewMode mode) {
    m_mode = mode;
    m_selectedTaskId.reset();
    resubscribe();
}

// Puts the selection back to the clock's current day and the initial mode, with no task selected.
// After a pause, following has to be switched on before resubscribe(), which would otherwise
// return early.
void CalendarController::resetToOpening() {
    m_selectedDay = m_context.container->read(clockProvider)->now().toLocal();
    m_mode = m_initialMode;
    m_selectedTaskId.reset();
    m_showDone = false;
    m_taskSource = CalendarScreenData::kOwnSource;
    if (!m_following) {
        m_following = true;
        followFixed();
    }
    resubscribe();
}

// The mode decides how far a step goes, and selectDay() then clears the selected task.
void CalendarController::navigate(int delta) {
    selectDay(CalendarDates::navigate(m_mode, CalendarDates::dayStart(m_selectedDay), delta));
}

void CalendarController::goToToday() {
    selectDay(m_context.container->read(clockProvider)->now());
}

// No followed model depends on the selected task, so an update is enough and nothing is read anew.
void CalendarController::selectTask(const QString& id) {
    m_selectedTaskId = id;
    update();
}

void CalendarController::setShowDone(bool done) {
    m_showDone = done;
    update();
}

void CalendarController::setTaskSource(const QString& source) {
    // Another source has its own card model, so this needs resubscribe() and not just update().
    m_taskSource = source;
    resubscribe();
}

// --- actions ---

QCoro::Task<bool> CalendarController::submitNewTask(QString text) {
    return m_actions.submitNewTask(std::move(text));
}

QCoro::Task<void> CalendarController::unschedule(Task task) {
    return m_actions.unschedule(std::move(task));
}

// Shows the task as it will be while its write is running. A QCoro task starts when it is called,
// so the write has already begun here, but its result is awaited only after the override is
// recorded. Settling therefore comes after recording even if the write has finished already.
QCoro::Task<void> CalendarController::withOverride(Task shown, QCoro::Task<void> write) {
    const QString id = shown.id.value_or(QString());
    m_overrides.record(shown);
    emit changed();
    // The lambda captures nothing and takes what it needs as parameters, because the closure dies
    // at the end of this statement while its parameters live on in the coroutine's frame.
    return [](QPointer<CalendarController> self, QString id, QCoro::Task<void> write) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await std::move(write);
        } catch (...) {
            failure = std::current_exception();
        }
        if (self) {
            // The override is told whether the write succeeded before the failure is passed on to
            // the awaiter.
            self->m_overrides.settle(id, !failure);
            self->update();
        }
        if (failure)
            std::rethrow_exception(failure);
    }(QPointer<CalendarController>(this), id, std::move(write));
}

// The early copy and the write get the same newId, so they can be matched later. A copy of 45
// minutes whose snapped start is 10:00 is shown until 10:45. `shown` is built first because the
// task is moved into the action.
QCoro::Task<void> CalendarController::scheduleAsCopyAt(Task task, QString newId, DateTime dropTime) {
    const DateTime start = TaskService::snapToGrid(dropTime);
    const DateTime end = start.addMinutes(CalendarTaskActions::copyLengthMinutes(task));
    Task shown = TaskService::withScheduledCopy(task, start, end, newId, m_data.now);
    return withOverride(std::move(shown), m_actions.scheduleAsCopyAt(std::move(task), newId, dropTime));
}

// The start is used as given, without snapping: a task of 30 minutes moved to 14:00 shows until
// 14:30.
QCoro::Task<void> CalendarController::rescheduleTo(Task task, DateTime start) {
    const DateTime end = start.addMinutes(CalendarTaskActions::moveLengthMinutes(task));
    Task shown = TaskService::withSchedule(task, start, end);
    return withOverride(std::move(shown), m_actions.rescheduleTo(std::move(task), start));
}

QCoro::Task<void> CalendarController::resizeTo(Task task, DateTime end) {
    // Without a start there is no block to show early, so the request goes straight to the action.
    if (!task.scheduledStart)
        return m_actions.resizeTo(std::move(task), end);
    Task shown = TaskService::withSchedule(task, *task.scheduledStart, end);
    return withOverride(std::move(shown), m_actions.resizeTo(std::move(task), end));
}

// No early display here or in the actions below: the result shows once the followed models deliver
// it.
QCoro::Task<void> CalendarController::scheduleOnDayAt(Task task, DateTime day, int hour, int minute,
                                                      QString newId) {
    return m_actions.scheduleOnDayAt(std::move(task), day, hour, minute, std::move(newId));
}

QCoro::Task<void> CalendarController::rescheduleTask(Task task, DateTime start, DateTime end) {
    return m_actions.rescheduleTask(std::move(task), start, end);
}

QCoro::Task<void> CalendarController::renameTask(Task task, QString title) {
    return m_actions.renameTask(std::move(task), std::move(title));
}

QCoro::Task<void> CalendarController::complete(Task task) {
    return m_actions.complete(std::move(task));
}

QCoro::Task<void> CalendarController::reopen(Task task) {
    return m_actions.reopen(std::move(task));
}

QCoro::Task<void> CalendarController::changeCategory(Task task, std::shared_ptr<const Category> category) {
    return m_actions.changeCategory(std::move(task), std::move(category));
}

QCoro::Task<void> CalendarController::changePlanned(Task task, qint64 minutes) {
    return m_actions.changePlanned(std::move(task), minutes);
}

QCoro::Task<void> CalendarController::deleteTask(Task task) {
    return m_actions.deleteTask(std::move(task));
}

// --- manual sync ---

QCoro::Task<void> CalendarController::refresh() {
    // A second press while pulls are running gets a finished task and starts nothing.
    if (m_refreshing)
        return []() -> QCoro::Task<void> { co_return; }();
    m_refreshing = true;
    emit changed();
    return runRefresh(QPointer<CalendarController>(this));
}

QCoro::Task<void> CalendarController::runRefresh(QPointer<CalendarController> self) {
    // The first access to self needs no test, since refresh() starts this coroutine at once on a
    // living controller. Later accesses do.
    ProviderContainer* container = self->m_context.container;
    const SyncIntegrations integrations = container->read(taskSyncIntegrationsProvider);
    // All pulls start at once; each holds its integration.
    std::vector<QCoro::Task<void>> pulls;
    // Each call runs to its first wait, so the pulls overlap and the loop below takes about as
    // long as the slowest.
    for (const std::shared_ptr<TaskSyncIntegration>& integration : integrations)
        pulls.push_back(pullLogged(integration));
    for (QCoro::Task<void>& pull : pulls)
        co_await std::move(pull);
    if (!self)
        co_return;
    // Cleared before the refresh is triggered, so whatever reacts to that already finds the
    // controller idle.
    self->m_refreshing = false;
    container->read(dashboardRefreshProvider.notifier())->triggerRefresh();
    emit self->changed();
}

bool CalendarController::tourCompleted() const {
    return m_context.container->read(calendarTourCompletedProvider);
}

// Emits nothing itself; tourCompleted() reads the provider again when asked.
void CalendarController::completeTour() {
    TourFlag::of(m_context.container->read(calendarTourCompletedProvider.notifier())).complete();
}
