#pragma once

#include "controllers/calendar/calendar_dates.h"
#include "controllers/calendar/calendar_task_actions.h"
#include "controllers/calendar/task_overrides.h"
#include "controllers/screen_context.h"
#include "models/app_session.h"
#include "models/category.h"
#include "models/task.h"
#include "platform/providers/async_value.h"
#include "platform/providers/provider_container.h"
#include "providers/calendar_layout_notifier.h"
#include "services/integrations/external_calendar_event.h"
#include "services/integrations/external_task_card.h"
#include "services/tracking/effective_categories.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// The logic of the calendar screen without its widgets: the selection (day, view, task), the side
// panel's filter and task source, the lists derived from the read models on every change, the time
// grid's early display of moves, the manual sync and every task action. The screen forwards the user's
// input and rebuilds on `changed`; it keeps no copy of a task.
class CalendarController : public QObject {
    Q_OBJECT
  public:
    using TaskList = std::vector<Task>;

    // Everything one rebuild of the screen shows.
    struct Data {
        DateTime now;
        DateTime dayStart;
        std::vector<DateTime> visibleDays;
        AsyncValue<TaskList> ownBacklog;
        AsyncValue<TaskList> completed;
        QStringList connectedSources;
        QString taskSource; // the effective one
        // The chosen outside source's tasks and card chips; none while the source is the own tasks.
        std::optional<AsyncValue<TaskList>> sourceTasks;
        std::map<QString, int> copyCounts;
        TaskList visibleTasks;
        std::vector<AppSession> sessions;
        std::vector<ExternalCalendarEvent> timedEvents;
        std::vector<ExternalCalendarEvent> allDayEvents;
        bool eventsOffline = false;
        std::optional<Task> shownTask;
        std::vector<Category> categories;
        std::optional<EffectiveCategories> effectiveCategories;
        // The year view's tracked seconds per local day; empty in the other views and while loading.
        std::map<DateTime, qint64> yearActivity;
        // The year view's tasks, which it reads out with their days; empty in the other views and while
        // loading.
        TaskList yearTasks;
    };

    explicit CalendarController(ScreenContext context, CalendarViewMode initialMode = CalendarViewMode::day,
                                QObject* parent = nullptr);
    ~CalendarController() override;

    // Whether two states of a read model (or of a list derived here) are the same state holding the
    // very same value, not merely an equal one: the side panel builds its rows again only when the list
    // it shows changed. A list derived here stays the same value until what it is derived from changes.
    template <class T> static bool sameState(const AsyncValue<T>& a, const AsyncValue<T>& b) {
        return a.isLoading() == b.isLoading() && a.error() == b.error() && a.valueOrNull() == b.valueOrNull();
    }

    // Back to the state the screen opens in (today in the initial view, nothing selected, the backlog of
    // the own tasks), as when the section is shown again; following the read models again after
    // `stopFollowing`.
    void resetToOpening();
    // The screen is hidden: until `resetToOpening` nothing is read or derived anew and `changed` is not
    // emitted, whatever changes in the records (a hidden screen costs nothing while the window idles).
    void stopFollowing();
    bool isFollowing() const { return m_following; }

    // --- selection ---
    CalendarViewMode mode() const { return m_mode; }
    DateTime selectedDay() const { return m_selectedDay; }
    const std::optional<QString>& selectedTaskId() const { return m_selectedTaskId; }
    bool showDone() const { return m_showDone; }
    bool isRefreshing() const { return m_refreshing; }
    // Clears the selected task; a mode, when given, replaces the current one.
    void selectDay(const DateTime& day, std::optional<CalendarViewMode> mode = std::nullopt);
    void setMode(CalendarViewMode mode);
    // -1 or +1: one day, week, month or year.
    void navigate(int delta);
    void goToToday();
    void selectTask(const QString& id);
    void setShowDone(bool done);
    void setTaskSource(const QString& source);

    const Data& data() const { return m_data; }
    const ScreenContext& context() const { return m_context; }
    CalendarLayoutState layout() const;
    void setLeftWidth(double width);
    void setRightWidth(double width);
    // The tasks the grid's column of `day` shows: the visible tasks with the early display applied.
    TaskList columnTasks(const DateTime& day) const;

    // --- task actions: each awaits the task service, then increments the refresh counter once ---
    QCoro::Task<bool> submitNewTask(QString text);
    QCoro::Task<void> unschedule(Task task);
    // The time grid's drop, move and resize: shown at once, stored, then refreshed.
    QCoro::Task<void> scheduleAsCopyAt(Task task, QString newId, DateTime dropTime);
    QCoro::Task<void> rescheduleTo(Task task, DateTime start);
    QCoro::Task<void> resizeTo(Task task, DateTime end);
    QCoro::Task<void> scheduleOnDayAt(Task task, DateTime day, int hour, int minute, QString newId);
    QCoro::Task<void> rescheduleTask(Task task, DateTime start, DateTime end);
    QCoro::Task<void> renameTask(Task task, QString title);
    QCoro::Task<void> complete(Task task);
    QCoro::Task<void> reopen(Task task);
    QCoro::Task<void> changeCategory(Task task, std::shared_ptr<const Category> category);
    QCoro::Task<void> changePlanned(Task task, qint64 minutes);
    QCoro::Task<void> deleteTask(Task task);

    // The manual sync: every sync integration pulls at once; a failed pull is logged and the others
    // go on; then one refresh, unless the screen was closed meanwhile.
    QCoro::Task<void> refresh();

    // The guided tour's flag ("has_completed_tour_calendar").
    bool tourCompleted() const;
    void completeTour();

  signals:
    void changed();
    // Only a side panel's width changed: the panels take their new widths, nothing else is rebuilt
    // (a drag reports a width on every mouse move).
    void widthsChanged();

  private:
    struct Follow;

    void followFixed();
    void resubscribe();
    void update();
    // A read model delivered: one update once the present turn of the event loop has handed on what
    // else arrived in it, so values arriving together rebuild the screen once.
    void updateSoon();
    QCoro::Task<void> withOverride(Task shown, QCoro::Task<void> write);
    static QCoro::Task<void> runRefresh(QPointer<CalendarController> self);

    ScreenContext m_context;
    CalendarTaskActions m_actions;
    CalendarViewMode m_initialMode;
    CalendarViewMode m_mode;
    DateTime m_selectedDay;
    std::optional<QString> m_selectedTaskId;
    bool m_showDone = false;
    QString m_taskSource;
    bool m_refreshing = false;
    TaskOverrides m_overrides;
    bool m_tasksDelivered = false;
    bool m_updateQueued = false;
    bool m_following = true;
    std::unique_ptr<Follow> m_follow;
    // The side panel's lists as last derived, with what each came from (held, so its address names it).
    struct Derived {
        AsyncValue<TaskList> backlog;
        AsyncValue<TaskList> own;
        std::optional<AsyncValue<std::vector<ExternalTaskCard>>> cards;
        QString source;
        std::optional<AsyncValue<TaskList>> sourceTasks;
    } m_derived;
    Data m_data;
};
